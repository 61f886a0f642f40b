/*
 * Steps through text one decoded character at a time to give byte offsets, counts and prefixes.
 * whole_cluster_ends() sets those offsets against the grapheme cluster starts, so each count of
 * typed characters maps to a cut that splits no cluster.
 */
#include "rendering/utf8.hpp"

#include "core/utf8_decode.hpp"

#include <algorithm>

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

std::vector<std::size_t> whole_cluster_ends(std::string_view text) {
    const std::vector<std::size_t> characters = code_point_offsets(text);
    const std::vector<std::size_t> clusters = grapheme_starts(text);
    std::vector<std::size_t> ends;
    ends.reserve(characters.size());
    std::size_t cluster = 0;
    for (const std::size_t typed : characters) {
        // Both lists ascend, so one forward pass is enough. For "e", a two-byte combining accent
        // and "x", characters 0, 1, 3, 4 against clusters 0, 3, 4 give ends 0, 0, 3, 4.
        while (cluster + 1 < clusters.size() && clusters[cluster + 1] <= typed) {
            ++cluster;
        }
        ends.push_back(clusters[cluster]);
    }
    return ends;
}

}  // namespace pelmarino
