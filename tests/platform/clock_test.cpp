#include "platform/clock.hpp"

#include "platform/events.hpp"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace pelmarino {
namespace {

TEST(FrameLimiterTest, WaitsOutTheFramePeriodAndReportsTheDelta) {
    ManualClock clock;
    FrameLimiter limiter(clock);
    // 30 fps: 33.33 ms a frame; the deltas carry the fraction so ten frames
    // add up to 333 ms.
    std::vector<std::int64_t> deltas;
    for (int i = 0; i < 10; ++i) {
        deltas.push_back(limiter.tick(30));
    }
    EXPECT_EQ(deltas.front(), 33);
    EXPECT_EQ(std::accumulate(deltas.begin(), deltas.end(), std::int64_t{0}), 333);
    EXPECT_EQ(clock.ticks_ms(), 333);
}

TEST(FrameLimiterTest, ALateFrameIsNotFollowedByRushedOnes) {
    ManualClock clock;
    FrameLimiter limiter(clock);
    limiter.tick(60);
    clock.advance_ms(50);  // a slow frame
    EXPECT_EQ(limiter.tick(60), 50);
    // The next frame still waits a full period from the late one.
    const std::int64_t before = clock.now_ns();
    limiter.tick(60);
    EXPECT_EQ(clock.now_ns() - before, 1'000'000'000 / 60);
    // Work done within the frame is part of the period, not added to it.
    clock.advance_ms(10);
    const std::int64_t mid = clock.now_ns();
    limiter.tick(60);
    EXPECT_EQ(clock.now_ns() - mid, 1'000'000'000 / 60 - 10'000'000);
}

TEST(EventTest, ControlKeysCarryTheirControlCharacters) {
    EXPECT_EQ(control_text(SDLK_TAB), "\t");
    EXPECT_EQ(control_text(SDLK_ESCAPE), "\x1b");
    EXPECT_EQ(control_text(SDLK_BACKSPACE), "\b");
    EXPECT_EQ(control_text(SDLK_RETURN), "\r");
    EXPECT_EQ(control_text(SDLK_LEFT), "");
    EXPECT_EQ(control_text(SDLK_a), "");
}

}  // namespace
}  // namespace pelmarino
