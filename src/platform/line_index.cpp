/*
 * Turns byte offsets into line numbers counted from 1, by a binary search over line starts
 * collected once.
 */
#include "platform/line_index.hpp"

#include <algorithm>

namespace pelmarino {

LineIndex::LineIndex(std::string_view text) {
    for (std::size_t i = text.find('\n'); i != std::string_view::npos; i = text.find('\n', i + 1)) {
        line_starts_.push_back(i + 1);
    }
}

int LineIndex::line_at(std::size_t offset) const {
    const auto after = std::upper_bound(line_starts_.begin(), line_starts_.end(), offset);
    return 1 + static_cast<int>(after - line_starts_.begin());
}

}  // namespace pelmarino
