// The calibration maths: taps against a metronome's grid give the median of
// their errors, or nothing when they disagree.
#include "settings/calibration.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

namespace pelmarino::settings {
namespace {

constexpr std::int64_t kMs = 1'000'000;

// Taps on beats 0, 1, 2 ... of `beats`, each `delay_ms` late plus a jitter
// drawn evenly from [-jitter_ms, jitter_ms] (a fixed seed, so runs repeat).
std::vector<std::int64_t> taps_on_beats(const BeatGrid& beats, int count, double delay_ms,
                                        double jitter_ms, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> jitter(-jitter_ms, jitter_ms);
    std::vector<std::int64_t> taps;
    for (int i = 0; i < count; ++i) {
        const double late_ms = delay_ms + (jitter_ms > 0 ? jitter(random) : 0.0);
        taps.push_back(beats.beat_ns(i) + static_cast<std::int64_t>(std::llround(late_ms * 1e6)));
    }
    return taps;
}

// Taps on beats 0, 1, 2 ... of `beats`, each `delay_ms` late plus a jitter:
// the ignored taps anywhere within ±jitter_ms, the counted ones spread evenly
// over [-jitter_ms, jitter_ms] in an order shuffled by `seed`.
std::vector<std::int64_t> evenly_jittered_taps(const BeatGrid& beats, double delay_ms,
                                               double jitter_ms, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<double> jitters;
    std::uniform_real_distribution<double> anywhere(-jitter_ms, jitter_ms);
    for (int i = 0; i < kIgnoredTaps; ++i) {
        jitters.push_back(anywhere(random));
    }
    std::vector<double> spread;
    for (int i = 0; i < kCountedTaps; ++i) {
        spread.push_back(-jitter_ms + 2 * jitter_ms * i / (kCountedTaps - 1));
    }
    std::shuffle(spread.begin(), spread.end(), random);
    jitters.insert(jitters.end(), spread.begin(), spread.end());
    std::vector<std::int64_t> taps;
    for (std::size_t i = 0; i < jitters.size(); ++i) {
        taps.push_back(beats.beat_ns(static_cast<std::int64_t>(i)) +
                       static_cast<std::int64_t>(std::llround((delay_ms + jitters[i]) * 1e6)));
    }
    return taps;
}

struct RunResult {
    std::vector<TapCalibration::Outcome> outcomes;
    std::optional<int> offset_ms;
};

RunResult run(TapCalibration& calibration, const std::vector<std::int64_t>& taps) {
    RunResult result;
    for (const std::int64_t tap : taps) {
        result.outcomes.push_back(calibration.tap(tap));
    }
    result.offset_ms = calibration.result_ms();
    return result;
}

constexpr int kTapsNeeded = kIgnoredTaps + kCountedTaps;

TEST(BeatGridTest, NearestBeatIsTheOneCloserInTime) {
    const BeatGrid beats{1000 * kMs};
    EXPECT_EQ(beats.nearest_index(0), 0);           // before the first beat
    EXPECT_EQ(beats.nearest_index(1299 * kMs), 0);  // 299 ms late
    EXPECT_EQ(beats.nearest_index(1301 * kMs), 1);  // 299 ms early for the next
    EXPECT_EQ(beats.next_index(1000 * kMs), 0);
    EXPECT_EQ(beats.next_index(1000 * kMs + 1), 1);
    EXPECT_DOUBLE_EQ(tap_error_ms(beats, 1563 * kMs), -37.0);
    EXPECT_DOUBLE_EQ(tap_error_ms(beats, 2237 * kMs), 37.0);
}

TEST(MedianTest, OddEvenAndDeviation) {
    EXPECT_DOUBLE_EQ(median({5, 1, 3}), 3);
    EXPECT_DOUBLE_EQ(median({4, 1, 3, 2}), 2.5);
    EXPECT_DOUBLE_EQ(median({}), 0);
    // Distances from the median 3: 2, 1, 0, 1, 97 -> median 1.
    EXPECT_DOUBLE_EQ(median_absolute_deviation({1, 2, 3, 4, 100}), 1);
}

// The budget: a constant 37 ms delay with taps spread ±15 ms about it comes
// out at 37 ± 2 ms, in whatever order the taps come.
class SteadyTapsTest : public ::testing::TestWithParam<unsigned> {};

TEST_P(SteadyTapsTest, MedianOfErrorsIsTheDelay) {
    const BeatGrid beats{5000 * kMs};
    TapCalibration calibration(beats);
    const RunResult result = run(calibration, evenly_jittered_taps(beats, 37.0, 15.0, GetParam()));
    ASSERT_TRUE(result.offset_ms.has_value());
    EXPECT_NEAR(*result.offset_ms, 37, 2);
    for (int i = 0; i < kIgnoredTaps; ++i) {
        EXPECT_EQ(result.outcomes[static_cast<std::size_t>(i)], TapCalibration::Outcome::ignored);
    }
    EXPECT_EQ(result.outcomes.back(), TapCalibration::Outcome::done);
    EXPECT_EQ(calibration.counted(), kCountedTaps);
}

// Independent draws of ±15 ms: the median of 28 such taps strays by 15/sqrt(28)
// = 2.8 ms (one standard deviation), so a single run lands within three of them.
TEST_P(SteadyTapsTest, IndependentJitterStaysNearTheDelay) {
    const BeatGrid beats{5000 * kMs};
    TapCalibration calibration(beats);
    const RunResult result =
        run(calibration, taps_on_beats(beats, kTapsNeeded, 37.0, 15.0, GetParam()));
    ASSERT_TRUE(result.offset_ms.has_value());
    EXPECT_NEAR(*result.offset_ms, 37, 8);
}

INSTANTIATE_TEST_SUITE_P(Seeds, SteadyTapsTest, ::testing::Values(1u, 2u, 3u, 17u, 2024u));

TEST(TapCalibrationTest, EarlyTapsGiveANegativeOffset) {
    const BeatGrid beats{0};
    TapCalibration calibration(beats);
    const RunResult result = run(calibration, taps_on_beats(beats, kTapsNeeded, -120.0, 0, 0));
    EXPECT_EQ(result.offset_ms, -120);
}

TEST(TapCalibrationTest, TheIgnoredTapsDoNotCount) {
    // The first four taps are wildly off; the rest are 20 ms late.
    const BeatGrid beats{0};
    auto taps = taps_on_beats(beats, kTapsNeeded, 20.0, 0, 0);
    for (int i = 0; i < kIgnoredTaps; ++i) {
        taps[static_cast<std::size_t>(i)] += 250 * kMs;
    }
    TapCalibration calibration(beats);
    EXPECT_EQ(run(calibration, taps).offset_ms, 20);
}

TEST(TapCalibrationTest, RunningFigureFollowsTheCountedTaps) {
    const BeatGrid beats{0};
    TapCalibration calibration(beats);
    const auto taps = taps_on_beats(beats, kIgnoredTaps + 3, 10.0, 0, 0);
    for (std::size_t i = 0; i < taps.size(); ++i) {
        calibration.tap(taps[i]);
        if (i < kIgnoredTaps) {
            EXPECT_FALSE(calibration.running_offset_ms().has_value());
        }
    }
    EXPECT_EQ(calibration.running_offset_ms(), 10);
    EXPECT_EQ(calibration.counted(), 3);
    EXPECT_FALSE(calibration.result_ms().has_value());
}

TEST(TapCalibrationTest, ErraticTapsGiveNothingAndStartAgain) {
    const BeatGrid beats{0};
    TapCalibration calibration(beats);
    // ±200 ms of jitter: the middle half of the taps spread far past 30 ms.
    const RunResult result = run(calibration, taps_on_beats(beats, kTapsNeeded, 0.0, 200.0, 7));
    EXPECT_EQ(result.outcomes.back(), TapCalibration::Outcome::too_uneven);
    EXPECT_FALSE(result.offset_ms.has_value());
    ASSERT_TRUE(calibration.last_deviation_ms().has_value());
    EXPECT_GT(*calibration.last_deviation_ms(), kMaxDeviationMs);
    // Counting starts again from the ignored taps: a steady set now succeeds.
    EXPECT_EQ(calibration.counted(), 0);
    EXPECT_EQ(calibration.ignored(), 0);
    std::vector<std::int64_t> steady;
    for (int i = 0; i < kTapsNeeded; ++i) {
        steady.push_back(beats.beat_ns(100 + i) + 45 * kMs);
    }
    EXPECT_EQ(run(calibration, steady).offset_ms, 45);
}

TEST(TapCalibrationTest, DeviationAtTheLimitIsAccepted) {
    // Half the taps 30 ms early, half 30 ms late: the median is 0, every
    // distance from it 30 ms, which is not over the limit.
    const BeatGrid beats{0};
    std::vector<std::int64_t> taps;
    for (int i = 0; i < kTapsNeeded; ++i) {
        taps.push_back(beats.beat_ns(i) + (i % 2 == 0 ? 30 : -30) * kMs);
    }
    TapCalibration calibration(beats);
    EXPECT_EQ(run(calibration, taps).offset_ms, 0);
}

TEST(MetronomeClickTest, ShortAndLoudAtTheStart) {
    const auto click = metronome_click(44100);
    ASSERT_FALSE(click.empty());
    EXPECT_LE(click.size(), 44100u / 20);  // well under the 600 ms between clicks
    int loudest_first = 0;
    for (std::size_t i = 0; i < click.size() / 4; ++i) {
        loudest_first = std::max(loudest_first, std::abs(static_cast<int>(click[i])));
    }
    EXPECT_GT(loudest_first, 10000);
    EXPECT_LT(std::abs(static_cast<int>(click.back())), 200);  // ends without a step
}

}  // namespace
}  // namespace pelmarino::settings
