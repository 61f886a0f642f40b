// What a reader sees as one character (a letter with its accents, a flag, an
// emoji sequence joined by zero-width joiners, a Hangul syllable written in
// conjoining jamo): Unicode's extended grapheme clusters, as the Unicode
// library (ICU) finds them. Typing reveals a cluster whole, Backspace removes
// one, and a cluster is always drawn in one font: all of them ask here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelmarino {

// The text in UTF-16 as the Unicode libraries read it: each character as the
// strict UTF-8 reader (utf8_decode.hpp) reads it, a malformed byte as U+FFFD.
struct Utf16Text {
    std::u16string units;
    // Where character i begins in `units`, followed by the units' count.
    std::vector<std::size_t> unit_of_char;
    // Character i's start in the UTF-8 text, followed by its length.
    std::vector<std::size_t> byte_of_char;

    // The character that begins at `unit`, or npos when none does.
    std::size_t char_at_unit(std::size_t unit) const;
};
Utf16Text to_utf16(std::string_view text);

// Byte offsets of every grapheme cluster's start, followed by the text's
// length. Every cluster start is a character start; a malformed byte reads as
// U+FFFD, so it stands alone unless marks follow it.
std::vector<std::size_t> grapheme_starts(std::string_view text);

// The same for text already decoded: indices of the characters that start a
// cluster, followed by the text's length.
std::vector<std::size_t> grapheme_starts(std::u32string_view text);

}  // namespace pelmarino
