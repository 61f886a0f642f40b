// The song clock against a fake sound device: a device handed 1024 frames at
// 44.1 kHz per callback, whose callbacks come on time, late by a jitter, at a
// rate 10 % fast or slow, or stop for a while; the stage reads the clock once
// per 60 fps frame.
#include "core/song_clock.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

constexpr std::int64_t kMs = 1'000'000;
constexpr int kRate = 44100;
constexpr std::int64_t kBufferFrames = 1024;
constexpr std::int64_t kFrameNs = 16'666'667;  // one 60 fps frame

// A device whose clock runs `speed` times the monotonic clock's. Its n-th
// callback is due when it has played n buffers, and comes up to `jitter_ns`
// late; between `stall_from_ns` and `stall_until_ns` it plays nothing.
struct FakeDevice {
    double speed = 1.0;
    std::int64_t start_ns = 0;  // the callback that plays the song's first frame
    std::int64_t jitter_ns = 0;
    std::int64_t stall_from_ns = -1;
    std::int64_t stall_until_ns = -1;

    std::int64_t stalled_ns(std::int64_t at) const {
        if (stall_from_ns < 0 || at <= stall_from_ns) {
            return 0;
        }
        return std::min(at, stall_until_ns) - stall_from_ns;
    }
    // The device's own song time (what it has played) at monotonic time `at`.
    double song_ns(std::int64_t at) const {
        return std::max(0.0, static_cast<double>(at - start_ns - stalled_ns(at)) * speed);
    }
    // The ideal monotonic time at which `buffers` buffers have been played.
    std::int64_t due_ns(std::int64_t buffers) const {
        const double played = static_cast<double>(buffers * kBufferFrames) * 1e9 / kRate / speed;
        auto at = start_ns + static_cast<std::int64_t>(std::llround(played));
        if (stall_from_ns >= 0 && at > stall_from_ns) {
            at += stall_until_ns - stall_from_ns;
        }
        return at;
    }
};

struct Reading {
    std::int64_t now_ns;
    std::int64_t song_ns;
    double device_ns;
};

// Runs the stage's frames from `start_ns` for `run_ns`, feeding every callback
// due by a frame before reading the clock, as the stage loop sees them.
std::vector<Reading> run(const FakeDevice& device, std::int64_t start_ns, std::int64_t run_ns,
                         std::optional<SongClock>* keep = nullptr) {
    SongClock clock(start_ns);
    std::mt19937 random(7);
    std::uniform_int_distribution<std::int64_t> late(0, device.jitter_ns);
    std::int64_t buffers = 0;
    std::int64_t next_callback = device.due_ns(0);
    std::vector<Reading> readings;
    for (std::int64_t now = start_ns; now <= start_ns + run_ns; now += kFrameNs) {
        std::optional<DevicePosition> latest;
        while (next_callback <= now) {
            latest = DevicePosition{buffers * kBufferFrames, next_callback, kRate};
            ++buffers;
            next_callback = device.due_ns(buffers) + late(random);
        }
        if (latest) {
            clock.report(*latest);
        }
        readings.push_back({now, clock.song_time_ns(now), device.song_ns(now)});
    }
    if (keep != nullptr) {
        keep->emplace(clock);
    }
    return readings;
}

void expect_monotonic_and_slewed(const std::vector<Reading>& readings, double speed,
                                 const std::string& label) {
    for (std::size_t i = 1; i < readings.size(); ++i) {
        const auto step = readings[i].song_ns - readings[i - 1].song_ns;
        ASSERT_GE(step, 0) << label << " went back at frame " << i;
        const double at_rate =
            static_cast<double>(readings[i].now_ns - readings[i - 1].now_ns) * speed;
        // 2 ms a frame, and 1 % of it for the rate still being measured.
        ASSERT_LE(std::abs(static_cast<double>(step) - at_rate), 2.0 * kMs + 0.01 * at_rate)
            << label << " jumped at frame " << i;
    }
}

struct DriftCase {
    const char* name;
    double speed;
    std::int64_t jitter_ns;
    double tolerance_ms;  // how close to the device once settled
};

class SongClockDriftTest : public ::testing::TestWithParam<DriftCase> {};

