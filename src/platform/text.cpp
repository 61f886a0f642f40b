#include "platform/text.hpp"

#include "platform/error.hpp"

#include <string>

namespace pelmarino {

int default_font_points(int asked_size) {
    return asked_size * 11 / 16;
}

FontPtr open_font(const std::filesystem::path& path, int points) {
    TTF_Font* font = TTF_OpenFont(path.string().c_str(), points);
    if (font == nullptr) {
        std::string cause = TTF_GetError();
        if (!std::filesystem::exists(path)) {
            cause = "file not found";
        }
        throw Error(path.string() + ": cannot open font: " + cause);
    }
    return FontPtr(font);
}

FontPtr open_default_font(int asked_size) {
    return open_font(kDefaultFontPath, default_font_points(asked_size));
}

SurfacePtr render_text(TTF_Font& font, std::string_view text, Color color) {
    if (text.empty()) {
        return make_surface(0, TTF_FontHeight(&font));
    }
    const std::string line(text);
    SDL_Surface* raw =
        TTF_RenderUTF8_Blended(&font, line.c_str(), {color.r, color.g, color.b, 255});
    if (raw == nullptr) {
        throw_sdl_error("TTF_RenderUTF8_Blended");
    }
    SurfacePtr rendered(raw);
    return convert(*rendered, Alpha::per_pixel);
}

TextSize measure_text(TTF_Font& font, std::string_view text) {
    TextSize size{0, TTF_FontHeight(&font)};
    if (!text.empty()) {
        const std::string line(text);
        TTF_SizeUTF8(&font, line.c_str(), &size.w, &size.h);
    }
    return size;
}

}  // namespace pelmarino
