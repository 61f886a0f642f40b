#include "rendering/layout.hpp"

#include "rendering/utf8.hpp"

namespace pelmarino {

namespace {

std::string_view drop_leading_blanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

class Layout {
  public:
    Layout(int max_width, const SegmentMeasure& measure)
        : max_width_(max_width), measure_(measure) {}

    void add_text_line(const std::vector<std::string>& segments) {
        for (const std::string& text : segments) {
            add_segment(segment_++, text);
        }
        if (!current_.empty()) {
            flush();
        }
    }

    std::vector<Placement> take() { return std::move(placements_); }

  private:
    void add_segment(std::size_t segment, const std::string& text) {
        if (text.empty()) {
            return;
        }
        const int w = measure_(segment, text);
        if (w > max_width_ && current_width_ == 0) {
            // Every piece gets a line of its own, the last one included.
            std::string_view rest = text;
            while (!rest.empty()) {
                const std::size_t bytes = cut(segment, rest);
                placements_.push_back({segment, std::string(rest.substr(0, bytes)), 0, line_});
                ++line_;
                rest = drop_leading_blanks(rest.substr(bytes));
            }
        } else if (current_width_ + w > max_width_ && !current_.empty()) {
            flush();
            if (w > max_width_) {
                std::string_view rest = text;
                while (!rest.empty()) {
                    const std::size_t bytes = cut(segment, rest);
                    if (bytes == rest.size()) {
                        // The rest fits: it opens the next line.
                        current_width_ = measure_(segment, rest);
                        current_.push_back({segment, std::string(rest), 0, 0});
                        break;
                    }
                    placements_.push_back({segment, std::string(rest.substr(0, bytes)), 0, line_});
                    ++line_;
                    rest = drop_leading_blanks(rest.substr(bytes));
                }
            } else {
                current_.push_back({segment, text, 0, 0});
                current_width_ = w;
            }
        } else {
            current_.push_back({segment, text, current_width_, 0});
            current_width_ += w;
        }
    }

    // Bytes of the piece that fits on one line.
    std::size_t cut(std::size_t segment, std::string_view text) {
        const std::size_t count = fit_prefix(
            text, max_width_, [&](std::string_view prefix) { return measure_(segment, prefix); });
        return first_code_points(text, count).size();
    }

    // Draws the current line: its chunks already carry their x, each at the
    // right edge of the one before.
    void flush() {
        for (Placement& chunk : current_) {
            chunk.line = line_;
            placements_.push_back(std::move(chunk));
        }
        ++line_;
        current_.clear();
        current_width_ = 0;
    }

    int max_width_;
    const SegmentMeasure& measure_;
    std::size_t segment_ = 0;
    int line_ = 0;
    std::vector<Placement> current_;
    int current_width_ = 0;
    std::vector<Placement> placements_;
};

}  // namespace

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
    Layout layout(max_width, measure);
    for (const auto& line : lines) {
        layout.add_text_line(line);
    }
    return layout.take();
}

}  // namespace pelmarino
