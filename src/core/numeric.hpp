// Numeric helpers shared by every module: integer division and modulo with the
// rounding rules the game uses, truncation toward zero, and the number format of
// log lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace pelmarino {

// Division rounding toward negative infinity (-7 // 2 == -4). `b` must not be 0.
constexpr std::int64_t floor_div(std::int64_t a, std::int64_t b) {
    std::int64_t q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0))) {
        --q;
    }
    return q;
}

// Modulo whose result has the sign of the divisor (-1 mod 3 == 2). `b` must not be 0.
constexpr std::int64_t mod_floor(std::int64_t a, std::int64_t b) {
    std::int64_t r = a % b;
    if (r != 0 && ((r < 0) != (b < 0))) {
        r += b;
    }
    return r;
}

// Real to whole number, truncated toward zero. Values beyond the 64-bit range
// and non-finite values are clamped (NaN gives 0) instead of being undefined.
std::int64_t trunc_to_int(double value);

// Pixel values from reals, truncated toward zero as trunc_to_int does and then
// clamped: a position or length to within +-2^30, far inside int, so that
// adding an image's size to it cannot overflow; a colour or opacity channel to
// 0..255.
int to_pixel(double value);
std::uint8_t to_channel(double value);

// A real number in its shortest decimal form that reads back to the same value,
// always with a digit after the point: 1.0, 2.5, 0.1, 1e-05, 1e+16, inf, nan.
std::string format_real(double value);

// A whole number as it is.
std::string format_integer(std::int64_t value);

// An optional real: the word "None" when absent.
std::string format_optional(const std::optional<double>& value);

}  // namespace pelmarino
