#include "platform/text.hpp"

#include "core/error.hpp"
#include "core/utf8_path.hpp"
#include "platform/text_runs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include <fstream>
#include <iterator>
#include <string>

namespace pelmarino {

int default_font_points(int asked_size) {
    return asked_size * 11 / 16;
}

FontFileBytes read_font_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Error(path_text(path) + ": cannot open font: " +
                    (std::filesystem::exists(path) ? "cannot read the file" : "file not found"));
    }
    auto bytes = std::make_shared<std::vector<unsigned char>>(std::istreambuf_iterator<char>(in),
                                                              std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw Error(path_text(path) + ": cannot open font: cannot read the file");
    }
    return bytes;
}

FontPtr open_font(const FontFileBytes& bytes, const std::filesystem::path& path, int points) {
    SDL_RWops* source = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
    if (source == nullptr) {
        throw Error(path_text(path) + ": cannot open font: " + SDL_GetError());
    }
    // The source is closed by SDL_ttf, with the font or when opening fails.
    TTF_Font* font = TTF_OpenFontRW(source, 1, points);
    if (font == nullptr) {
        throw Error(path_text(path) + ": cannot open font: " + TTF_GetError());
    }
    return FontPtr(font, FontDeleter{bytes});
}

FontPtr open_font(const std::filesystem::path& path, int points) {
    return open_font(read_font_file(path), path, points);
}

FontPtr open_default_font(int asked_size) {
    return open_font(kDefaultFontPath, default_font_points(asked_size));
}

