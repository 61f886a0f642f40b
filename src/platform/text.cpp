#include "platform/text.hpp"

#include "core/error.hpp"
#include "platform/text_runs.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <optional>
#include <unordered_map>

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
        throw Error(path.string() + ": cannot open font: " +
                    (std::filesystem::exists(path) ? "cannot read the file" : "file not found"));
    }
    auto bytes = std::make_shared<std::vector<unsigned char>>(std::istreambuf_iterator<char>(in),
                                                              std::istreambuf_iterator<char>());
    if (in.bad()) {
        throw Error(path.string() + ": cannot open font: cannot read the file");
    }
    return bytes;
}

FontPtr open_font(const FontFileBytes& bytes, const std::filesystem::path& path, int points) {
    SDL_RWops* source = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
    if (source == nullptr) {
        throw Error(path.string() + ": cannot open font: " + SDL_GetError());
    }
    // The source is closed by SDL_ttf, with the font or when opening fails.
    TTF_Font* font = TTF_OpenFontRW(source, 1, points);
    if (font == nullptr) {
        throw Error(path.string() + ": cannot open font: " + TTF_GetError());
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

TextSize measure_plain(TTF_Font& font, std::string_view text) {
    TextSize size{0, TTF_FontHeight(&font)};
    if (!text.empty()) {
        const std::string line(text);
        TTF_SizeUTF8(&font, line.c_str(), &size.w, &size.h);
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

// A run laid out for drawing: its font, its UTF-8 text and its width.
struct PlannedRun {
    TTF_Font* font = nullptr;
    double scale = 1.0;
    std::string text;
    bool right_to_left = false;
    std::string script;
    int width = 0;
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

// Shapes the run in its font with its direction and script. The text's own
// font is put back to SDL_ttf's defaults after, as plain lines expect it.
template <typename Use>
auto with_run_settings(TTF_Font& primary, const PlannedRun& run, Use use) {
    TTF_SetFontDirection(run.font, run.right_to_left ? TTF_DIRECTION_RTL : TTF_DIRECTION_LTR);
    TTF_SetFontScriptName(run.font, run.script.c_str());
    auto result = use();
    if (run.font == &primary) {
        TTF_SetFontDirection(run.font, TTF_DIRECTION_LTR);
        TTF_SetFontScriptName(run.font, "Zzzz");
    }
    return result;
}

int scaled(int size, double scale) {
    return scale == 1.0 ? size : static_cast<int>(std::lround(size * scale));
}

// The runs of a line that is not plain, measured; none for a plain line.
std::optional<std::vector<PlannedRun>> plan_runs(TTF_Font& font, std::string_view text,
                                                 ParagraphDirection direction,
                                                 FontFallback* fallback) {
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
    const std::u32string chars = decode_utf8(text);
    const bool right_to_left = direction == ParagraphDirection::right_to_left ||
                               (direction == ParagraphDirection::from_text &&
                                starts_right_to_left(std::u32string_view(chars)));
    if (plain_line(font, chars, right_to_left)) {
        return std::nullopt;
    }

    std::optional<std::lock_guard<std::mutex>> lock;
    if (fallback != nullptr) {
        lock.emplace(fallback->mutex());
    }
    std::vector<FontFallback::Pick> fonts{{&font, 1.0}};
    std::vector<int> font_of(chars.size(), 0);
    const std::string han = han_language(chars);
    std::unordered_map<std::uint64_t, int> picked;  // by character and emoji wish
    for (std::size_t i = 0; i < chars.size(); ++i) {
        const char32_t c = chars[i];
        if (i > 0 &&
            (c < 0x20 || is_default_ignorable(c) ||
             (continues_cluster(c) && TTF_GlyphIsProvided32(fonts[font_of[i - 1]].font, c)))) {
            font_of[i] = font_of[i - 1];  // stays in its cluster's font
            continue;
        }
        if (fallback == nullptr || c < 0x20 || c == 0xFFFD) {
            continue;
        }
        const bool emoji = wants_emoji(chars, i);
        if (!emoji && TTF_GlyphIsProvided32(&font, c)) {
            continue;
        }
        const std::uint64_t key = (static_cast<std::uint64_t>(c) << 1) | (emoji ? 1 : 0);
        if (auto seen = picked.find(key); seen != picked.end()) {
            font_of[i] = seen->second;
            continue;
        }
        const FontFallback::Pick pick = fallback->pick(font, c, font_language(c, han), emoji);
        auto known = std::find(fonts.begin(), fonts.end(), pick);
        if (known == fonts.end()) {
            known = fonts.insert(fonts.end(), pick);
        }
        font_of[i] = static_cast<int>(known - fonts.begin());
        picked.emplace(key, font_of[i]);
    }

    std::vector<PlannedRun> planned;
    for (const TextRun& run : visual_runs(chars, font_of, right_to_left)) {
        const FontFallback::Pick& pick = fonts[static_cast<std::size_t>(run.font)];
        PlannedRun out{pick.font,         pick.scale, encode_utf8(run.text),
                       run.right_to_left, run.script, 0};
        out.width = with_run_settings(font, out, [&] {
            int w = 0, h = 0;
            TTF_SizeUTF8(out.font, out.text.c_str(), &w, &h);
            return scaled(w, out.scale);
        });
        planned.push_back(std::move(out));
    }
    return planned;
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

}  // namespace

SurfacePtr render_text(TTF_Font& font, std::string_view text, Color color,
                       ParagraphDirection direction, FontFallback* fallback) {
    auto runs = plan_runs(font, text, direction, fallback);
    if (!runs) {
        return render_plain(font, text, color);
    }
    int width = 0;
    for (const PlannedRun& run : *runs) {
        width += run.width;
    }
    SurfacePtr line = make_surface(width, TTF_FontHeight(&font));
    if (width == 0) {
        return line;
    }
    std::optional<std::lock_guard<std::mutex>> lock;
    if (fallback != nullptr) {
        lock.emplace(fallback->mutex());
    }
    const int ascent = TTF_FontAscent(&font);
    int x = 0;
    for (const PlannedRun& run : *runs) {
        if (run.width > 0) {
            SurfacePtr image = with_run_settings(font, run, [&] {
                return SurfacePtr(TTF_RenderUTF8_Blended(run.font, run.text.c_str(),
                                                         {color.r, color.g, color.b, 255}));
            });
            if (image) {
                image = convert(*image, Alpha::per_pixel);
                if (run.scale != 1.0) {
                    image = scale(*image, std::max(1, scaled(image->w, run.scale)),
                                  std::max(1, scaled(image->h, run.scale)), Filter::smooth);
                }
                const int top = ascent - scaled(TTF_FontAscent(run.font), run.scale);
                merge_over(*line, *image, x, top);
            }
        }
        x += run.width;
    }
    return line;
}

TextSize measure_text(TTF_Font& font, std::string_view text, ParagraphDirection direction,
                      FontFallback* fallback) {
    auto runs = plan_runs(font, text, direction, fallback);
    if (!runs) {
        return measure_plain(font, text);
    }
    TextSize size{0, TTF_FontHeight(&font)};
    for (const PlannedRun& run : *runs) {
        size.w += run.width;
    }
    return size;
}

}  // namespace pelmarino
