// Any story text must split into markup segments, have its colours and styles
// read and be laid out to a line width without a crash, a hang or undefined
// behaviour, and the pieces must add up to the text they came from.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "rendering/color.hpp"
#include "rendering/layout.hpp"
#include "rendering/markup.hpp"
#include "rendering/utf8.hpp"

namespace {

using pelmarino::fuzz::check;

// A stand-in for a font: every byte has its own width, some none at all (as
// combining marks and zero-width characters have), and bold segments are wider.
int fake_width(std::string_view text, bool bold) {
    int width = 0;
    for (const char c : text) {
        width += static_cast<unsigned char>(c) % 4;
    }
    return bold ? width + width / 2 : width;
}

std::string without_blanks(std::string_view text) {
    std::string out;
    for (const char c : text) {
        if (c != ' ') {
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte is the line width; a few values are below 1 so that even
    // a box too narrow for a single character is tried.
    const int max_width = static_cast<int>(data[0]) - 4;
    std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);

    std::vector<std::vector<std::string>> lines;
    std::vector<std::string> segment_texts;
    std::vector<bool> segment_bold;
    while (true) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        std::vector<std::string>& texts = lines.emplace_back();

        std::string joined;
        for (const pelmarino::MarkupSegment& segment : pelmarino::split_markup(line)) {
            check(!segment.text.empty());
            joined += segment.text;
            std::string_view styled = segment.text;
            if (segment.is_color) {
                check(segment.text ==
                      "[color=" + segment.color_text + "]" + segment.content + "[/color]");
                (void)pelmarino::parse_color(segment.color_text);
                styled = segment.content;
            }
            const pelmarino::StyledText biu = pelmarino::parse_biu(styled);
            check(styled.find(biu.text) != std::string_view::npos);
            texts.push_back(biu.text);
            segment_texts.push_back(biu.text);
            segment_bold.push_back(biu.bold);
        }
        check(joined == line);
        (void)pelmarino::parse_color(line);

        const std::size_t fitted = pelmarino::fit_prefix(
            line, max_width, [](std::string_view text) { return fake_width(text, false); });
        check(line.empty() ? fitted == 0
                           : fitted >= 1 && fitted <= pelmarino::count_code_points(line));

        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }

    const auto placements =
        pelmarino::layout_text(lines, max_width, [&](std::size_t segment, std::string_view text) {
            check(segment < segment_texts.size());
            return fake_width(text, segment_bold[segment]);
        });
    // Cutting drops only the blanks after each cut, and pieces of a segment
    // come in order.
    std::vector<std::string> rebuilt(segment_texts.size());
    for (const pelmarino::Placement& placement : placements) {
        check(placement.segment < segment_texts.size());
        check(!placement.text.empty());
        check(placement.line >= 0 && placement.x >= 0);
        rebuilt[placement.segment] += placement.text;
    }
    for (std::size_t i = 0; i < segment_texts.size(); ++i) {
        check(without_blanks(rebuilt[i]) == without_blanks(segment_texts[i]));
    }
    return 0;
}
