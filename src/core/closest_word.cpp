#include "core/closest_word.hpp"

#include <algorithm>
#include <cstddef>

namespace pelmarino {

std::string closest_word(std::string_view word, const std::vector<std::string_view>& known) {
    // Optimal string alignment distance: insertions, deletions, substitutions
    // and swaps of neighbours each count one.
    const auto distance = [](std::string_view a, std::string_view b) {
        std::vector<std::vector<std::size_t>> d(a.size() + 1,
                                                std::vector<std::size_t>(b.size() + 1));
        for (std::size_t i = 0; i <= a.size(); ++i) {
            d[i][0] = i;
        }
        for (std::size_t j = 0; j <= b.size(); ++j) {
            d[0][j] = j;
        }
        for (std::size_t i = 1; i <= a.size(); ++i) {
            for (std::size_t j = 1; j <= b.size(); ++j) {
                const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
                d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
                if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
                    d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
                }
            }
        }
        return d[a.size()][b.size()];
    };
    std::string best;
    std::size_t best_distance = 0;
    // Long keys are left alone: a word of no resemblance is not a slip.
    if (word.size() > 64) {
        return best;
    }
    for (const std::string_view candidate : known) {
        const std::size_t d = distance(word, candidate);
        // At most a third of the key's letters, and never more than three.
        const std::size_t limit =
            std::min<std::size_t>(3, std::max<std::size_t>(1, candidate.size() / 3));
        if (d <= limit && (best.empty() || d < best_distance)) {
            best = std::string(candidate);
            best_distance = d;
        }
    }
    return best;
}

}  // namespace pelmarino
