#include "rendering/utf8.hpp"

#include "core/utf8_decode.hpp"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <memory>

namespace pelmarino {

std::size_t code_point_length(std::string_view text, std::size_t at) {
    return decode_code_point(text, at).length;
}

std::vector<std::size_t> code_point_offsets(std::string_view text) {
    std::vector<std::size_t> offsets;
    offsets.reserve(text.size() + 1);
    std::size_t at = 0;
    while (at < text.size()) {
        offsets.push_back(at);
        at += code_point_length(text, at);
    }
    offsets.push_back(text.size());
    return offsets;
}

std::size_t count_code_points(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t at = 0; at < text.size(); at += code_point_length(text, at)) {
        ++count;
    }
    return count;
}

std::string_view first_code_points(std::string_view text, std::size_t count) {
    std::size_t at = 0;
    for (std::size_t i = 0; i < count && at < text.size(); ++i) {
        at += code_point_length(text, at);
    }
    return text.substr(0, at);
}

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
        if (c.value >= 0x10000) {
            out.units.push_back(static_cast<char16_t>(0xD800 + ((c.value - 0x10000) >> 10)));
            out.units.push_back(static_cast<char16_t>(0xDC00 + ((c.value - 0x10000) & 0x3FF)));
        } else {
            out.units.push_back(static_cast<char16_t>(c.value));
        }
        at += c.length;
    }
    out.unit_of_char.push_back(out.units.size());
    out.byte_of_char.push_back(text.size());
    return out;
}

std::size_t Utf16Text::char_at_unit(std::size_t unit) const {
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
            if (i == 0 || text[i] != '\n' || text[i - 1] != '\r') {
                starts.push_back(i);
            }
        }
        starts.push_back(text.size());
        return starts;
    }
    const Utf16Text utf16 = to_utf16(text);
    UErrorCode status = U_ZERO_ERROR;
    icu::LocalUTextPointer units(utext_openUChars(
        nullptr, utf16.units.data(), static_cast<std::int64_t>(utf16.units.size()), &status));
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    if (U_SUCCESS(status)) {
        clusters->setText(units.getAlias(), status);
    }
    if (U_FAILURE(status)) {
        // Without the library's data every character stands alone.
        return code_point_offsets(text);
    }
    for (std::int32_t unit = clusters->first(); unit != icu::BreakIterator::DONE;
         unit = clusters->next()) {
        const std::size_t c = utf16.char_at_unit(static_cast<std::size_t>(unit));
        if (c != std::string_view::npos) {
            starts.push_back(utf16.byte_of_char[c]);
        }
    }
    if (starts.empty() || starts.back() != text.size()) {
        starts.push_back(text.size());
    }
    return starts;
}

std::vector<std::size_t> whole_cluster_ends(std::string_view text) {
    const std::vector<std::size_t> characters = code_point_offsets(text);
    const std::vector<std::size_t> clusters = grapheme_starts(text);
    std::vector<std::size_t> ends;
    ends.reserve(characters.size());
    std::size_t cluster = 0;
    for (const std::size_t typed : characters) {
        while (cluster + 1 < clusters.size() && clusters[cluster + 1] <= typed) {
            ++cluster;
        }
        ends.push_back(clusters[cluster]);
    }
    return ends;
}

}  // namespace pelmarino
