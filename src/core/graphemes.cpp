/*
 * Turns text into UTF-16, lets ICU's character iterator find the cluster boundaries, and maps each
 * boundary back to the caller's own index: bytes for UTF-8 input, characters for UTF-32 input.
 * Both forms of grapheme_starts share cluster_starts and hand it their own mapping. UTF-8 text
 * that is pure ASCII skips ICU, and if ICU fails both forms treat each character as a cluster.
 * Since the result closes with the text's length, entries i and i + 1 bracket cluster i.
 */
#include "core/graphemes.hpp"

#include "core/utf8_decode.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace pelmarino {

namespace {

// Characters from U+10000 up become a surrogate pair: U+1F600 leaves 0xF600 after the subtraction,
// giving 0xD83D and 0xDE00. The value must not exceed 0x10FFFF, or the first half would leave the
// surrogate range.
void append_utf16(std::u16string& units, char32_t c) {
    if (c >= 0x10000) {
        units.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
        units.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        units.push_back(static_cast<char16_t>(c));
    }
}

// The characters that start a cluster, found by the library's character
// iterator over `units`; each is reported as `char_of(unit)`, npos when no
// character begins there. Empty when the library has no data.
template <typename CharOf>
std::vector<std::size_t> cluster_starts(const std::u16string& units, CharOf char_of) {
    std::vector<std::size_t> starts;
    UErrorCode status = U_ZERO_ERROR;
    // This wraps the buffer of `units` without copying it, so `units` must stay unchanged while
    // the iterator runs.
    icu::LocalUTextPointer text(
        utext_openUChars(nullptr, units.data(), static_cast<std::int64_t>(units.size()), &status));
    // ICU calls do nothing once `status` holds a failure, so one check after both calls is enough.
    // The root locale keeps the boundaries independent of the user's language.
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) {
        clusters->setText(text.getAlias(), status);
    }
    if (U_FAILURE(status)) {
        return starts;
    }
    // first() gives 0 and the last boundary is the end of the units, so the closing position also
    // passes through `char_of`.
    for (std::int32_t unit = clusters->first(); unit != icu::BreakIterator::DONE;
         unit = clusters->next()) {
        const std::size_t c = char_of(static_cast<std::size_t>(unit));
        if (c != std::string_view::npos) {
            starts.push_back(c);
        }
    }
    return starts;
}

}  // namespace

Utf16Text to_utf16(std::string_view text) {
    Utf16Text out;
    out.units.reserve(text.size());
    out.unit_of_char.reserve(text.size() + 1);
    out.byte_of_char.reserve(text.size() + 1);
    std::size_t at = 0;
    while (at < text.size()) {
        const DecodedCodePoint c = decode_code_point(text, at);
        out.unit_of_char.push_back(out.units.size());
        out.byte_of_char.push_back(at);
        append_utf16(out.units, c.value);
        at += c.length;
    }
    // The closing entries make the end of the text look like one more character. For "a" followed
    // by U+1F600 the tables are {0, 1, 3} and {0, 1, 5}: unit 3 maps to character 2 and so to byte
    // 5, while unit 2, inside the pair, maps to none.
    out.unit_of_char.push_back(out.units.size());
    out.byte_of_char.push_back(text.size());
    return out;
}

std::size_t Utf16Text::char_at_unit(std::size_t unit) const {
    // The binary search relies on `unit_of_char` ascending, which holds because each character
    // adds one or two units.
    const auto found = std::lower_bound(unit_of_char.begin(), unit_of_char.end(), unit);
    if (found == unit_of_char.end() || *found != unit) {
        return std::string_view::npos;
    }
    return static_cast<std::size_t>(found - unit_of_char.begin());
}

std::vector<std::size_t> grapheme_starts(std::string_view text) {
    std::vector<std::size_t> starts;
    // Text without a byte past ASCII has a cluster per character, except a
    // carriage return before a line feed.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        starts.reserve(text.size() + 1);
        for (std::size_t i = 0; i < text.size(); ++i) {
            // "a\r\nb" yields 0, 1, 3, 4: the line feed at 2 belongs to the cluster begun at 1.
            if (i == 0 || text[i] != '\n' || text[i - 1] != '\r') {
                starts.push_back(i);
            }
        }
        starts.push_back(text.size());
        return starts;
    }
    const Utf16Text utf16 = to_utf16(text);
    const std::vector<std::size_t> chars =
        cluster_starts(utf16.units, [&](std::size_t unit) { return utf16.char_at_unit(unit); });
    if (chars.empty()) {
        // Without the library's data every character stands alone.
        return {utf16.byte_of_char.begin(), utf16.byte_of_char.end()};
    }
    starts.reserve(chars.size() + 1);
    for (const std::size_t c : chars) {
        starts.push_back(utf16.byte_of_char[c]);
    }
    // The closing boundary normally supplies the length already; adding it again would create an
    // empty last cluster.
    if (starts.back() != text.size()) {
        starts.push_back(text.size());
    }
    return starts;
}

std::vector<std::size_t> grapheme_starts(std::u32string_view text) {
    std::u16string units;
    units.reserve(text.size());
    std::vector<std::size_t> unit_of_char;
    unit_of_char.reserve(text.size() + 1);
    for (const char32_t c : text) {
        unit_of_char.push_back(units.size());
        // What no UTF-16 can hold reads as U+FFFD, as a malformed byte does.
        append_utf16(units,
                     (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ? kReplacementCharacter : c);
    }
    unit_of_char.push_back(units.size());
    // The same lookup as Utf16Text::char_at_unit, over the local table, but its result is used
    // directly as an index into `text`.
    std::vector<std::size_t> starts = cluster_starts(units, [&](std::size_t unit) {
        const auto found = std::lower_bound(unit_of_char.begin(), unit_of_char.end(), unit);
        return (found == unit_of_char.end() || *found != unit)
                   ? std::string_view::npos
                   : static_cast<std::size_t>(found - unit_of_char.begin());
    });
    if (starts.empty()) {
        for (std::size_t i = 0; i < text.size(); ++i) {
            starts.push_back(i);
        }
    }
    // The emptiness test comes first because back() needs an element: empty text leaves none after
    // the fallback loop, and the result is then {0}.
    if (starts.empty() || starts.back() != text.size()) {
        starts.push_back(text.size());
    }
    return starts;
}

}  // namespace pelmarino
