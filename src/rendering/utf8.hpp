// Text is counted in Unicode code points so that typing and line cutting never
// split a character. A byte that starts no valid UTF-8 sequence counts as one
// character of its own, so malformed text still types and wraps.
//
// What a reader sees as one character (a letter with its accents, a flag, an
// emoji sequence joined by zero-width joiners, a Hangul syllable written in
// conjoining jamo) can take several code points: such an extended grapheme
// cluster (Unicode's text segmentation rules) is what typing reveals whole and
// what a Backspace removes; core/graphemes.hpp finds them.
#pragma once

#include "core/graphemes.hpp"

#include <cstddef>
#include <string>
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

// For every number of characters typed, from none to all of them: the bytes
// of the text that show, the typed characters cut back to the end of the last
// whole grapheme cluster. Non-decreasing, from 0 to the text's length.
std::vector<std::size_t> whole_cluster_ends(std::string_view text);

}  // namespace pelmarino