TEST_P(SongClockDriftTest, FollowsTheDeviceSmoothly) {
    const DriftCase& c = GetParam();
    const std::int64_t start = 5'000 * kMs;
    FakeDevice device{.speed = c.speed, .start_ns = start - 300'000, .jitter_ns = c.jitter_ns};
    const auto readings = run(device, start, 40'000 * kMs);
    expect_monotonic_and_slewed(readings, c.speed, c.name);
    for (const Reading& r : readings) {
        if (r.now_ns - start < 1'000 * kMs) {
            continue;  // settling: the rate is being measured
        }
        ASSERT_NEAR(static_cast<double>(r.song_ns), r.device_ns, c.tolerance_ms * kMs)
            << c.name << " at " << (r.now_ns - start) / kMs << " ms";
    }
    // The slope over 40 s is the device's.
    const Reading& a = readings[60];
    const Reading& b = readings.back();
    const double slope =
        static_cast<double>(b.song_ns - a.song_ns) / static_cast<double>(b.now_ns - a.now_ns);
    EXPECT_NEAR(slope, c.speed, 0.001) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Devices, SongClockDriftTest,
    ::testing::Values(DriftCase{"keeps_time", 1.0, 0, 0.01},
                      DriftCase{"ten_percent_fast", 1.1, 0, 0.01},
                      DriftCase{"ten_percent_slow", 0.9, 0, 0.01},
                      // Callbacks up to 4 ms late: the line through them stays close.
                      DriftCase{"jittery", 1.0, 4 * kMs, 3.0},
                      DriftCase{"jittery_fast", 1.1, 4 * kMs, 3.0},
                      DriftCase{"jittery_slow", 0.9, 4 * kMs, 3.0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SongClockTest, ADeviceThatKeepsTimeGivesTheOldSongTimeWithinAMillisecond) {
    // The start tick is taken just after the device's first callback, in whole ms.
    const std::int64_t start = 7'000 * kMs;
    FakeDevice device{.speed = 1.0, .start_ns = start - 400'000};
    const auto readings = run(device, start, 10'000 * kMs);
    for (const Reading& r : readings) {
        const std::int64_t before = r.now_ns / kMs - start / kMs;
        ASSERT_LE(std::abs(r.song_ns / kMs - before), 1) << (r.now_ns - start) / kMs;
    }
}

TEST(SongClockTest, WithoutADeviceSongTimeIsTheMonotonicClockExactly) {
    // Running silent, or under a manual clock: ms now minus ms at the start.
    const std::int64_t start = 3'217 * kMs;
    SongClock clock(start);
    for (std::int64_t now = start; now < start + 5'000 * kMs; now += 16'666'667) {
        ASSERT_EQ(clock.song_time_ms(now), now / kMs - start / kMs);
    }
    EXPECT_FALSE(clock.following_device());
    // A reading earlier than the last one does not take the clock back.
    const auto latest = clock.song_time_ns(start + 5'000 * kMs);
    EXPECT_EQ(clock.song_time_ns(start + 4'000 * kMs), latest);
}

TEST(SongClockTest, AStalledDeviceLeavesTheClockToTheMonotonicClockUntilItResumes) {
    const std::int64_t start = 1'000 * kMs;
    FakeDevice device{.speed = 1.1,
                      .start_ns = start,
                      .stall_from_ns = start + 5'000 * kMs,
                      .stall_until_ns = start + 6'500 * kMs};
    std::optional<SongClock> clock;
    const auto readings = run(device, start, 40'000 * kMs, &clock);
    for (std::size_t i = 1; i < readings.size(); ++i) {
        const Reading& r = readings[i];
        const std::int64_t step = r.song_ns - readings[i - 1].song_ns;
        const std::int64_t dt = r.now_ns - readings[i - 1].now_ns;
        ASSERT_GE(step, 0) << i;
        const bool stalled = r.now_ns > device.stall_from_ns + SongClock::kStallNs + 25 * kMs &&
                             r.now_ns < device.stall_until_ns;
        if (stalled) {
            // Silence: the monotonic clock's own pace.
            ASSERT_EQ(step, dt) << (r.now_ns - start) / kMs;
        } else {
            // Playing: the device's pace, give or take 2 ms.
            ASSERT_LE(std::abs(static_cast<double>(step) - static_cast<double>(dt) * 1.1),
                      2.05 * kMs)
                << (r.now_ns - start) / kMs;
        }
    }
    // Ahead of the resumed sound by about the stall, the clock slows by at most
    // 2 ms a frame and catches the sound again.
    const auto at = [&](std::int64_t ms) {
        return *std::find_if(readings.begin(), readings.end(),
                             [&](const Reading& r) { return r.now_ns >= start + ms * kMs; });
    };
    const Reading resumed = at(6'520);
    EXPECT_GT(static_cast<double>(resumed.song_ns) - resumed.device_ns, 1'000.0 * kMs);
    const Reading later = at(30'000);
    EXPECT_NEAR(static_cast<double>(later.song_ns), later.device_ns, 0.5 * kMs);
    EXPECT_TRUE(clock->following_device());
    EXPECT_NEAR(clock->device_rate(), 1.1, 0.001);
}

TEST(SongClockTest, ReportsOutOfOrderOrFromAnotherRateAreHandled) {
    SongClock clock(0);
    clock.report({0, 0, kRate});
    clock.report({kRate, 1'000 * kMs, kRate});
    // An older report changes nothing; a bogus one neither.
    clock.report({kRate / 2, 500 * kMs, kRate});
    clock.report({kRate, 1'100 * kMs, 0});
    EXPECT_NEAR(clock.device_rate(), 1.0, 1e-9);
    EXPECT_EQ(clock.song_time_ns(1'000 * kMs), 1'000 * kMs);
}

// Practice and pausing, without a device (the scenario runner's case): a song
// started part-way in, played slower or faster, paused and resumed. Each step
// happens at a monotonic time in ms after the start, 4 s on the clock.
struct ClockStep {
    enum class Do { read, pause, resume } action;
    std::int64_t at_ms;
    std::int64_t song_ms;  // what a read gives
};

struct PlayCase {
    const char* name;
    std::int64_t origin_ms;
    double rate;
    std::vector<ClockStep> steps;
};

class SongClockPlayTest : public ::testing::TestWithParam<PlayCase> {};

TEST_P(SongClockPlayTest, SongTimeIsTheStartPlusTheRateTimesThePlayedTime) {
    using enum ClockStep::Do;
    const PlayCase& c = GetParam();
    const std::int64_t start = 4'000 * kMs;
    SongClock clock(start, c.origin_ms, c.rate);
    EXPECT_EQ(clock.playback_rate(), c.rate);
    for (const ClockStep& step : c.steps) {
        const std::int64_t now = start + step.at_ms * kMs;
        switch (step.action) {
            case pause:
                clock.pause(now);
                EXPECT_TRUE(clock.paused());
                break;
            case resume:
                clock.resume(now);
                EXPECT_FALSE(clock.paused());
                break;
            case read:
                break;
        }
        EXPECT_EQ(clock.song_time_ms(now), step.song_ms) << c.name << " at " << step.at_ms;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Practice, SongClockPlayTest,
    ::testing::Values(
        PlayCase{"whole_song",
                 0,
                 1.0,
                 {{ClockStep::Do::read, 0, 0}, {ClockStep::Do::read, 1'500, 1'500}}},
        // --from 30: the clock starts at the point the sound was sought to.
        PlayCase{"from_30_s",
                 30'000,
                 1.0,
                 {{ClockStep::Do::read, 0, 30'000}, {ClockStep::Do::read, 2'250, 32'250}}},
        // --rate 0.5: a second of the song takes two.
        PlayCase{"half_rate",
                 0,
                 0.5,
                 {{ClockStep::Do::read, 1'000, 500}, {ClockStep::Do::read, 4'001, 2'000}}},
        PlayCase{"double_rate_from_10_s",
                 10'000,
                 2.0,
                 {{ClockStep::Do::read, 1'000, 12'000}, {ClockStep::Do::read, 1'250, 12'500}}},
        // A loop's pass starts a second before the passage (29 s for 30-45).
        PlayCase{"loop_lead_in_at_0_75",
                 29'000,
                 0.75,
                 {{ClockStep::Do::read, 0, 29'000}, {ClockStep::Do::read, 1'000, 29'750}}},
        // Paused at 1200: every read gives 1200 until the resume, and the
        // song goes on from there, the pause not counted.
        PlayCase{"paused",
                 0,
                 1.0,
                 {{ClockStep::Do::read, 1'000, 1'000},
                  {ClockStep::Do::pause, 1'200, 1'200},
                  {ClockStep::Do::read, 1'201, 1'200},
                  {ClockStep::Do::read, 9'000, 1'200},
                  {ClockStep::Do::pause, 9'500, 1'200},  // again: nothing changes
                  {ClockStep::Do::resume, 10'000, 1'200},
                  {ClockStep::Do::resume, 10'100, 1'300},  // not paused: nothing changes
                  {ClockStep::Do::read, 10'500, 1'700}}},
        PlayCase{"paused_twice_at_half_rate_from_5_s",
                 5'000,
                 0.5,
                 {{ClockStep::Do::pause, 2'000, 6'000},
                  {ClockStep::Do::read, 60'000, 6'000},
                  {ClockStep::Do::resume, 61'000, 6'000},
                  {ClockStep::Do::read, 63'000, 7'000},
                  {ClockStep::Do::pause, 63'500, 7'250},
                  {ClockStep::Do::resume, 64'000, 7'250},
                  {ClockStep::Do::read, 64'002, 7'251}}}),
    [](const auto& info) { return std::string(info.param.name); });

// A device paused with the song: its callbacks go on but hand over no frames
// of it, and it plays on from the same frame after the resume. The clock
// stands still meanwhile, ignores the reports from before the pause, and
// follows the device again without a jump.
TEST(SongClockTest, PausedWithTheDeviceTheClockStandsStillAndRunsOnWithIt) {
    const std::int64_t start = 2'000 * kMs;
    const std::int64_t pause_at = start + 5'000 * kMs;
    const std::int64_t resume_at = start + 5'300 * kMs;  // shorter than a stall
    SongClock clock(start, 0, 1.0);
    std::int64_t frames = 0;  // of the song, handed to the device
    std::int64_t next_callback = start;
    DevicePosition last{};
    std::optional<std::int64_t> paused_song;
    std::int64_t previous = 0;
    std::int64_t last_now = start;
    for (std::int64_t now = start; now <= start + 9'000 * kMs; now += kFrameNs) {
        while (next_callback <= now) {
            const bool playing = next_callback < pause_at || next_callback >= resume_at;
            if (playing) {
                last = {frames, next_callback, kRate};
                frames += kBufferFrames;
            }
            next_callback += kBufferFrames * 1'000'000'000 / kRate;
        }
        if (now >= pause_at && !paused_song) {
            clock.pause(now);
            paused_song = clock.song_time_ns(now);
        }
        if (paused_song && now >= resume_at && clock.paused()) {
            clock.resume(now);
        }
        // The game reads the device's latest report every frame, stale or not.
        clock.report(last);
        const std::int64_t song = clock.song_time_ns(now);
        ASSERT_GE(song, previous) << (now - start) / kMs;
        if (clock.paused()) {
            ASSERT_EQ(song, *paused_song) << (now - start) / kMs;
        } else if (paused_song && now - kFrameNs < resume_at) {
            // The first reading, in the frame that resumed: where it stopped.
            ASSERT_EQ(song, *paused_song);
        } else if (now > start) {
            // No jump: at most 2 ms a frame off the time that passed.
            ASSERT_NEAR(static_cast<double>(song - previous), static_cast<double>(kFrameNs),
                        2.05 * kMs)
                << (now - start) / kMs;
        }
        previous = song;
        last_now = now;
    }
    // The device's time again, closely.
    const double device =
        static_cast<double>(last.frames) * 1e9 / kRate + static_cast<double>(last_now - last.at_ns);
    EXPECT_NEAR(static_cast<double>(previous), device, 0.5 * kMs);
    EXPECT_TRUE(clock.following_device());
}

}  // namespace
}  // namespace pelmarino
