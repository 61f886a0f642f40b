// Text is counted in Unicode code points so that typing and line cutting never
// split a character. A byte that starts no valid UTF-8 sequence counts as one
// character of its own, so malformed text still types and wraps.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace pelmarino {

// Byte offsets of every character's start, followed by the text's length:
// character i spans [offsets[i], offsets[i + 1]).
std::vector<std::size_t> code_point_offsets(std::string_view text);

// Length in bytes of the character starting at text[at] (at < text.size()).
std::size_t code_point_length(std::string_view text, std::size_t at);

// Number of characters.
std::size_t count_code_points(std::string_view text);

// The first `count` characters (all of them when there are fewer).
std::string_view first_code_points(std::string_view text, std::size_t count);

}  // namespace pelmarino
