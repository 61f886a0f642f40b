// The practice options as the command line gives them, and the part of the
// song each attempt plays.
#include "conductor/practice.hpp"

#include "core/error.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pelmarino {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(PracticeTest, TimesReadAsSecondsOrMinutesAndSeconds) {
    // A bare number may run past 59 seconds and may end in a point, as "90." does. What is finer
    // than a millisecond is rounded, not cut: 0.0015 s is 1.5 ms and reads as 2.
    const std::vector<std::pair<const char*, std::int64_t>> cases{
        {"0", 0},         {"30", 30'000},        {"12.5", 12'500},     {"0.0015", 2},
        {"1:30", 90'000}, {"0:05", 5'000},       {"2:07.25", 127'250}, {"10:00", 600'000},
        {"90.", 90'000},  {"00:59.999", 59'999},
    };
    for (const auto& [text, ms] : cases) {
        EXPECT_EQ(parse_song_time(text, "--from"), ms) << text;
    }
}

TEST(PracticeTest, BadValuesNameTheOptionAndTheCause) {
    // The calls are wrapped in lambdas so that each throws inside the matcher, not while the table
    // is built. "1:5" fails on its form, since seconds after a colon take two digits, while "1:60"
    // has the form but not the range. "nan" has to be refused as no number, because it compares
    // false with both bounds of the rate. In "30-x" the message quotes only the half that cannot
    // be read.
    const std::vector<std::pair<std::function<void()>, const char*>> cases{
        {[] { parse_song_time("", "--from"); }, "--from : expected seconds"},
        {[] { parse_song_time("-3", "--from"); }, "--from -3: expected seconds"},
        {[] { parse_song_time("1:5", "--from"); }, "--from 1:5: expected seconds"},
        {[] { parse_song_time("1:60", "--from"); }, "--from 1:60: the seconds after the colon"},
        {[] { parse_song_time("1.5:00", "--from"); }, "expected seconds"},
        {[] { parse_song_time("1:2:03", "--from"); }, "expected seconds"},
        {[] { parse_song_time("abc", "--from"); }, "--from abc: expected seconds"},
        {[] { parse_song_time("1e9", "--from"); }, "expected seconds"},
        {[] { parse_song_time("999999999", "--from"); }, "longer than any song"},
        {[] { parse_rate("0.45"); }, "--rate 0.45: the rate must be from 0.5 to 2.0"},
        {[] { parse_rate("2.01"); }, "--rate 2.01: the rate must be from 0.5 to 2.0"},
        {[] { parse_rate("fast"); }, "--rate fast: expected a number"},
        {[] { parse_rate("nan"); }, "--rate nan: expected a number"},
        {[] { parse_loop("30"); }, "--loop 30: expected a passage A-B"},
        {[] { parse_loop("30-40-50"); }, "expected a passage A-B"},
        {[] { parse_loop("45-30"); }, "--loop 45-30: the passage must end after it starts"},
        {[] { parse_loop("30-30"); }, "the passage must end after it starts"},
        {[] { parse_loop("30-x"); }, "--loop x: expected seconds"},
        {[] { read_practice("10", std::nullopt, "1-2"); }, "--from 10 and --loop 1-2"},
    };
    for (const auto& [call, message] : cases) {
        EXPECT_THAT(call, ThrowsMessage<Error>(HasSubstr(message))) << message;
    }
}

// What each attempt plays: the whole song; from a point; a loop from its
// lead-in, its notes from A to B; a loop too near the start for a whole lead-in.
TEST(PracticeTest, EachAttemptPlaysItsPartOfTheSong) {
    EXPECT_EQ(practice_play(read_practice(std::nullopt, std::nullopt, std::nullopt)), SongPlay{});
    // A start point alone gets no lead-in: the song and its notes both begin at 90 000 ms.
    EXPECT_EQ(practice_play(read_practice("1:30", "0.75", std::nullopt)),
              (SongPlay{.from_ms = 90'000, .notes_from_ms = 90'000, .rate = 0.75}));
    // The lead-in is 1000 ms of the song whatever the rate, 30 000 - 1000 = 29 000, so at double
    // rate it lasts half a second of real time.
    EXPECT_EQ(
        practice_play(read_practice(std::nullopt, "2", "0:30-0:45.5")),
        (SongPlay{
            .from_ms = 29'000, .notes_from_ms = 30'000, .notes_until_ms = 45'500, .rate = 2.0}));
    // 400 - 1000 would be before the song, so the start is held at 0 and the lead-in is 400 ms.
    EXPECT_EQ(practice_play(read_practice(std::nullopt, std::nullopt, "0.4-3")),
              (SongPlay{.from_ms = 0, .notes_from_ms = 400, .notes_until_ms = 3'000}));
}

TEST(PracticeTest, TheRateStepsByFiveHundredthsWithinItsBounds) {
    EXPECT_DOUBLE_EQ(step_rate(1.0, -1), 0.95);
    EXPECT_DOUBLE_EQ(step_rate(0.95, 2), 1.05);
    EXPECT_DOUBLE_EQ(step_rate(0.5, -1), 0.5);
    // A full step would give 2.03, past the upper bound.
    EXPECT_DOUBLE_EQ(step_rate(1.98, 1), 2.0);
    double rate = 1.0;
    for (int i = 0; i < 7; ++i) {
        rate = step_rate(rate, -1);
    }
    for (int i = 0; i < 7; ++i) {
        rate = step_rate(rate, 1);
    }
    // Compared exactly, after seven steps down to 0.65 and seven back: 0.05 has no exact binary
    // form, so plain repeated adding could drift off 1.0.
    EXPECT_EQ(rate, 1.0);
    EXPECT_EQ(format_rate(0.65), "0.65x");
    // Minutes are not padded, seconds take two digits and milliseconds three: 127 250 is 2 minutes
    // and 7250 ms.
    EXPECT_EQ(format_song_time(127'250), "2:07.250");
    EXPECT_EQ(format_song_time(0), "0:00.000");
}

}  // namespace
}  // namespace pelmarino
