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

// What a line is drawn with: its own font, the size in points that font was
// opened at (the em size the chain's fonts are drawn at, as a browser draws
// fallback fonts), and the chain that draws what the font lacks. Without a
// chain only the direction and the order change.
struct TextFont {
    TTF_Font& font;
    int points = 0;
    FontChain* chain = nullptr;
};

// A line's box: its width, and its height as the fonts it is drawn in ask
// for, `ascent` of it above the baseline. A line in its own font alone is as
// high as that font; one with taller fallback fonts grows to hold them.
struct TextSize {
    int w = 0, h = 0;
    int ascent = 0;
};

// A line drawn, anti-aliased, in the colour, on a transparent background,
// and where its baseline lies in the image. Ink past the box (marks stacked
// above or below) is in the image too, never cut: the image is then taller
// than the box and its baseline lower than the box's ascent.
struct TextLine {
    SurfacePtr image;
    int baseline = 0;  // rows of the image above the baseline
    TextSize size;
};

// A text without width (empty, or only characters that take no room, such
// as a byte-order mark or zero-width spaces) gives an image of width 0 and
// the font's height.
//
// A line the font draws whole and that reads left to right goes to SDL_ttf
// as it is. Any other line is cut into runs (text_runs.hpp): what the font
// lacks is drawn with the chain's fonts, right-to-left runs are shaped right
// to left, every run with its script, and the runs stand in the order of the
// bidirectional algorithm, baselines aligned.
TextLine render_line(const TextFont& font, std::string_view text, Color color,
                     ParagraphDirection direction = ParagraphDirection::from_text);
// The image of render_line, its top at the top of the box (or of ink above it).
SurfacePtr render_text(const TextFont& font, std::string_view text, Color color,
                       ParagraphDirection direction = ParagraphDirection::from_text);

// The box of a line as render_line would draw it.
TextSize measure_text(const TextFont& font, std::string_view text,
                      ParagraphDirection direction = ParagraphDirection::from_text);

}  // namespace pelmarino
