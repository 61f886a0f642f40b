// Wrapping of marked-up text to a line width. The algorithm only needs the
// width of a text in a segment's font, so it takes a measuring function and
// stays free of drawing: the text manager measures with its fonts, tests with
// a fixed-width fake.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmarino {

// Width in pixels of a text in one font.
using TextMeasure = std::function<int(std::string_view text)>;

// How many leading characters of `text` go on one line `max_width` wide: the
// longest prefix that fits (found by bisection, at least one character), cut
// back to the last blank strictly before that prefix's end when there is one
// past the first character. An empty text gives 0.
std::size_t fit_prefix(std::string_view text, int max_width, const TextMeasure& measure);

// One piece of text to draw: `text` (all or part of segment `segment`) at
// `x` pixels right of the left edge, on line `line` (counted from 0).
struct Placement {
    std::size_t segment = 0;
    std::string text;
    int x = 0;
    int line = 0;

    bool operator==(const Placement&) const = default;
};

// Width of a text drawn in the font of segment `segment`.
using SegmentMeasure = std::function<int(std::size_t segment, std::string_view text)>;

// Lays out text lines, each a list of segment texts (markers already removed);
// segments are numbered across all lines in order. A segment that fits beside
// the current line joins it; one that does not starts a new line; only a
// segment wider than a whole line is cut, with `fit_prefix`, and the blanks
// after each cut are dropped. An empty text line takes no height. Placements
// come in drawing order.
std::vector<Placement> layout_text(const std::vector<std::vector<std::string>>& lines,
                                   int max_width, const SegmentMeasure& measure);

}  // namespace pelmarino
