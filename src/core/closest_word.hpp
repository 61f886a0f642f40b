// Suggesting the known word a misspelt one was meant to be.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace pelmarino {

// The closest of `known` to `word` when it is near enough to be a slip of
// the keyboard (a few letters wrong, missing, extra or swapped), else empty.
std::string closest_word(std::string_view word, const std::vector<std::string_view>& known);

}  // namespace pelmarino
