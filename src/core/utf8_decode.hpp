// Reading one character of UTF-8 text, strictly: a malformed sequence, an
// overlong form, an encoded surrogate or a value past U+10FFFF reads as
// U+FFFD one byte long, so the next byte is read afresh. Every reader of text
// in the game decodes through this, so that all of them agree on what a
// broken byte is.
#pragma once

#include <cstddef>
#include <string_view>

namespace pelmarino {

inline constexpr char32_t kReplacementCharacter = 0xFFFD;

struct DecodedCodePoint {
    std::size_t length = 1;                  // bytes
    char32_t value = kReplacementCharacter;  // what a malformed byte reads as
};

// The character starting at byte `at` of `text` (at < text.size()).
inline DecodedCodePoint decode_code_point(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = 1;
    unsigned min_value = 0;
    unsigned value = 0;
    if (lead < 0x80) {
        return {1, lead};
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        min_value = 0x80;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        min_value = 0x800;
        value = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        min_value = 0x10000;
        value = lead & 0x07u;
    } else {
        return {};
    }
    if (at + length > text.size()) {
        return {};
    }
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0u) != 0x80u) {
            return {};
        }
        value = (value << 6) | (next & 0x3Fu);
    }
    if (value < min_value || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF) {
        return {};
    }
    return {length, static_cast<char32_t>(value)};
}

}  // namespace pelmarino
