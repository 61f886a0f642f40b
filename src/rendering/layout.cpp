#include "rendering/layout.hpp"

#include "rendering/utf8.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>

namespace pelmarino {

namespace {

// Line-break classes of the scripts written without blanks between words.
bool breaks_without_blanks(UChar32 c) {
    switch (u_getIntPropertyValue(c, UCHAR_LINE_BREAK)) {
        case U_LB_IDEOGRAPHIC:
        case U_LB_CONDITIONAL_JAPANESE_STARTER:
        case U_LB_COMPLEX_CONTEXT:
        case U_LB_H2:
        case U_LB_H3:
        case U_LB_JL:
        case U_LB_JV:
        case U_LB_JT:
        case U_LB_E_BASE:
        case U_LB_E_MODIFIER:
            return true;
        default:
            return false;
    }
}

UChar32 char_at(const Utf16Text& text, std::size_t c) {
    const std::size_t unit = text.unit_of_char[c];
    const char16_t lead = text.units[unit];
    if (lead >= 0xD800 && lead <= 0xDBFF && unit + 1 < text.units.size()) {
        return U16_GET_SUPPLEMENTARY(lead, text.units[unit + 1]);
    }
    return lead;
}

std::string_view drop_leading_blanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    return first == std::string_view::npos ? std::string_view{} : text.substr(first);
}

}  // namespace

struct LineBreaker::Iterator {
    std::unique_ptr<icu::BreakIterator> lines;
};

LineBreaker::LineBreaker() = default;
LineBreaker::~LineBreaker() = default;
LineBreaker::LineBreaker(LineBreaker&&) noexcept = default;
LineBreaker& LineBreaker::operator=(LineBreaker&&) noexcept = default;

std::size_t LineBreaker::last_opportunity(std::string_view text, std::size_t first,
                                          std::size_t last, bool unspaced_only) {
    if (first == 0) {
        first = 1;
    }
    const std::vector<std::size_t> offsets = code_point_offsets(text);
    if (first > last || last + 1 >= offsets.size()) {
        return 0;
    }
    // Only the text up to character `last` is read.
    const Utf16Text utf16 = to_utf16(text.substr(0, offsets[last + 1]));
    UErrorCode status = U_ZERO_ERROR;
    if (!iterator_) {
        iterator_ = std::make_unique<Iterator>();
        iterator_->lines.reset(
            icu::BreakIterator::createLineInstance(icu::Locale::getRoot(), status));
    }
    if (!iterator_->lines) {
        // Without the library's data there are no opportunities to offer.
        return 0;
    }
    icu::BreakIterator& lines = *iterator_->lines;
    icu::LocalUTextPointer units(utext_openUChars(
        nullptr, utf16.units.data(), static_cast<std::int64_t>(utf16.units.size()), &status));
    lines.setText(units.getAlias(), status);
    if (U_FAILURE(status)) {
        return 0;
    }
    std::size_t found = 0;
    for (std::int32_t unit = lines.preceding(static_cast<std::int32_t>(utf16.units.size()));
         unit != icu::BreakIterator::DONE && unit > 0; unit = lines.previous()) {
        const std::size_t c = utf16.char_at_unit(static_cast<std::size_t>(unit));
        if (c == std::string_view::npos) {
            continue;
        }
        if (c < first) {
            break;
        }
        if (text[offsets[c - 1]] == ' ') {
            continue;
        }
        if (!unspaced_only || breaks_without_blanks(char_at(utf16, c - 1)) ||
            breaks_without_blanks(char_at(utf16, c))) {
            found = c;
            break;
        }
    }
    // The iterator must not keep the text, which goes now.
    UErrorCode ignored = U_ZERO_ERROR;
    icu::LocalUTextPointer none(utext_openUChars(nullptr, u"", 0, &ignored));
    lines.setText(none.getAlias(), ignored);
    return found;
}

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
        text, max_width_, [&](std::string_view prefix) { return measure_(segment, prefix); },
        breaker_);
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
    LineBreaker breaker;
    return fit_prefix(text, max_width, measure, breaker);
}

std::size_t fit_prefix(std::string_view text, int max_width, const TextMeasure& measure,
                       LineBreaker& breaker) {
    if (text.empty()) {
        return 0;
    }
    const std::size_t length = count_code_points(text);
    if (measure(text) <= max_width) {
        return length;
    }
    // Where a prefix ends is found by walking on from the longest prefix known
    // to fit, so a long text that is cut line after line is not read whole for
    // every line.
    std::size_t lo = 1;
    std::size_t hi = length;
    std::size_t best = 0;
    std::size_t best_end = 0;
    while (lo <= hi) {
        const std::size_t mid = (lo + hi) / 2;
        std::size_t end = best_end;
        for (std::size_t i = best; i < mid; ++i) {
            end += code_point_length(text, end);
        }
        if (measure(text.substr(0, end)) <= max_width) {
            best = mid;
            best_end = end;
            lo = mid + 1;
        } else {
            hi = mid - 1;
        }
    }
    if (best == 0) {
        return 1;
    }
    // Character starts up to the first character that does not fit.
    const std::vector<std::size_t> offsets =
        code_point_offsets(text.substr(0, best_end + code_point_length(text, best_end)));
    // The blank is searched strictly before the fitting prefix's end, so a word
    // that ends exactly at the edge still moves to the next piece.
    std::size_t blank = 0;
    for (std::size_t i = best; i-- > 1;) {
        if (text[offsets[i]] == ' ') {
            blank = i;
            break;
        }
    }
    // The run after the blank, up to the first character that does not fit:
    // plain ASCII has no script written without blanks, so Latin lines with
    // blanks never reach the line iterator.
    const std::string_view run = text.substr(offsets[blank], offsets[best + 1] - offsets[blank]);
    if (blank != 0 && std::all_of(run.begin(), run.end(),
                                  [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return blank;
    }
    const std::size_t opportunity = breaker.last_opportunity(
        text.substr(0, offsets[best + 1]), blank == 0 ? 1 : blank + 2, best, blank != 0);
    if (opportunity != 0) {
        return opportunity;
    }
    return blank != 0 ? blank : best;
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
