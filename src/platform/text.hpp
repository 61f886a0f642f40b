// Fonts and text lines. The game's own font is a file of the content; the
// default font is the system's FreeSans Bold, asked sizes scaled by 0.6875.
// A font file is read into memory once when it is opened, so drawing reads
// glyphs from memory, never from the file.
#pragma once

#include "platform/image.hpp"
#include "platform/sdl_ptrs.hpp"

#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace pelmarino {

inline constexpr const char* kGameFontPath = "assets/fonts/VarelaRound-Regular.ttf";
inline constexpr const char* kDefaultFontPath =
    "/usr/share/fonts/truetype/freefont/FreeSansBold.ttf";

// The point size the default font is opened at for an asked size (32 -> 22).
int default_font_points(int asked_size);

// The whole content of a font file, shared by the fonts opened from it.
using FontFileBytes = std::shared_ptr<const std::vector<unsigned char>>;

// Reads a font file. Throws Error "{path}: cannot open font: {cause}".
FontFileBytes read_font_file(const std::filesystem::path& path);

// Opens a TrueType file at a size in points. Throws Error "{path}: {cause}".
FontPtr open_font(const std::filesystem::path& path, int points);
// The same from bytes already read; `path` names them in errors.
FontPtr open_font(const FontFileBytes& bytes, const std::filesystem::path& path, int points);
FontPtr open_default_font(int asked_size);

// One line, anti-aliased, in the colour, on a transparent background. A text
// without width (empty, or only characters that take no room, such as a
// byte-order mark or zero-width spaces) gives a surface of width 0 and the
// font's height.
SurfacePtr render_text(TTF_Font& font, std::string_view text, Color color);

// Width and height of a line as render_text would draw it.
struct TextSize {
    int w = 0, h = 0;
};
TextSize measure_text(TTF_Font& font, std::string_view text);

}  // namespace pelmarino
