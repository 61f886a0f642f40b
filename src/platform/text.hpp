// Fonts and text lines. The game's own font is a file of the content; the
// default font is the system's FreeSans Bold, asked sizes scaled by 0.6875.
#pragma once

#include "platform/image.hpp"
#include "platform/sdl_ptrs.hpp"

#include <filesystem>
#include <string_view>

namespace pelmarino {

inline constexpr const char* kGameFontPath = "assets/fonts/VarelaRound-Regular.ttf";
inline constexpr const char* kDefaultFontPath =
    "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf";

// The point size the default font is opened at for an asked size (32 -> 22).
int default_font_points(int asked_size);

// Opens a TrueType file at a size in points. Throws Error "{path}: {cause}".
FontPtr open_font(const std::filesystem::path& path, int points);
FontPtr open_default_font(int asked_size);

// One line, anti-aliased, in the colour, on a transparent background. An empty
// text gives a surface of width 0 and the font's height.
SurfacePtr render_text(TTF_Font& font, std::string_view text, Color color);

// Width and height of a line as render_text would draw it.
struct TextSize {
    int w = 0, h = 0;
};
TextSize measure_text(TTF_Font& font, std::string_view text);

}  // namespace pelmarino
