// When auto-forward turns a page: the reader's time for a page grows with its
// length, as a reader takes longer over a long line.
//
//   wait = (25 + characters) / 250 x auto_forward_delay
//
// `characters` counts what the reader sees: the page's text once the
// player's answers are put in, markup markers left out, each letter with its
// accents (a grapheme cluster) one character. The delay is thus the wait of a
// page of 225 characters; a page of 25 characters waits a fifth of it, an
// empty page a tenth. The wait starts when the text shows whole and the
// page's voice, if any, has ended. Pure logic, no SDL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace pelmarino::reading {

inline constexpr std::int64_t kDefaultAutoForwardDelayMs = 15000;
inline constexpr std::int64_t kMinAutoForwardDelayMs = 1000;
inline constexpr std::int64_t kMaxAutoForwardDelayMs = 60000;

// Whole ms, truncated.
std::int64_t auto_forward_wait_ms(std::size_t characters, std::int64_t delay_ms);

// The wait of the page on screen. Each frame it is told whether the page's
// text is whole and its voice still plays; the page is due once both have
// been so for the whole wait.
class AutoForwardTimer {
  public:
    // A new page (or auto-forward just turned on): the wait has not begun.
    void restart() { ready_since_ms_.reset(); }
    // True when the page is due at `now_ms`.
    bool due(std::int64_t now_ms, bool text_whole, bool voice_playing, std::size_t characters,
             std::int64_t delay_ms);
    // When the wait began, if it has.
    std::optional<std::int64_t> ready_since_ms() const { return ready_since_ms_; }

  private:
    std::optional<std::int64_t> ready_since_ms_;
};

}  // namespace pelmarino::reading
