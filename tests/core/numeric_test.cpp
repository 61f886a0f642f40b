/*
 * Pins down how the numeric helpers round, clamp and print, mostly through tables that pair an
 * input with its expected result. Integer division rounds down, while doubles are cut toward zero
 * and held to a range. Finite reals become text that keeps a decimal point or an exponent. The
 * tests share no state, so their order does not matter.
 */
#include "core/numeric.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace pelmarino {
namespace {

TEST(NumericTest, FloorDivisionAndModuloRoundTowardNegativeInfinity) {
    struct Case {
        std::int64_t a, b, quotient, remainder;
    };
    // -7 by 2 shows the difference from C++'s own operators, which give -3 and -1: here it is -4
    // and 1. The remainder takes the divisor's sign, so 7 by -2 leaves -1.
    const Case cases[] = {
        {7, 2, 3, 1},   {-7, 2, -4, 1}, {7, -2, -4, -1},   {-7, -2, 3, -1}, {6, 3, 2, 0},
        {-6, 3, -2, 0}, {0, 5, 0, 0},   {1280, 2, 640, 0}, {-1, 3, -1, 2},  {3, 3, 1, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(floor_div(c.a, c.b), c.quotient) << c.a << " // " << c.b;
        EXPECT_EQ(mod_floor(c.a, c.b), c.remainder) << c.a << " % " << c.b;
        EXPECT_EQ(floor_div(c.a, c.b) * c.b + mod_floor(c.a, c.b), c.a);
    }
}

TEST(NumericTest, TruncationGoesTowardZeroAndClampsWhatCannotFit) {
    EXPECT_EQ(trunc_to_int(2.9), 2);
    EXPECT_EQ(trunc_to_int(-2.9), -2);
    EXPECT_EQ(trunc_to_int(109.9), 109);
    EXPECT_EQ(trunc_to_int(-0.5), 0);
    // C++ leaves casting NaN or an out-of-range double to an integer undefined, so these inputs
    // need a result settled without the cast.
    EXPECT_EQ(trunc_to_int(std::nan("")), 0);
    EXPECT_EQ(trunc_to_int(1e300), std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(trunc_to_int(-1e300), std::numeric_limits<std::int64_t>::min());
}

TEST(NumericTest, PixelValuesTruncateTowardZeroAndStayInTheirRange) {
    struct Case {
        double value;
        int pixel;
        int channel;
    };
    // Pixels stop at 2^30 either way: -1e9 still passes unchanged, 1e18 does not.
    constexpr int kFar = 1 << 30;
    const Case cases[] = {
        {0.0, 0, 0},
        {127.9, 127, 127},
        {-0.9, 0, 0},
        {-3.5, -3, 0},
        {255.0, 255, 255},
        {255.99, 255, 255},
        {256.0, 256, 255},
        {-1e9, -1000000000, 0},
        {1e18, kFar, 255},
        {-1e300, -kFar, 0},
        {std::numeric_limits<double>::infinity(), kFar, 255},
        {std::nan(""), 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(to_pixel(c.value), c.pixel) << c.value;
        EXPECT_EQ(int{to_channel(c.value)}, c.channel) << c.value;
    }
}

TEST(NumericTest, RealsPrintInShortestFormWithAPoint) {
    struct Case {
        double value;
        const char* text;
    };
    // 0.0001 stays in plain digits and 0.00001 takes an exponent; at the large end the change
    // comes by 1e16.
    const Case cases[] = {
        {1.0, "1.0"},
        {2.5, "2.5"},
        {0.1, "0.1"},
        {-0.1, "-0.1"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {100.0, "100.0"},
        {93.75, "93.75"},
        {1.0 / 3.0, "0.3333333333333333"},
        {0.1 + 0.2, "0.30000000000000004"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1234567890123456.0, "1234567890123456.0"},
        {1e16, "1e+16"},
        {1.5e300, "1.5e+300"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::nan(""), "nan"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_real(c.value), c.text);
    }
}

TEST(NumericTest, IntegersAndAbsentValues) {
    EXPECT_EQ(format_integer(120), "120");
    EXPECT_EQ(format_integer(-3), "-3");
    EXPECT_EQ(format_optional(std::nullopt), "None");
    EXPECT_EQ(format_optional(1.0), "1.0");
}

}  // namespace
}  // namespace pelmarino
