/*
 * Converts reals to bounded integers, and numbers to text for log lines. The pixel and channel
 * conversions go through trunc_to_int() first, so NaN and infinities are already ordinary integers
 * when the clamp sees them.
 */
#include "core/numeric.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace pelmarino {

std::int64_t trunc_to_int(double value) {
    if (std::isnan(value)) {
        return 0;
    }
    constexpr double kLimit = 9223372036854775808.0;  // 2^63
    // 2^63 itself does not fit in 64 signed bits, so it is clamped here; -2^63 does fit, which is
    // why the lower test is strict.
    if (value >= kLimit) {
        return std::numeric_limits<std::int64_t>::max();
    }
    if (value < -kLimit) {
        return std::numeric_limits<std::int64_t>::min();
    }
    return static_cast<std::int64_t>(value);
}

int to_pixel(double value) {
    constexpr std::int64_t kLimit = std::int64_t{1} << 30;
    return static_cast<int>(std::clamp(trunc_to_int(value), -kLimit, kLimit));
}

std::uint8_t to_channel(double value) {
    return static_cast<std::uint8_t>(std::clamp<std::int64_t>(trunc_to_int(value), 0, 255));
}

std::string format_real(double value) {
    if (std::isnan(value)) {
        return "nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? "inf" : "-inf";
    }
    // Shortest round-trip digits in scientific form, then laid out with the
    // positional form for exponents in [-4, 16), as a reader of log lines expects.
    char buf[64];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    if (ec != std::errc{}) {
        return "nan";
    }
    std::string sci(buf, end);
    bool negative = sci.front() == '-';
    if (negative) {
        sci.erase(0, 1);
    }
    auto e_pos = sci.find('e');
    std::string mantissa = sci.substr(0, e_pos);
    int exponent = std::stoi(sci.substr(e_pos + 1));
    std::string digits;
    // Dropping the point leaves bare digits whose first one has the weight 10^exponent: 0.00015
    // arrives as "1.5e-04" and becomes digits "15" with exponent -4.
    for (char c : mantissa) {
        if (c != '.') {
            digits += c;
        }
    }
    std::string out;
    if (exponent >= 16 || exponent < -4) {
        out = digits.substr(0, 1);
        if (digits.size() > 1) {
            out += '.';
            out += digits.substr(1);
        }
        char exp_buf[8];
        auto [exp_end, exp_ec] =
            std::to_chars(exp_buf, exp_buf + sizeof exp_buf, std::abs(exponent));
        (void)exp_ec;
        std::string exp_digits(exp_buf, exp_end);
        if (exp_digits.size() < 2) {
            // The exponent has at least two digits, so 1e-5 prints as 1e-05.
            exp_digits.insert(0, "0");
        }
        out += exponent < 0 ? "e-" : "e+";
        out += exp_digits;
    } else if (exponent < 0) {
        // With digits "15" and exponent -4, three zeros go in between, giving 0.00015.
        out = "0." + std::string(static_cast<std::size_t>(-exponent - 1), '0') + digits;
    } else {
        auto int_len = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= int_len) {
            // Too few digits to reach the point: 1200 has digits "12" and int_len 4, so two zeros
            // and ".0" follow.
            out = digits + std::string(int_len - digits.size(), '0') + ".0";
        } else {
            // The point falls inside the digits: 12.5 has digits "125" and int_len 2.
            out = digits.substr(0, int_len) + "." + digits.substr(int_len);
        }
    }
    return negative ? "-" + out : out;
}

std::string format_integer(std::int64_t value) {
    return std::to_string(value);
}

std::string format_optional(const std::optional<double>& value) {
    return value ? format_real(*value) : std::string("None");
}

}  // namespace pelmarino
