// Inline markup of story text, read one text line at a time. Five forms mark
// a span:  ***bold italic***  **bold**  *italic*  __underline__  and
// [color=NAME]text[/color]. A span needs at least one character inside and ends
// at the first closing marker after it, so spans are as short as possible and
// never nest; everything that is not a complete span is ordinary text. A colour
// span may carry one style when its whole content is wrapped in one of the four
// style forms. Pure logic: no drawing here.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmarino {

// One piece of a text line: a marked span or a plain run between spans.
struct MarkupSegment {
    std::string text;        // as written, markers included
    bool is_color = false;   // a [color=...] span
    std::string color_text;  // colour spans: between "[color=" and the first "]"
    std::string content;     // colour spans: between that "]" and "[/color]"

    bool operator==(const MarkupSegment&) const = default;
};

// The spans and plain runs of one text line (no line breaks), in order; no
// segment is empty.
std::vector<MarkupSegment> split_markup(std::string_view line);

struct StyledText {
    std::string text;
    bool bold = false;
    bool italic = false;
    bool underline = false;

    bool operator==(const StyledText&) const = default;
};

// The style of a whole text: the first of the forms ***, **, *, __ whose
// opening marker begins the text and whose closing marker ends it, with at
// least one character between, gives the style and the text between the
// markers. Any other text is plain and kept whole.
StyledText parse_biu(std::string_view text);

}  // namespace pelmarino
