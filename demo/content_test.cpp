#include <gtest/gtest.h>
TEST(DemoContent, Placeholder) {
    SUCCEED();
}
