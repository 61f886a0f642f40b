/*
 * Overfills a History and checks that the oldest entries give way first.
 */
#include "reading/history.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pelmarino::reading {
namespace {

TEST(HistoryTest, KeepsTheNewest250InOrder) {
    History history;
    for (int i = 0; i < 260; ++i) {
        history.add({"Mira", "line " + std::to_string(i), {}});
    }
    ASSERT_EQ(history.size(), History::kMaxEntries);
    EXPECT_EQ(history.entries().front().text, "line 10");
    EXPECT_EQ(history.entries().back().text, "line 259");
}

}  // namespace
}  // namespace pelmarino::reading
