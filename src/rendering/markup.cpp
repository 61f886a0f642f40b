#include "rendering/markup.hpp"

#include <re2/re2.h>

#include <array>

namespace pelmarino {

namespace {

const RE2& span_pattern() {
    // Alternatives are tried in this order at the leftmost position where any of
    // them matches, and the lazy quantifiers stop at the first closing marker:
    // this is what makes spans shortest and non-nested. Latin-1 mode makes "."
    // match single bytes so that malformed UTF-8 cannot stop a match; since all
    // markers are ASCII, on valid UTF-8 every match is the same as with
    // code points.
    static const RE2 pattern = [] {
        RE2::Options options;
        options.set_encoding(RE2::Options::EncodingLatin1);
        return RE2(R"(\*\*\*.+?\*\*\*|\*\*.+?\*\*|\*.+?\*|__.+?__|\[color=(.+?)\](.+?)\[/color\])",
                   options);
    }();
    return pattern;
}

}  // namespace

std::vector<MarkupSegment> split_markup(std::string_view line) {
    std::vector<MarkupSegment> segments;
    const RE2& pattern = span_pattern();
    std::array<re2::StringPiece, 3> groups;
    const re2::StringPiece input(line.data(), line.size());
    std::size_t pos = 0;
    while (pos < line.size() &&
           pattern.Match(input, pos, line.size(), RE2::UNANCHORED, groups.data(), groups.size())) {
        const auto start = static_cast<std::size_t>(groups[0].data() - line.data());
        if (start > pos) {
            segments.push_back({std::string(line.substr(pos, start - pos)), false, {}, {}});
        }
        MarkupSegment span{std::string(groups[0].data(), groups[0].size()), false, {}, {}};
        if (groups[1].data() != nullptr) {
            span.is_color = true;
            span.color_text.assign(groups[1].data(), groups[1].size());
            span.content.assign(groups[2].data(), groups[2].size());
        }
        segments.push_back(std::move(span));
        pos = start + groups[0].size();
    }
    if (pos < line.size()) {
        segments.push_back({std::string(line.substr(pos)), false, {}, {}});
    }
    return segments;
}

StyledText parse_biu(std::string_view text) {
    struct Form {
        std::string_view marker;
        bool bold, italic, underline;
    };
    static constexpr std::array<Form, 4> kForms{{
        {"***", true, true, false},
        {"**", true, false, false},
        {"*", false, true, false},
        {"__", false, false, true},
    }};
    for (const Form& form : kForms) {
        const std::size_t m = form.marker.size();
        if (text.size() > 2 * m && text.starts_with(form.marker) && text.ends_with(form.marker)) {
            return {std::string(text.substr(m, text.size() - 2 * m)), form.bold, form.italic,
                    form.underline};
        }
    }
    return {std::string(text), false, false, false};
}

}  // namespace pelmarino
