// Small pieces the text chart readers share: failing with the place named,
// trimming, and strict number reading.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace pelmarino::chart_import {

// Throws an Error "{source}:{line}: {cause}" (without the line when it is 0).
[[noreturn]] void fail_at(std::string_view source, std::size_t line, const std::string& cause);

std::string_view trimmed(std::string_view text);

// A finite real written in decimal ("-0.25", "120", "1e3"), blanks around it
// allowed; nothing for anything else.
std::optional<double> parse_real(std::string_view text);

// A whole number in decimal with an optional sign, blanks around it allowed.
std::optional<long long> parse_whole(std::string_view text);

// Lower case of ASCII letters, for names compared without regard to case.
std::string lowered(std::string_view text);

// A text quoted for a report or an error message, cut when it is long.
std::string in_quotes(std::string_view text);

}  // namespace pelmarino::chart_import
