#include "platform/clock.hpp"

#include <SDL.h>

#include <thread>

namespace pelmarino {

RealClock::RealClock()
    : origin_(SDL_GetPerformanceCounter()), frequency_(SDL_GetPerformanceFrequency()) {}

std::int64_t RealClock::now_ns() {
    const std::uint64_t elapsed = SDL_GetPerformanceCounter() - origin_;
    const std::uint64_t seconds = elapsed / frequency_;
    const std::uint64_t rest = elapsed % frequency_;
    return static_cast<std::int64_t>(seconds * 1'000'000'000ULL +
                                     rest * 1'000'000'000ULL / frequency_);
}

void RealClock::sleep_until_ns(std::int64_t deadline_ns) {
    // One sleep to the deadline, again if woken early. Waking from a sleep is
    // the kernel's timer's business and lands within a few tens of
    // microseconds; yielding in a loop for the last stretch instead hands the
    // processor to whatever else is runnable and, on a busy machine, comes
    // back milliseconds late.
    for (;;) {
        const std::int64_t left = deadline_ns - now_ns();
        if (left <= 0) {
            return;
        }
        std::this_thread::sleep_for(std::chrono::nanoseconds(left));
    }
}

FrameLimiter::FrameLimiter(Clock& clock)
    : clock_(clock), last_ns_(clock.now_ns()), deadline_ns_(last_ns_) {}

std::int64_t FrameLimiter::tick(int fps) {
    const std::int64_t period = fps > 0 ? 1'000'000'000LL / fps : 0;
    deadline_ns_ += period;
    const std::int64_t now = clock_.now_ns();
    if (deadline_ns_ < now) {
        deadline_ns_ = now;  // late: start a fresh grid from here
    } else {
        clock_.sleep_until_ns(deadline_ns_);
    }
    const std::int64_t ticked = clock_.now_ns();
    // Whole milliseconds, with the fraction carried so that deltas sum to the
    // true elapsed time.
    const std::int64_t elapsed = ticked - last_ns_ + carry_ns_;
    last_ns_ = ticked;
    carry_ns_ = elapsed % 1'000'000;
    return elapsed / 1'000'000;
}

}  // namespace pelmarino
