/*
 * Lays the entries out from the newest upwards, so that opening at the end needs no heights of
 * older ones. Scrolling changes from_end_, and settle then measures as many entries as the new
 * position needs and limits it to the top of the history. Measuring renders an entry, and the
 * image is kept in images_ for draw, which renders again only those it had let go. heights_ and
 * below_ stay known for good, so positions don't depend on which images are held.
 */
#include "gui/history_view.hpp"

#include "gui/widgets.hpp"
#include "platform/text.hpp"

#include <algorithm>

namespace pelmarino::gui {

namespace {

constexpr int kSpeakerLine = 30;  // as on a page: the text 30 px below the speaker
constexpr int kAnswerLine = 34;
constexpr Color kInk{0, 0, 0, 255};
constexpr Color kRule{210, 200, 190, 255};
constexpr Color kHint{110, 100, 95, 255};

}  // namespace

// The height lists get their size here, so the history must not grow while the view is open: draw
// and settle go by its current size and would index past them. measured_from_ at the size means
// that nothing is measured yet.
HistoryView::HistoryView(const reading::History& history, TextManager& text, FontFileCache& fonts)
    : history_(history),
      text_(text),
      fonts_(fonts),
      measured_from_(history.size()),
      heights_(history.size(), 0),
      below_(history.size(), 0) {}

HistoryView::Outcome HistoryView::handle(const Event& event) {
    switch (event.type) {
        case Event::Type::key_down:
            switch (event.key) {
                case SDLK_UP:
                    scroll_up(kLineStep);
                    break;
                case SDLK_DOWN:
                    scroll_up(-kLineStep);
                    break;
                case SDLK_PAGEUP:
                    scroll_up(kPageStep);
                    break;
                case SDLK_PAGEDOWN:
                    if (at_end()) {
                        // A held Page Down stops at the end; closing takes a fresh press, so
                        // paging down fast doesn't shut the view by accident.
                        return event.repeat ? Outcome::stay : Outcome::close;
                    }
                    scroll_up(-kPageStep);
                    break;
                case SDLK_ESCAPE:
                    return Outcome::close;
                default:
                    break;
            }
            return Outcome::stay;
        case Event::Type::mouse_wheel:
            // A negative wheel value is a turn down, and scroll_up takes it as such.
            if (event.wheel < 0 && at_end()) {
                return Outcome::close;
            }
            scroll_up(event.wheel * kWheelStep);
            return Outcome::stay;
        case Event::Type::pad_down:
            switch (event.button) {
                case SDL_CONTROLLER_BUTTON_B:
                    return Outcome::close;
                case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
                    scroll_up(kPageStep);
                    break;
                case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
                    if (at_end()) {
                        return Outcome::close;
                    }
                    scroll_up(-kPageStep);
                    break;
                default:
                    break;
            }
            return Outcome::stay;
        default:
            return Outcome::stay;
    }
}

// Negative pixels scroll down and stop at the newest entry: from 40, a page of 550 down gives 0.
// The limit at the other end is left to settle, which may have to measure first.
void HistoryView::scroll_up(int pixels) {
    from_end_ = std::max(0, from_end_ + pixels);
    settle();
}

// Needs measured_from_ above 0. Entry i builds on i + 1, so measuring has to go upwards without
// gaps: above a newest entry 100 px high, the next has 100 + 24 = 124 px below it.
void HistoryView::measure_next() {
    const std::size_t i = --measured_from_;
    SurfacePtr image = render(history_.entries()[i]);
    heights_[i] = image->h;
    below_[i] = i + 1 < history_.size() ? below_[i + 1] + heights_[i + 1] + kGap : 0;
    images_[i] = std::move(image);
}

void HistoryView::settle() {
    // Known down to a screen above the view, so scrolling on finds it ready.
    const int wanted = from_end_ + 2 * kAreaHeight;
    // With nothing measured, measured_from_ is one past the lists, so that case is tested before
    // they are read. At the end of the history, measuring goes on until 1220 px are covered: the
    // 610 in view and as much again above.
    while (measured_from_ > 0 && (measured_from_ == history_.size() ||
                                  below_[measured_from_] + heights_[measured_from_] < wanted)) {
        measure_next();
    }
    // The full height is known only once the oldest entry is measured; until then the loop has
    // made sure there is more above the view. A history shorter than the area gives a limit of 0
    // and can't scroll.
    if (measured_from_ == 0 && !history_.empty()) {
        const int total = below_[0] + heights_[0];
        from_end_ = std::min(from_end_, std::max(0, total - kAreaHeight));
    }
}

// Scrolling up moves entries down the screen. With from_end_ at 40, the newest ends at 720, partly
// under the hint band, and one with 124 px below it at 596.
int HistoryView::bottom_of(std::size_t i) const {
    return kAreaBottom + from_end_ - below_[i];
}

// Overwrites whatever text_ held, so nothing may rely on its state across a render.
SurfacePtr HistoryView::render(const reading::HistoryEntry& entry) {
    ++renders_;
    const int width = text_.max_width();
    if (!entry.answers.empty()) {
        SurfacePtr image =
            make_surface(width, static_cast<int>(entry.answers.size()) * kAnswerLine);
        // The image is converted as opaque and covers what is under it, so its background has to
        // be the panel colour.
        fill(*image, kPanel);
        int y = 0;
        for (const auto& [label, answer] : entry.answers) {
            draw_text(*image, fonts_, label + ": " + answer, {0, y}, kInk);
            y += kAnswerLine;
        }
        return convert(*image, Alpha::opaque);
    }
    text_.start(entry.text, 0);
    // Ends the typing before the height is taken, so the surface is made for the whole text.
    text_.skip();
    const int text_height = text_.drawn_height(kInk);
    SurfacePtr image = make_surface(width, kSpeakerLine + text_height);
    fill(*image, kPanel);
    draw_text(*image, fonts_, entry.speaker + ":", {0, 0}, kInk);
    text_.draw(*image, 0, kSpeakerLine, kInk);
    return convert(*image, Alpha::opaque);
}

// settle comes first because the first frame may be drawn before any event has caused measuring.
void HistoryView::draw(SDL_Surface& screen) {
    settle();
    const int width = text_.max_width();
    // The panel colour goes only where no entry is drawn: the margins, and
    // between entries from the bottom of the area up (`clear_to`).
    fill_rect(screen, {0, kAreaTop, kLeft, kAreaHeight}, kPanel);
    fill_rect(screen, {kLeft + width, kAreaTop, screen.w - kLeft - width, kAreaHeight}, kPanel);
    int clear_to = kAreaBottom;
    // Entries from the newest upwards while they reach into the area; those
    // more than a screen away let go of their images.
    for (std::size_t i = history_.size(); i-- > measured_from_;) {
        const int bottom = bottom_of(i);
        const int top = bottom - heights_[i];
        // With the area from 70 to 680, an entry is kept while its bottom is below -540 and its
        // top above 1290. Letting go frees the image only; the height stays.
        const bool near = bottom > kAreaTop - kAreaHeight && top < kAreaBottom + kAreaHeight;
        if (!near) {
            images_.erase(i);
            continue;
        }
        auto found = images_.find(i);
        if (found == images_.end()) {
            found = images_.emplace(i, render(history_.entries()[i])).first;
        }
        if (bottom > kAreaTop && top < kAreaBottom) {
            // Needed when the entry beneath lies just outside the area but the gap above it shows:
            // with that one's top at 690, this one ends at 666 and 14 px would keep the last
            // frame's pixels.
            if (bottom < clear_to) {
                fill_rect(screen, {kLeft, bottom, width, clear_to - bottom}, kPanel);
            }
            blit(screen, *found->second, kLeft, top);
            clear_to = std::min(clear_to, top);
            // The oldest entry has nothing above it, so it gets no gap or rule.
            if (i > 0) {
                fill_rect(screen, {kLeft, top - kGap, width, kGap}, kPanel);
                fill_rect(screen, {kLeft, top - kGap / 2, width, 1}, kRule);
                clear_to = std::min(clear_to, top - kGap);
            }
        }
    }
    // Clears what is left above a short history, or the whole area when there are no entries.
    if (clear_to > kAreaTop) {
        fill_rect(screen, {kLeft, kAreaTop, width, clear_to - kAreaTop}, kPanel);
    }
    // The title and hint bands cover what scrolled past the area.
    fill_rect(screen, {0, 0, screen.w, kAreaTop}, kPanel);
    fill_rect(screen, {0, kAreaBottom, screen.w, screen.h - kAreaBottom}, kPanel);
    if (!title_) {
        title_ = render_text(fonts_.get(kGameFontPath, 32), "History", kInk);
        hint_ = render_text(fonts_.get(kGameFontPath, 20),
                            history_.empty()
                                ? "Nothing read yet. Escape: back"
                                : "Up / Down, Page Up / Page Down, wheel: scroll    Escape: back",
                            kHint);
    }
    blit(screen, *title_, kLeft, 18);
    fill_rect(screen, {kLeft, kAreaTop - 6, text_.max_width(), 2}, kRule);
    blit(screen, *hint_, kLeft, kAreaBottom + 10);
}

}  // namespace pelmarino::gui
