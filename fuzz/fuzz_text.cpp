// Text in any script, malformed or hostile (stray and surrogate bytes, lone
// combining marks, bidirectional controls, long joined emoji sequences), must
// cut into grapheme clusters, break into lines and type without a crash, a
// hang or undefined behaviour, and keep the promises the drawing relies on:
// clusters start at characters, typing shows only whole clusters, a line cut
// never depends on text past the first character that did not fit, and a
// line laid out as it grows matches the same line laid out afresh.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.hpp"
#include "platform/clock.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"
#include "rendering/layout.hpp"
#include "rendering/text.hpp"
#include "rendering/utf8.hpp"

namespace {

using pelmarino::fuzz::check;

// A stand-in for a font: every byte has its own width, some none at all (as
// combining marks and zero-width characters have). Past any line's width the
// sum stops, so that long texts cost no more than short ones to measure.
int fake_width(std::string_view text) {
    int width = 0;
    for (const char c : text) {
        width += static_cast<unsigned char>(c) % 5;
        if (width > 10'000) {
            break;
        }
    }
    return width;
}

std::string repeated(std::string_view piece, std::size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        out.append(piece);
    }
    return out;
}

// The input's own text, with what a fuzzer would hardly build by itself added
// when the second byte asks for it.
constexpr std::uint8_t kEmbeddings = 0xB1;
constexpr std::uint8_t kJoinedEmoji = 0xB2;

std::string text_of(std::uint8_t flags, std::string_view body) {
    std::string text;
    if (flags == kEmbeddings) {
        // 10,000 nested right-to-left embeddings, closed again.
        text += repeated("\u202B", 10'000);
        text.append(body);
        text += repeated("\u202C", 10'000);
    } else if (flags == kJoinedEmoji) {
        // A joined emoji sequence 10,000 long.
        text.append(body);
        text += "\U0001F468" + repeated("\u200D\U0001F469", 10'000);
    } else {
        text.append(body);
    }
    return text;
}

void check_clusters(std::string_view text) {
    const std::vector<std::size_t> characters = pelmarino::code_point_offsets(text);
    const std::vector<std::size_t> clusters = pelmarino::grapheme_starts(text);
    check(clusters.front() == 0 && clusters.back() == text.size());
    std::size_t c = 0;
    for (std::size_t i = 0; i + 1 < clusters.size(); ++i) {
        check(clusters[i] < clusters[i + 1]);
        // Every cluster starts at a character.
        while (c < characters.size() && characters[c] < clusters[i]) {
            ++c;
        }
        check(c < characters.size() && characters[c] == clusters[i]);
    }
    const std::vector<std::size_t> ends = pelmarino::whole_cluster_ends(text);
    check(ends.size() == characters.size());
    for (std::size_t i = 0; i < ends.size(); ++i) {
        check(ends[i] <= characters[i]);
        check(i == 0 || ends[i - 1] <= ends[i]);
        check(std::binary_search(clusters.begin(), clusters.end(), ends[i]));
    }
    check(ends.back() == text.size());
}

void check_fit(std::string_view line, int max_width, pelmarino::LineBreaker& breaker) {
    const std::size_t fitted = pelmarino::fit_prefix(line, max_width, fake_width, breaker);
    const std::size_t length = pelmarino::count_code_points(line);
    check(line.empty() ? fitted == 0 : fitted >= 1 && fitted <= length);
    if (fitted < length) {
        // More text after the line changes nothing of a cut already made.
        const std::string longer = std::string(line) + "a\u4E00";
        check(pelmarino::fit_prefix(longer, max_width, fake_width, breaker) == fitted);
    }
}

// Types `line` one character at a time into a kept layout, going on from the
// last cut as the typewriter does, and compares with the layout afresh.
void check_growing(std::string_view line, int max_width) {
    const pelmarino::SegmentMeasure measure = [](std::size_t, std::string_view text) {
        return fake_width(text);
    };
    const std::vector<std::size_t> characters = pelmarino::code_point_offsets(line);
    pelmarino::TextLayout layout(max_width, measure);
    const pelmarino::TextLayout::State start = layout.state();
    pelmarino::TextLayout::CutPoint cut;
    bool has_cut = false;
    for (std::size_t i = 1; i < characters.size(); ++i) {
        const std::string typed(line.substr(0, characters[i]));
        if (has_cut) {
            layout.resume(cut, typed);
        } else {
            layout.restore(start);
            layout.add_segment(typed);
        }
        has_cut = false;
        if (const pelmarino::TextLayout::CutPoint* last = layout.last_cut()) {
            cut = *last;
            has_cut = true;
        }
        const pelmarino::TextLayout::State end = layout.state();
        layout.end_text_line();
        check(layout.placements() == pelmarino::layout_text({{typed}}, max_width, measure));
        layout.restore(end);
    }
}

// The typewriter, headless: every frame shows a prefix of the page that ends
// at a cluster boundary, and drawing it neither crashes nor reads past it.
void check_typing(const std::string& text) {
    static const pelmarino::Platform platform;
    static pelmarino::ManualClock clock;
    static pelmarino::TextManager typewriter(
        clock, "/usr/share/fonts/truetype/freefont/FreeSans.ttf", 24, 150);
    static const pelmarino::SurfacePtr screen = pelmarino::make_surface(200, 120);
    typewriter.start(text, 1);
    const std::vector<std::size_t> clusters = pelmarino::grapheme_starts(typewriter.full_text());
    const std::int64_t step = 1 + static_cast<std::int64_t>(pelmarino::count_code_points(text) / 4);
    for (int frame = 0; frame < 6 && typewriter.typing(); ++frame) {
        clock.advance_ms(step);
        typewriter.update();
        const std::string& typed = typewriter.typed_text();
        check(typewriter.full_text().starts_with(typed));
        check(std::binary_search(clusters.begin(), clusters.end(), typed.size()));
        typewriter.draw(*screen, 3, 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first byte is the line width (a few values below 1 so that even a
    // box too narrow for one character is tried), the second the flags.
    const int max_width = static_cast<int>(data[0]) - 4;
    const std::uint8_t flags = data[1];
    const std::string text =
        text_of(flags, std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));

    check_clusters(text);
    pelmarino::LineBreaker breaker;
    std::string_view rest = text;
    while (true) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        check_fit(line, max_width, breaker);
        if (line.size() <= 300) {
            check_growing(line, max_width);
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    // A long text is laid out in wide lines: every cut reads the rest of the
    // text, and what matters here is that it is cut, not into how many lines.
    const int layout_width = text.size() > 4096 ? max_width + 4000 : max_width;
    const auto placements = pelmarino::layout_text(
        {{text}}, layout_width,
        [](std::size_t, std::string_view piece) { return fake_width(piece); });
    for (const pelmarino::Placement& placement : placements) {
        check(!placement.text.empty());
    }
    // The typewriter lays out with a real font, which long pages without a
    // blank make slow: they exercise the pure functions above only.
    if (text.size() <= 4096) {
        check_typing(text);
    }
    return 0;
}
