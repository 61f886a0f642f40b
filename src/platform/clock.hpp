// Time as the game sees it. Every component that needs the tick counter or a
// pause gets a Clock from its owner: the real one reads SDL's counters, tests
// and the scenario runner use a ManualClock that moves only when told.
#pragma once

#include <atomic>
#include <cstdint>

namespace pelmarino {

class Clock {
  public:
    virtual ~Clock() = default;
    // Nanoseconds since an arbitrary fixed origin; never decreases.
    virtual std::int64_t now_ns() = 0;
    // Blocks until now_ns() >= deadline_ns (a manual clock jumps there).
    virtual void sleep_until_ns(std::int64_t deadline_ns) = 0;

    // Whole milliseconds, the unit of song time and of every timer.
    std::int64_t ticks_ms() { return now_ns() / 1'000'000; }
    void delay_ms(std::int64_t ms) { sleep_until_ns(now_ns() + ms * 1'000'000); }
};

// SDL's high-resolution counter. Sleeps until a deadline with the kernel's
// timer, which meets it to well under a millisecond.
class RealClock final : public Clock {
  public:
    RealClock();
    std::int64_t now_ns() override;
    void sleep_until_ns(std::int64_t deadline_ns) override;

  private:
    std::uint64_t origin_;
    std::uint64_t frequency_;
};

// A clock the test moves by hand. An audio callback may read it from its own
// thread while the test moves it.
class ManualClock final : public Clock {
  public:
    explicit ManualClock(std::int64_t start_ns = 0) : now_(start_ns) {}
    std::int64_t now_ns() override { return now_; }
    void sleep_until_ns(std::int64_t deadline_ns) override {
        if (deadline_ns > now_) {
            now_ = deadline_ns;
        }
    }
    void advance_ms(std::int64_t ms) { now_ += ms * 1'000'000; }
    void set_ms(std::int64_t ms) { now_ = ms * 1'000'000; }

  private:
    std::atomic<std::int64_t> now_;
};

// Holds a loop to a frame rate. tick(fps) waits until one frame period has
// passed since the previous tick and returns the whole milliseconds elapsed
// since then (the frame delta). Deadlines are kept on a fine grid so that
// rounding never accumulates into drift; a frame that ran late resets the grid
// instead of rushing the following frames.
class FrameLimiter {
  public:
    explicit FrameLimiter(Clock& clock);
    std::int64_t tick(int fps);

  private:
    Clock& clock_;
    std::int64_t last_ns_;
    std::int64_t deadline_ns_;
    std::int64_t carry_ns_ = 0;
};

}  // namespace pelmarino
