#include "reading/auto_forward.hpp"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace pelmarino::reading {
namespace {

TEST(AutoForwardWaitTest, GrowsWithThePageFromATenthOfTheDelay) {
    struct Case {
        std::size_t characters;
        std::int64_t delay_ms;
        std::int64_t wait_ms;
    };
    const std::vector<Case> cases = {
        {0, 15000, 1500},                                      // an empty page: a tenth
        {25, 15000, 3000},                                     // a fifth
        {225, 15000, 15000},                                   // the delay itself
        {475, 15000, 30000}, {25, 1000, 200}, {1, 1000, 104},  // 26000 / 250 = 104
        {2, 1000, 108},      {3, 999, 111},                    // 27972 / 250 = 111.888, truncated
    };
    for (const Case& c : cases) {
        EXPECT_EQ(auto_forward_wait_ms(c.characters, c.delay_ms), c.wait_ms)
            << c.characters << " characters at " << c.delay_ms;
    }
}

// Timeline of a 25-character page at a delay of 1000 ms (a 200 ms wait):
// typing until 100, whole from 120, its voice until 300, due at 500.
TEST(AutoForwardTimerTest, TheWaitBeginsWhenTheTextIsWholeAndTheVoiceHasEnded) {
    AutoForwardTimer timer;
    EXPECT_FALSE(timer.due(100, false, true, 25, 1000));
    EXPECT_FALSE(timer.due(120, true, true, 25, 1000));
    EXPECT_FALSE(timer.ready_since_ms().has_value());
    EXPECT_FALSE(timer.due(300, true, false, 25, 1000));
    EXPECT_EQ(timer.ready_since_ms(), 300);
    EXPECT_FALSE(timer.due(499, true, false, 25, 1000));
    EXPECT_TRUE(timer.due(500, true, false, 25, 1000));
    // A voice that starts again begins the wait anew.
    EXPECT_FALSE(timer.due(510, true, true, 25, 1000));
    EXPECT_FALSE(timer.due(520, true, false, 25, 1000));
    EXPECT_TRUE(timer.due(720, true, false, 25, 1000));
    timer.restart();
    EXPECT_FALSE(timer.due(800, true, false, 25, 1000));
    EXPECT_TRUE(timer.due(1000, true, false, 25, 1000));
}

}  // namespace
}  // namespace pelmarino::reading
