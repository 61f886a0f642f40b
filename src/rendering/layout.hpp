// Wrapping of marked-up text to a line width. The algorithm only needs the
// width of a text in a segment's font, so it takes a measuring function and
// stays free of drawing: the text manager measures with its fonts, tests with
// a fixed-width fake.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace pelmarino {

// Width in pixels of a text in one font.
using TextMeasure = std::function<int(std::string_view text)>;

// Line-break opportunities by Unicode's line-breaking rules (UAX #14), from
// the Unicode library's line iterator, which also finds the word boundaries
// of Thai and the other scripts written without blanks. The iterator is made
// on first use and kept: a breaker serves any number of texts, one at a time.
class LineBreaker {
  public:
    LineBreaker();
    ~LineBreaker();
    LineBreaker(LineBreaker&&) noexcept;
    LineBreaker& operator=(LineBreaker&&) noexcept;

    // The last opportunity to break `text` before its character `last` or
    // earlier, but not before character `first`, counted in characters as
    // code_point_offsets counts them; 0 when there is none. An opportunity
    // right after a blank does not count (cutting at blanks is the fitter's
    // own rule), nor, when `unspaced_only`, one with no character of a script
    // written without blanks (Chinese, Japanese, Korean syllables, Thai, Lao,
    // Khmer, Myanmar, emoji) on either side of it. What follows character
    // `last` is not looked at.
    std::size_t last_opportunity(std::string_view text, std::size_t first, std::size_t last,
                                 bool unspaced_only);

  private:
    struct Iterator;
    std::unique_ptr<Iterator> iterator_;
};

// How many leading characters of `text` go on one line `max_width` wide: the
// longest prefix that fits (found by bisection, at least one character), cut
// back to the last blank strictly before that prefix's end when there is one
// past the first character. A line that has no such blank is cut at its last
// line-break opportunity (after the first character, at the prefix's end at
// the latest) when it has one, so Chinese, Japanese, Thai and long addresses
// break between words rather than anywhere; and after the last blank, a run
// of a script written without blanks still breaks between its characters. An
// empty text gives 0.
//
// The cut depends only on the text up to the first character that no longer
// fits, so a longer text that begins the same is cut the same way.
std::size_t fit_prefix(std::string_view text, int max_width, const TextMeasure& measure,
                       LineBreaker& breaker);
// The same with a breaker of its own.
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
    LineBreaker breaker_;
    std::size_t segment_ = 0;
    int line_ = 0;
    std::vector<Placement> current_;
    int current_width_ = 0;
    std::vector<Placement> placements_;
    CutPoint last_cut_;
    bool has_cut_ = false;
};

}  // namespace pelmarino
