// The four arrow lanes of a side. Wherever lanes, receptors or per-direction
// tables are listed, they follow this order.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

namespace pelmarino {

enum class Direction : std::uint8_t { left, down, up, right };

inline constexpr std::array<Direction, 4> DIRECTIONS{Direction::left, Direction::down,
                                                     Direction::up, Direction::right};

inline constexpr std::array<std::string_view, 4> DIRECTION_NAMES{"left", "down", "up", "right"};

// Position in DIRECTIONS, for per-direction arrays.
constexpr std::size_t direction_index(Direction direction) {
    return static_cast<std::size_t>(direction);
}

// The direction's word as it appears in log lines and atlas frame names.
constexpr std::string_view direction_name(Direction direction) {
    return DIRECTION_NAMES[direction_index(direction)];
}

// The direction named by an exact, lower-case word; nothing for any other text.
constexpr std::optional<Direction> parse_direction(std::string_view name) {
    for (std::size_t i = 0; i < DIRECTION_NAMES.size(); ++i) {
        if (DIRECTION_NAMES[i] == name) {
            return DIRECTIONS[i];
        }
    }
    return std::nullopt;
}

}  // namespace pelmarino
