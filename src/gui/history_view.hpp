// The history: a full-screen, scrolling view of the pages read so far in this
// run, newest at the bottom, each with its speaker and its whole text drawn as
// the page showed it (markup, answers, every script and direction), a prompt
// page as its labels and answers.
//
// Opening costs only the entries that show: each entry is rendered when it
// first comes within a screen of the view, to an image that is kept while it
// stays that near, and a frame blits only what is visible.
#pragma once

#include "platform/events.hpp"
#include "platform/font_cache.hpp"
#include "platform/image.hpp"
#include "reading/history.hpp"
#include "rendering/text.hpp"

#include <SDL_surface.h>

#include <cstddef>
#include <map>
#include <vector>

namespace pelmarino::gui {

class HistoryView {
  public:
    // Where entries show: below the title, above the hint line.
    static constexpr int kAreaTop = 70;
    static constexpr int kAreaBottom = 680;
    static constexpr int kAreaHeight = kAreaBottom - kAreaTop;
    static constexpr int kLeft = 50;
    static constexpr int kGap = 24;        // between two entries
    static constexpr int kLineStep = 40;   // Up / Down
    static constexpr int kWheelStep = 80;  // one notch of the wheel
    static constexpr int kPageStep = kAreaHeight - 60;
    static constexpr Color kPanel{250, 246, 238, 255};

    enum class Outcome { stay, close };

    // `history` and `text` (a typewriter for the entries' text, wrapping as
    // the page did) outlive the view; it opens at the newest entry.
    HistoryView(const reading::History& history, TextManager& text, FontFileCache& fonts);

    // Up / Down, Page Up / Page Down and the wheel scroll (Page Down or the
    // wheel down at the end closes); Escape or the pad's b closes; the pad's
    // shoulders page up and down. Anything else does nothing.
    Outcome handle(const Event& event);
    void draw(SDL_Surface& screen);

    // Pixels scrolled up from the newest entry's bottom.
    int from_end() const { return from_end_; }
    bool at_end() const { return from_end_ == 0; }
    // Entries rendered so far, each render counted (for tests and benchmarks).
    std::size_t renders() const { return renders_; }

  private:
    void scroll_up(int pixels);
    // Measures entries upwards until those within a screen above the view
    // are known, then keeps the view inside what there is.
    void settle();
    void measure_next();
    SurfacePtr render(const reading::HistoryEntry& entry);
    // Where entry i's bottom stands on screen.
    int bottom_of(std::size_t i) const;

    const reading::History& history_;
    TextManager& text_;
    FontFileCache& fonts_;
    int from_end_ = 0;
    // Entries from measured_from_ to the newest have known heights;
    // below_[i] is the height of everything below entry i's bottom.
    std::size_t measured_from_;
    std::vector<int> heights_, below_;
    std::map<std::size_t, SurfacePtr> images_;
    std::size_t renders_ = 0;
    SurfacePtr title_, hint_;  // rendered once
};

}  // namespace pelmarino::gui
