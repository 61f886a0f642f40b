// The colour text of a markup span: a colour name (the CSS names and the X11
// names, with the X11 meanings of "gray", "green", "maroon" and "purple" kept
// as "x11gray" and so on) or a hexadecimal code #RRGGBB, #RRGGBBAA, 0xRRGGBB or
// 0xRRGGBBAA. Pure logic.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace pelmarino {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Rgba&) const = default;
};

// The colour named or coded by `text` after removing surrounding white space.
// A name matches as written or, failing that, with its blanks removed and in
// lower case ("Dark Slate Gray"). Anything else is rejected (empty result).
std::optional<Rgba> parse_color(std::string_view text);

}  // namespace pelmarino
