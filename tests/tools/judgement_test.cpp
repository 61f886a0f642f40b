/*
 * Pins down how the distance between a press and a note, early or late, becomes a judgement. The
 * tests go through evaluate with a note and evaluate_times with bare times, and check the window
 * and label of each judgement on their own.
 */
#include "tools/judgement.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "tools/note.hpp"

namespace pelmarino {
namespace {

TEST(JudgementTest, WindowsAreInclusiveAndSymmetric) {
    struct Case {
        std::int64_t distance;
        Judgement judgement;
    };
    // Pairs such as 45 and 46 sit on either side of a limit, so a window off by one fails.
    const Case cases[] = {
        {0, Judgement::sick},
        {45, Judgement::sick},
        {46, Judgement::good},
        {90, Judgement::good},
        {91, Judgement::bad},
        {100, Judgement::bad},
        {115, Judgement::bad},
        {116, Judgement::abysmal_dogshit},
        {135, Judgement::abysmal_dogshit},
        {136, Judgement::miss},
        {5000, Judgement::miss},
    };
    const Note note(Direction::up, 10'000, 120.0, 1.0);
    for (const auto& c : cases) {
        EXPECT_EQ(evaluate(note, 10'000 + c.distance), c.judgement) << "late by " << c.distance;
        EXPECT_EQ(evaluate(note, 10'000 - c.distance), c.judgement) << "early by " << c.distance;
    }
}

// Each judgement's window and the word its log lines and judgement word show.
TEST(JudgementTest, EachJudgementHasItsWindowAndWord) {
    struct Case {
        Judgement judgement;
        std::int64_t window_ms;
        std::string_view label;
    };
    // Miss shares the 135 of the widest hit window: it begins past that limit, at 136.
    const Case cases[] = {
        {Judgement::sick, 45, "sick"},  {Judgement::good, 90, "good"},
        {Judgement::bad, 115, "bad"},   {Judgement::abysmal_dogshit, 135, "abysmal dogshit"},
        {Judgement::miss, 135, "miss"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(window(c.judgement), c.window_ms) << c.label;
        EXPECT_EQ(judgement_label(c.judgement), c.label);
    }
}

TEST(JudgementTest, DistancesAtTheEndsOfTheRangeDoNotOverflow) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // The true distance does not fit in 64 signed bits; wrapped around it would be -1, which would
    // pass for a sick hit.
    EXPECT_EQ(evaluate_times(kMax, kMin), Judgement::miss);
    EXPECT_EQ(evaluate_times(kMin, kMax), Judgement::miss);
    EXPECT_EQ(evaluate_times(kMax, kMax - 45), Judgement::sick);
}

}  // namespace
}  // namespace pelmarino
