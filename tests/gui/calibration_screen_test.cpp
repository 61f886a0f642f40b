// The calibration screen's state: taps timed by their events against the
// metronome, the result saved or not, and the second, visual step.
#include "gui/calibration_screen.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace pelmarino::gui {
namespace {

using Phase = CalibrationScreen::Phase;
using Step = CalibrationScreen::Step;

// Times here are in nanoseconds; this is one millisecond of them, so kStart below is 10 s on the
// clock.
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kStart = 10'000 * kMs;
// The screen drops the first taps and measures the rest, so a result takes both counts together.
constexpr int kTapsNeeded = settings::kIgnoredTaps + settings::kCountedTaps;

// Gives every beat the screen asks for, up to `until_ns`.
void give_beats(CalibrationScreen& screen, std::int64_t until_ns) {
    // next_beat_ns() is empty once the metronome stops, which ends the loop, as does a beat past
    // the limit; a beat exactly at `until_ns` is still given.
    while (screen.next_beat_ns() && *screen.next_beat_ns() <= until_ns) {
        screen.beat_given();
    }
}

// Taps `tap` on each of the next `count` beats, `late_ms` after it, each
// handled a frame (up to 33 ms) later than it happened.
void tap_along(CalibrationScreen& screen, const Event& tap, int count, std::int64_t late_ms) {
    // The phase is checked before each round because the last tap needed brings the result, and
    // next_beat_ns() is then empty and must not be dereferenced.
    for (int i = 0; i < count && screen.phase() == Phase::tapping; ++i) {
        // Read before give_beats, which moves the screen on to the following beat.
        const std::int64_t beat = *screen.next_beat_ns();
        give_beats(screen, beat);
        const std::int64_t at = beat + late_ms * kMs;
        // Handling lags the tap by 0, 11 and 22 ms in turn. Were taps timed by when they are
        // handled, the result would drift above `late_ms`, so the exact results expected below
        // show that the event's own time counts.
        EXPECT_FALSE(screen.handle(tap.at(at), at + (i % 3) * 11 * kMs).has_value());
    }
}

settings::LaneBinds lane_keys() {
    settings::Settings defaults;
    return defaults.keys;
}

TEST(CalibrationScreenTest, TapsOnTheClicksGiveTheAudioOffsetThenTheVisualStep) {
    CalibrationScreen screen(lane_keys(), kStart);
    EXPECT_EQ(screen.step(), Step::audio);
    EXPECT_EQ(screen.next_beat_ns(), kStart + kLeadInNs);
    tap_along(screen, Event::key_down(SDLK_s), kTapsNeeded, 37);
    ASSERT_EQ(screen.phase(), Phase::result);
    EXPECT_EQ(screen.taps().result_ms(), 37);
    EXPECT_FALSE(screen.next_beat_ns().has_value());  // the metronome stops for the result
    // The visual step counts its lead-in from the time Return is handled, not from kStart or the
    // last audio beat.
    const std::int64_t now = 40'000 * kMs;
    const auto saved = screen.handle(Event::key_down(SDLK_RETURN), now);
    ASSERT_TRUE(saved.has_value());
    EXPECT_EQ(saved->step, Step::audio);
    EXPECT_EQ(saved->offset_ms, 37);
    // The visual step starts afresh, with its own beats and a flashing square.
    EXPECT_EQ(screen.step(), Step::visual);
    EXPECT_EQ(screen.phase(), Phase::tapping);
    EXPECT_EQ(screen.taps().counted(), 0);
    const std::int64_t first = now + kLeadInNs;
    EXPECT_EQ(screen.next_beat_ns(), first);
    // Reaching the beat's time is not enough: the square shows only after beat_given().
    EXPECT_FALSE(screen.marker_shown(first));
    screen.beat_given();
    EXPECT_TRUE(screen.marker_shown(first));
    // The flash includes its first nanosecond and excludes the one at kFlashNs.
    EXPECT_TRUE(screen.marker_shown(first + kFlashNs - 1));
    EXPECT_FALSE(screen.marker_shown(first + kFlashNs));
    // The beat given above goes untapped, so tapping starts on the second one. Taps 12 ms before
    // their beats give a negative offset.
    tap_along(screen, Event::pad_down(0, SDL_CONTROLLER_BUTTON_X), kTapsNeeded, -12);
    ASSERT_EQ(screen.phase(), Phase::result);
    // The handling time of 0 lies before every beat, yet the measured offset is saved all the
    // same.
    const auto visual = screen.handle(Event::pad_down(0, SDL_CONTROLLER_BUTTON_A), 0);
    ASSERT_TRUE(visual.has_value());
    EXPECT_EQ(visual->step, Step::visual);
    EXPECT_EQ(visual->offset_ms, -12);
    EXPECT_EQ(screen.phase(), Phase::finished);
}

TEST(CalibrationScreenTest, EscapeAtTheResultSavesNothing) {
    CalibrationScreen screen(lane_keys(), kStart);
    tap_along(screen, Event::key_down(SDLK_SPACE), kTapsNeeded, 80);
    ASSERT_EQ(screen.phase(), Phase::result);
    EXPECT_FALSE(screen.handle(Event::key_down(SDLK_ESCAPE), 0).has_value());
    // Escape at the audio result ends the whole screen; the visual step is not offered.
    EXPECT_EQ(screen.phase(), Phase::finished);
}

TEST(CalibrationScreenTest, ErraticTapsSayItAndStartCountingAgain) {
    CalibrationScreen screen(lane_keys(), kStart);
    for (int i = 0; i < kTapsNeeded; ++i) {
        const std::int64_t beat = *screen.next_beat_ns();
        give_beats(screen, beat);
        // The product is reduced first: i = 0 gives -200, i = 1 gives -103, i = 4 gives 188 and i
        // = 5 wraps round to -115.
        const std::int64_t late = (i * 97 % 400 - 200) * kMs;  // anywhere within ±200 ms
        screen.handle(Event::key_down(SDLK_a).at(beat + late), beat + late);
    }
    EXPECT_EQ(screen.phase(), Phase::tapping);
    EXPECT_NE(screen.notice().find("Too uneven"), std::string::npos) << screen.notice();
    EXPECT_EQ(screen.taps().counted(), 0);
    // An exact 5 is possible only if none of the uneven taps are left in the measurement.
    tap_along(screen, Event::key_down(SDLK_a), kTapsNeeded, 5);
    EXPECT_EQ(screen.phase(), Phase::result);
    EXPECT_EQ(screen.taps().result_ms(), 5);
}

TEST(CalibrationScreenTest, WhatCountsAsATap) {
    settings::LaneBinds keys = lane_keys();
    // Replaces the first lane's default keys, which leaves A unbound though it counts as a tap
    // with the defaults.
    keys[0] = {"J"};
    struct Case {
        const char* what;
        Event event;
        bool counts;
    };
    const Case cases[] = {
        {"a bound lane key", Event::key_down(SDLK_j), true},
        {"an unbound key", Event::key_down(SDLK_a), false},
        {"Space", Event::key_down(SDLK_SPACE), true},
        {"a held key's repeat", Event::key_repeat(SDLK_j), false},
        {"a key-up", Event::key_up(SDLK_j), false},
        {"a pad's b", Event::pad_down(0, SDL_CONTROLLER_BUTTON_B), true},
        {"a left click", Event::mouse_down(5, 5, SDL_BUTTON_LEFT), true},
        {"a right click", Event::mouse_down(5, 5, SDL_BUTTON_RIGHT), false},
    };
    for (const Case& c : cases) {
        // A new screen for each case, so that no tap carries over to the next.
        CalibrationScreen screen(keys, kStart);
        screen.handle(c.event.at(kStart), kStart);
        // A first tap falls among the ignored ones, so ignored() shows whether it was taken;
        // counted() would still be 0.
        EXPECT_EQ(screen.taps().ignored(), c.counts ? 1 : 0) << c.what;
    }
    // The pad's back leaves while tapping.
    CalibrationScreen screen(keys, kStart);
    screen.handle(Event::pad_down(0, SDL_CONTROLLER_BUTTON_BACK), kStart);
    EXPECT_EQ(screen.phase(), Phase::finished);
}

TEST(CalibrationScreenTest, ATapWithoutItsOwnTimeIsTimedByItsFrame) {
    CalibrationScreen screen(lane_keys(), kStart);
    for (int i = 0; i < kTapsNeeded; ++i) {
        const std::int64_t beat = *screen.next_beat_ns();
        give_beats(screen, beat);
        // No at() here, so the handling time, 21 ms after the beat, is all the screen has to go
        // by.
        screen.handle(Event::key_down(SDLK_UP), beat + 21 * kMs);
    }
    EXPECT_EQ(screen.taps().result_ms(), 21);
}

}  // namespace
}  // namespace pelmarino::gui
