#include "tools/judgement.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "tools/note.hpp"

namespace pelmarino {
namespace {

TEST(JudgementTest, WindowsAreInclusiveAndSymmetric) {
    struct Case {
        std::int64_t distance;
        std::string_view label;
    };
    const Case cases[] = {
        {0, "sick"},
        {45, "sick"},
        {46, "good"},
        {90, "good"},
        {91, "bad"},
        {100, "bad"},
        {115, "bad"},
        {116, "abysmal dogshit"},
        {135, "abysmal dogshit"},
        {136, "miss"},
        {5000, "miss"},
    };
    const Note note(Direction::up, 10'000, 120.0, 1.0);
    for (const auto& c : cases) {
        EXPECT_EQ(evaluate(note, 10'000 + c.distance), c.label) << "late by " << c.distance;
        EXPECT_EQ(evaluate(note, 10'000 - c.distance), c.label) << "early by " << c.distance;
    }
}

TEST(JudgementTest, WindowReadsTheTableAndKnowsNoOtherLabel) {
    EXPECT_EQ(window("sick"), 45);
    EXPECT_EQ(window("good"), 90);
    EXPECT_EQ(window("bad"), 115);
    EXPECT_EQ(window("abysmal dogshit"), 135);
    EXPECT_EQ(window("miss"), 135);
    EXPECT_EQ(window("SICK"), 9999);
    EXPECT_EQ(window("abysmal"), 9999);
    EXPECT_EQ(window(""), 9999);
}

TEST(JudgementTest, DistancesAtTheEndsOfTheRangeDoNotOverflow) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    EXPECT_EQ(evaluate_times(kMax, kMin), "miss");
    EXPECT_EQ(evaluate_times(kMin, kMax), "miss");
    EXPECT_EQ(evaluate_times(kMax, kMax - 45), "sick");
}

}  // namespace
}  // namespace pelmarino