namespace {

SurfacePtr render_plain(TTF_Font& font, std::string_view text, Color color);

// The box of a line in one font, at `scale`.
TextSize font_box(TTF_Font& font, double scale = 1.0);

int scaled(int size, double scale) {
    return scale == 1.0 ? size : static_cast<int>(std::lround(size * scale));
}

TextSize font_box(TTF_Font& font, double scale) {
    const int ascent = scaled(TTF_FontAscent(&font), scale);
    return {0, scaled(TTF_FontHeight(&font), scale), ascent};
}

TextSize measure_plain(TTF_Font& font, std::string_view text) {
    TextSize size = font_box(font);
    if (!text.empty()) {
        const std::string line(text);
        int h = 0;
        TTF_SizeUTF8(&font, line.c_str(), &size.w, &h);
    }
    return size;
}

SurfacePtr render_plain(TTF_Font& font, std::string_view text, Color color) {
    const std::string line(text);
    SDL_Surface* raw = text.empty() ? nullptr
                                    : TTF_RenderUTF8_Blended(&font, line.c_str(),
                                                             {color.r, color.g, color.b, 255});
    if (raw == nullptr) {
        // SDL_ttf makes no image of a line that takes no room; it draws as nothing.
        if (measure_plain(font, text).w == 0) {
            return make_surface(0, TTF_FontHeight(&font));
        }
        throw_sdl_error("TTF_RenderUTF8_Blended");
    }
    SurfacePtr rendered(raw);
    return convert(*rendered, Alpha::per_pixel);
}

// The first row in which two images of the same width, top rows aligned,
// differ in opacity.
std::optional<int> first_differing_row(const SDL_Surface& a, const SDL_Surface& b) {
    if (a.w != b.w) {
        return std::nullopt;
    }
    for (int y = 0; y < std::min(a.h, b.h); ++y) {
        for (int x = 0; x < a.w; ++x) {
            if (read_pixel(a, x, y).a != read_pixel(b, x, y).a) {
                return y;
            }
        }
    }
    return std::nullopt;
}

// A line drawn with the font's underline turned over (on when it is off,
// off when it is on).
SurfacePtr with_underline_turned(TTF_Font& font, const std::string& text) {
    const int style = TTF_GetFontStyle(&font);
    TTF_SetFontStyle(&font, style ^ TTF_STYLE_UNDERLINE);
    SDL_Surface* raw = TTF_RenderUTF8_Blended(&font, text.c_str(), {0, 0, 0, 255});
    TTF_SetFontStyle(&font, style);
    return SurfacePtr(raw);
}

// How many rows SDL_ttf put above the font's ascent in `image`, the line
// `text` drawn in `font`. SDL_ttf makes the image taller than the font when
// ink reaches past its ascent or descent, and then says nothing of where the
// baseline went; the underline, drawn at a fixed depth below the baseline,
// shows it: its row in this image against its row in a line that does not
// overflow.
int rows_above_ascent(TTF_Font& font, const std::string& text, const SDL_Surface& image) {
    if (image.h <= TTF_FontHeight(&font)) {
        return 0;  // nothing overflows, or nothing overflows upwards
    }
    const SurfacePtr turned = with_underline_turned(font, text);
    const SurfacePtr blank(TTF_RenderUTF8_Blended(&font, " ", {0, 0, 0, 255}));
    const SurfacePtr blank_turned = with_underline_turned(font, " ");
    if (!turned || !blank || !blank_turned) {
        return 0;
    }
    const SurfacePtr drawn = convert(image, Alpha::per_pixel);
    const auto row = first_differing_row(*drawn, *convert(*turned, Alpha::per_pixel));
    const auto blank_row = first_differing_row(*convert(*blank, Alpha::per_pixel),
                                               *convert(*blank_turned, Alpha::per_pixel));
    if (!row || !blank_row) {
        return 0;
    }
    return std::clamp(*row - *blank_row, 0, image.h - TTF_FontHeight(&font));
}

// A run laid out for drawing: its font, its UTF-8 text and its width.
struct PlannedRun {
    TTF_Font* font = nullptr;
    double scale = 1.0;
    std::string text;
    bool right_to_left = false;
    std::string script;
    int width = 0;
};

// A line that is not plain: its runs and its box.
struct PlannedLine {
    std::vector<PlannedRun> runs;
    TextSize size;
};

// Whether SDL_ttf draws the line right as it is: left to right, every
// character in the font (bytes that are no character draw the font's box,
// as characters that take no room draw nothing).
bool plain_line(TTF_Font& font, std::u32string_view chars, bool right_to_left) {
    if (right_to_left || needs_bidi(chars)) {
        return false;
    }
    return std::all_of(chars.begin(), chars.end(), [&](char32_t c) {
        return c < 0x20 || c == 0xFFFD || TTF_GlyphIsProvided32(&font, c) ||
               is_default_ignorable(c);
    });
}

// Whether a line is plain, found without decoding it when it is ASCII.
std::optional<std::u32string> needs_runs(TTF_Font& font, std::string_view text,
                                         ParagraphDirection direction, bool& right_to_left) {
    if (text.empty()) {
        return std::nullopt;
    }
    const bool ascii = std::all_of(text.begin(), text.end(),
                                   [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (ascii && direction != ParagraphDirection::right_to_left &&
        std::all_of(text.begin(), text.end(), [&](char c) {
            return static_cast<unsigned char>(c) < 0x20 || TTF_GlyphIsProvided32(&font, c);
        })) {
        return std::nullopt;
    }
    std::u32string chars = decode_utf8(text);
    right_to_left = direction == ParagraphDirection::right_to_left ||
                    (direction == ParagraphDirection::from_text &&
                     starts_right_to_left(std::u32string_view(chars)));
    if (plain_line(font, chars, right_to_left)) {
        return std::nullopt;
    }
    return chars;
}

// Shapes the run in its font with its direction and script. The text's own
// font is put back to SDL_ttf's defaults after, as plain lines expect it.
template <typename Use>
auto with_run_settings(TTF_Font& own, const PlannedRun& run, Use use) {
    TTF_SetFontDirection(run.font, run.right_to_left ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(run.font, run.script.c_str());
    auto result = use();
    if (run.font == &own) {
        TTF_SetFontDirection(run.font, TTF_DIRECTION_LTR);
        TTF_SetFontScriptName(run.font, "Zzzz");
    }
    return result;
}

// The runs of a line that is not plain, measured, with the fonts `fonts`
// chose (none: every character in the line's own font).
PlannedLine plan_runs(TTF_Font& own, std::u32string_view chars, bool right_to_left,
                      const FontChain::Choice& fonts) {
    PlannedLine line;
    line.size = font_box(own);
    int descent = line.size.h - line.size.ascent;
    for (const TextRun& run : visual_runs(chars, fonts.font_of, right_to_left)) {
        const FontChain::Pick& pick = fonts.fonts[static_cast<std::size_t>(run.font)];
        PlannedRun out{pick.font,         pick.scale, encode_utf8(run.text),
                       run.right_to_left, run.script, 0};
        out.width = with_run_settings(own, out, [&] {
            int w = 0, h = 0;
            TTF_SizeUTF8(out.font, out.text.c_str(), &w, &h);
            return scaled(w, out.scale);
        });
        const TextSize box = font_box(*out.font, out.scale);
        line.size.ascent = std::max(line.size.ascent, box.ascent);
        descent = std::max(descent, box.h - box.ascent);
        line.size.w += out.width;
        line.runs.push_back(std::move(out));
    }
    line.size.h = line.size.ascent + descent;
    return line;
}

// Lays `src` over `dst` at (x, y) where it is more opaque than what is there:
// runs that touch (an italic overhang) keep both their edges.
void merge_over(SDL_Surface& dst, const SDL_Surface& src, int x, int y) {
    const Uint32 alpha = dst.format->Amask;
    for (int row = std::max(0, -y); row < src.h && row + y < dst.h; ++row) {
        const auto* in = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src.pixels) +
                                                         row * src.pitch);
        auto* out =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst.pixels) + (row + y) * dst.pitch);
        for (int col = std::max(0, -x); col < src.w && col + x < dst.w; ++col) {
            if ((in[col] & alpha) > (out[col + x] & alpha)) {
                out[col + x] = in[col];
            }
        }
    }
}

