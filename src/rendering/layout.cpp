#include "rendering/layout.hpp"

#include "rendering/utf8.hpp"

namespace pelmarino {

namespace {

std::string_view drop_leading_blanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

}  // namespace

TextLayout::TextLayout(int max_width, SegmentMeasure measure)
    : max_width_(max_width), measure_(std::move(measure)) {}

void TextLayout::add_segment(std::string_view text) {
    const std::size_t segment = segment_++;
    if (text.empty()) {
        return;
    }
    const int w = measure_(segment, text);
    if (w > max_width_ && current_width_ == 0) {
        // Every piece gets a line of its own, the last one included.
        cut_lines(segment, text, text, false);
    } else if (current_width_ + w > max_width_ && !current_.empty()) {
        flush();
        if (w > max_width_) {
            cut_lines(segment, text, text, true);
        } else {
            current_.push_back({segment, std::string(text), 0, 0});
            current_width_ = w;
        }
    } else {
        current_.push_back({segment, std::string(text), current_width_, 0});
        current_width_ += w;
    }
}

void TextLayout::cut_lines(std::size_t segment, std::string_view text, std::string_view rest,
                           bool rest_opens_line) {
    while (!rest.empty()) {
        const std::size_t bytes = cut(segment, rest);
        if (bytes == rest.size() && rest_opens_line) {
            // The rest fits: it opens the next line.
            current_width_ = measure_(segment, rest);
            current_.push_back({segment, std::string(rest), 0, 0});
            return;
        }
        placements_.push_back({segment, std::string(rest.substr(0, bytes)), 0, line_});
        ++line_;
        const bool overflowed = bytes < rest.size();
        rest = drop_leading_blanks(rest.substr(bytes));
        if (overflowed) {
            last_cut_ = {segment, state(), static_cast<std::size_t>(text.size() - rest.size()),
                         rest_opens_line};
            has_cut_ = true;
        }
    }
}

void TextLayout::resume(const CutPoint& point, std::string_view longer_text) {
    restore(point.state);
    last_cut_ = point;
    has_cut_ = true;
    // Blanks typed after the cut are dropped as a fresh cut drops them.
    cut_lines(point.segment, longer_text, drop_leading_blanks(longer_text.substr(point.offset)),
              point.rest_opens_line);
}

void TextLayout::end_text_line() {
    if (!current_.empty()) {
        flush();
    }
}

TextLayout::State TextLayout::state() const {
    return {placements_.size(), line_, current_, current_width_, segment_};
}

void TextLayout::restore(const State& state) {
    placements_.resize(state.placed);
    line_ = state.line;
    current_ = state.current;
    current_width_ = state.current_width;
    segment_ = state.next_segment;
    has_cut_ = false;
}

// Bytes of the piece that fits on one line.
std::size_t TextLayout::cut(std::size_t segment, std::string_view text) {
    const std::size_t count = fit_prefix(
        text, max_width_, [&](std::string_view prefix) { return measure_(segment, prefix); });
    return first_code_points(text, count).size();
}

// Draws the current line: its chunks already carry their x, each at the
// right edge of the one before.
void TextLayout::flush() {
    for (Placement& chunk : current_) {
        chunk.line = line_;
        placements_.push_back(std::move(chunk));
    }
    ++line_;
    current_.clear();
    current_width_ = 0;
}

std::size_t fit_prefix(std::string_view text, int max_width, const TextMeasure& measure) {
    if (text.empty()) {
        return 0;
    }
    const std::vector<std::size_t> offsets = code_point_offsets(text);
    const std::size_t length = offsets.size() - 1;
    if (measure(text) <= max_width) {
        return length;
    }
    std::size_t lo = 1;
    std::size_t hi = length;
    std::size_t best = 0;
    while (lo <= hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (measure(text.substr(0, offsets[mid])) <= max_width) {
            best = mid;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    if (best == 0) {
        return 1;
    }
    // The blank is searched strictly before the fitting prefix's end, so a word
    // that ends exactly at the edge still moves to the next piece.
    for (std::size_t i = best; i-- > 1;) {
        if (text[offsets[i]] == ' ') {
            return i;
        }
    }
    return best;
}

std::vector<Placement> layout_text(const std::vector<std::vector<std::string>>& lines,
                                   int max_width, const SegmentMeasure& measure) {
    TextLayout layout(max_width, measure);
    for (const auto& line : lines) {
        for (const std::string& text : line) {
            layout.add_segment(text);
        }
        layout.end_text_line();
    }
    return layout.placements();
}

}  // namespace pelmarino
