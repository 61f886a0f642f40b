// Line numbers of byte offsets in a text, found by one pass over it and a
// binary search per question, for messages that point into a file.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace pelmarino {

struct TextPosition {
    int line = 1;
    int column = 1;
};

class LineIndex {
  public:
    explicit LineIndex(std::string_view text);

    // The 1-based line holding byte `offset`; offsets past the end count as
    // the last line.
    [[nodiscard]] int line_at(std::size_t offset) const;

    // The 1-based line and column of byte `offset` of `text`, the text the
    // index was made from; columns count characters (a UTF-8 sequence is one).
    [[nodiscard]] TextPosition position_at(std::string_view text, std::size_t offset) const;

  private:
    std::vector<std::size_t> line_starts_;  // byte offset of each line after the first
};

}  // namespace pelmarino
