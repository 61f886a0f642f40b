/*
 * Turns byte offsets into line and column numbers. The constructor records where each line after
 * the first begins, and both queries search that ascending list.
 */
#include "core/line_index.hpp"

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

TextPosition LineIndex::position_at(std::string_view text, std::size_t offset) const {
    offset = std::min(offset, text.size());
    const int line = line_at(offset);
    const std::size_t start = line == 1 ? 0 : line_starts_[static_cast<std::size_t>(line - 2)];
    int column = 1;
    for (std::size_t i = start; i < offset; ++i) {
        // Continuation bytes (10xxxxxx) belong to the character before them.
        column += (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 ? 1 : 0;
    }
    return {line, column};
}

}  // namespace pelmarino
