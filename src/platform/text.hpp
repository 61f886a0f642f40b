// Fonts and text lines. The game's own font is a file of the content; the
// default font is the system's FreeSans Bold, asked sizes scaled by 0.6875.
// A font file is read into memory once when it is opened, so drawing reads
// glyphs from memory, never from the file.
#pragma once

#include "platform/font_fallback.hpp"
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

// Reads a font file. Throws Error "{path}: cannot open font: {cause}".
FontFileBytes read_font_file(const std::filesystem::path& path);

// Opens a TrueType file at a size in points. Throws Error "{path}: {cause}".
FontPtr open_font(const std::filesystem::path& path, int points);
// The same from bytes already read; `path` names them in errors.
FontPtr open_font(const FontFileBytes& bytes, const std::filesystem::path& path, int points);
FontPtr open_default_font(int asked_size);

// The direction of the paragraph a line belongs to: from the line's own
// first strong character, or as the whole paragraph's says.
enum class ParagraphDirection { from_text, left_to_right, right_to_left };

// One line, anti-aliased, in the colour, on a transparent background. A text
// without width (empty, or only characters that take no room, such as a
// byte-order mark or zero-width spaces) gives a surface of width 0 and the
// font's height.
//
// A line the font draws whole and that reads left to right goes to SDL_ttf
// as it is. Any other line is cut into runs (text_runs.hpp): characters the
// font lacks are drawn with `fallback`'s fonts (the content's and the
// machine's), right-to-left runs are shaped right to left, every run with
// its script, and the runs stand in the order of the bidirectional
// algorithm, baselines aligned, in an image of the font's height. Without a
// fallback (no Platform) only the direction and the order change.
SurfacePtr render_text(TTF_Font& font, std::string_view text, Color color,
                       ParagraphDirection direction = ParagraphDirection::from_text,
                       FontFallback* fallback = shared_font_fallback());

// Width and height of a line as render_text would draw it.
struct TextSize {
    int w = 0, h = 0;
};
TextSize measure_text(TTF_Font& font, std::string_view text,
                      ParagraphDirection direction = ParagraphDirection::from_text,
                      FontFallback* fallback = shared_font_fallback());

}  // namespace pelmarino
