// The presence client's wait between tries, on times given by the test.
#include "discord/reconnect_backoff.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace pelmarino::discord {
namespace {

using ms = std::chrono::milliseconds;

// One step: at `at` ms a connection is made (`connects`) or a try fails or a
// connection ends; after an end, the wait expected.
struct Step {
    long at;
    bool connects;
    long wait;  // for an end; ignored for a connection
};

void play(const std::vector<Step>& steps) {
    ReconnectBackoff backoff(ms(1000), ms(30000), ms(10000));
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        if (step.connects) {
            backoff.connected(ms(step.at));
        } else {
            EXPECT_EQ(backoff.next_delay(ms(step.at)), ms(step.wait)) << "step " << i;
        }
    }
}

TEST(ReconnectBackoff, FailedTriesWaitLongerUpToThirtySeconds) {
    // No service: 1, 2, 4, 8, 16 s, then 30 s for ever.
    play({{0, false, 1000},
          {1000, false, 2000},
          {3000, false, 4000},
          {7000, false, 8000},
          {15000, false, 16000},
          {31000, false, 30000},
          {61000, false, 30000}});
}

TEST(ReconnectBackoff, APeerThatDropsAtOnceIsNotRetriedEverySecond) {
    // Each connection is taken and dropped within a second: the waits grow as
    // if the tries had failed.
    play({{0, true, 0},
          {5, false, 1000},
          {1005, true, 0},
          {1010, false, 2000},
          {3010, true, 0},
          {3015, false, 4000},
          {7015, true, 0},
          {7020, false, 8000}});
}

TEST(ReconnectBackoff, AConnectionThatHeldTenSecondsStartsAgainAtOneSecond) {
    play({{0, false, 1000},
          {1000, false, 2000},
          {3000, false, 4000},
          // Held 9.999 s: not long enough.
          {7000, true, 0},
          {16999, false, 8000},
          // Held 10 s: the next wait is the first again, then it grows anew.
          {25000, true, 0},
          {35000, false, 1000},
          {36000, false, 2000},
          // Held a long while after the waits reached their longest.
          {38000, false, 4000},
          {42000, false, 8000},
          {50000, false, 16000},
          {66000, false, 30000},
          {96000, true, 0},
          {500000, false, 1000}});
}

}  // namespace
}  // namespace pelmarino::discord
