/*
 * Trims text, reads numbers strictly and words the errors the chart readers throw. Both number
 * readers drop the blanks and one leading plus, which from_chars does not take, and then require
 * that the rest is used up: "12abc" gives nothing, not 12.
 */
#include "chart_import/text_lines.hpp"

#include <cctype>
#include <charconv>
#include <cmath>
#include <system_error>

#include "core/error.hpp"

namespace pelmarino::chart_import {

void fail_at(std::string_view source, std::size_t line, const std::string& cause) {
    std::string message(source);
    if (line > 0) {
        message += ":" + std::to_string(line);
    }
    throw Error(message + ": " + cause);
}

std::string_view trimmed(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!text.empty() && blank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && blank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

std::optional<double> parse_real(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    double value = 0.0;
    const auto [end, ec] =
        std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
    // from_chars also reads "inf" and "nan", which would spoil later time sums, so the finite test
    // is needed beside the error code.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

std::optional<long long> parse_whole(std::string_view text) {
    text = trimmed(text);
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
    }
    long long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number too large for long long sets ec and so gives nothing, as does "1.5", where reading
    // stops at the point.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string lowered(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        // tolower is undefined for negative values, which a plain char holds for bytes above 0x7F
        // on many platforms; hence the cast.
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return lower;
}

std::string in_quotes(std::string_view text) {
    constexpr std::size_t kLimit = 40;
    std::string shown;
    for (char c : text.substr(0, kLimit)) {
        // Control characters would break the one-line promise of errors.
        shown += static_cast<unsigned char>(c) < 0x20 ? '?' : c;
    }
    // The limit counts bytes: 40 are shown whole, a 41st brings the dots.
    if (text.size() > kLimit) {
        shown += "...";
    }
    return "\"" + shown + "\"";
}

}  // namespace pelmarino::chart_import
