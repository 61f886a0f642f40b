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

// Width of a text drawn in the font of segment `segment`. The text handed to
// it is always a part of the text given for that segment (a view into it).
using SegmentMeasure = std::function<int(std::size_t segment, std::string_view text)>;

// Lays out text lines, each a list of segment texts (markers already removed);
// segments are numbered across all lines in order. A segment that fits beside
// the current line joins it; one that does not starts a new line; only a
// segment wider than a whole line is cut, with `fit_prefix`, and the blanks
// after each cut are dropped. An empty text line takes no height. Placements
// come in drawing order.
std::vector<Placement> layout_text(const std::vector<std::vector<std::string>>& lines,
                                   int max_width, const SegmentMeasure& measure);

// The same layout built one step at a time, so that a text that grows at its
// end is laid out again only from where it changed: state() marks the point
// between two steps, restore() goes back to it and drops what came after.
class TextLayout {
  public:
    // Everything the layout depends on at a point between two steps.
    struct State {
        std::size_t placed = 0;  // placements drawn so far
        int line = 0;
        std::vector<Placement> current;  // chunks of the line not yet drawn
        int current_width = 0;
        std::size_t next_segment = 0;

        bool operator==(const State&) const = default;
    };

    // Where the cutting of a segment wider than a line can go on when the
    // segment's text grows: every piece cut before `offset` was cut because the
    // text went on past the line's end, which a longer text does as well (a
    // longer text is never narrower).
    struct CutPoint {
        std::size_t segment = 0;
        State state;             // right after the last such piece
        std::size_t offset = 0;  // bytes of the segment's text laid out
        bool rest_opens_line = false;
    };

    TextLayout(int max_width, SegmentMeasure measure);

    // Adds the next segment of the current text line.
    void add_segment(std::string_view text);
    // Ends the current text line.
    void end_text_line();

    State state() const;
    void restore(const State& state);

    // The last cut made, if any since the last restore: resuming from it with
    // the same segment's longer text lays it out as add_segment would from
    // the state the segment began in.
    const CutPoint* last_cut() const { return has_cut_ ? &last_cut_ : nullptr; }
    void resume(const CutPoint& point, std::string_view longer_text);

    const std::vector<Placement>& placements() const { return placements_; }

  private:
    void cut_lines(std::size_t segment, std::string_view text, std::string_view rest,
                   bool rest_opens_line);
    std::size_t cut(std::size_t segment, std::string_view text);
    void flush();

    int max_width_;
    SegmentMeasure measure_;
    std::size_t segment_ = 0;
    int line_ = 0;
    std::vector<Placement> current_;
    int current_width_ = 0;
    std::vector<Placement> placements_;
    CutPoint last_cut_;
    bool has_cut_ = false;
};

}  // namespace pelmarino