TextLine render_runs(TTF_Font& own, const PlannedLine& line, Color color) {
    struct Drawn {
        SurfacePtr image;
        int baseline = 0;
    };
    std::vector<Drawn> drawn;
    int above = line.size.ascent;
    int below = line.size.h - line.size.ascent;
    for (const PlannedRun& run : line.runs) {
        Drawn& out = drawn.emplace_back();
        if (run.width <= 0) {
            continue;
        }
        with_run_settings(own, run, [&] {
            SurfacePtr image(TTF_RenderUTF8_Blended(run.font, run.text.c_str(),
                                                    {color.r, color.g, color.b, 255}));
            if (image) {
                out.baseline =
                    TTF_FontAscent(run.font) + rows_above_ascent(*run.font, run.text, *image);
                out.image = convert(*image, Alpha::per_pixel);
            }
            return 0;
        });
        if (!out.image) {
            continue;
        }
        if (run.scale != 1.0) {
            out.image = scale(*out.image, std::max(1, scaled(out.image->w, run.scale)),
                              std::max(1, scaled(out.image->h, run.scale)), Filter::smooth);
            out.baseline = scaled(out.baseline, run.scale);
        }
        above = std::max(above, out.baseline);
        below = std::max(below, out.image->h - out.baseline);
    }
    TextLine result{make_surface(line.size.w, above + below), above, line.size};
    if (line.size.w == 0) {
        return result;
    }
    int x = 0;
    for (std::size_t i = 0; i < line.runs.size(); ++i) {
        if (drawn[i].image) {
            merge_over(*result.image, *drawn[i].image, x, above - drawn[i].baseline);
        }
        x += line.runs[i].width;
    }
    return result;
}

// Lays out (and with `draw`, draws) a line that needs runs, holding the
// chain while its fonts are used.
template <typename Use>
auto with_runs(const TextFont& font, std::u32string_view chars, bool right_to_left, Use use) {
    if (font.chain == nullptr) {
        FontChain::Choice own_only{{{&font.font, 1.0}}, std::vector<int>(chars.size(), 0)};
        return use(plan_runs(font.font, chars, right_to_left, own_only));
    }
    return font.chain->hold([&](FontChain::Held& held) {
        return use(
            plan_runs(font.font, chars, right_to_left, held.choose(font.font, font.points, chars)));
    });
}

}  // namespace

TextLine render_line(const TextFont& font, std::string_view text, Color color,
                     ParagraphDirection direction) {
    bool right_to_left = false;
    const auto chars = needs_runs(font.font, text, direction, right_to_left);
    if (!chars) {
        TextLine line{render_plain(font.font, text, color), 0, font_box(font.font)};
        line.size.w = line.image->w;
        line.baseline = line.size.ascent;
        if (line.image->h > line.size.h) {
            line.baseline += rows_above_ascent(font.font, std::string(text), *line.image);
        }
        return line;
    }
    return with_runs(font, *chars, right_to_left,
                     [&](const PlannedLine& line) { return render_runs(font.font, line, color); });
}

SurfacePtr render_text(const TextFont& font, std::string_view text, Color color,
                       ParagraphDirection direction) {
    return render_line(font, text, color, direction).image;
}

TextSize measure_text(const TextFont& font, std::string_view text, ParagraphDirection direction) {
    bool right_to_left = false;
    const auto chars = needs_runs(font.font, text, direction, right_to_left);
    if (!chars) {
        return measure_plain(font.font, text);
    }
    return with_runs(font, *chars, right_to_left,
                     [](const PlannedLine& line) { return line.size; });
}

}  // namespace pelmarino
