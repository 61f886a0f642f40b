#include "platform/text.hpp"

#include "platform/error.hpp"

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

SurfacePtr render_text(TTF_Font& font, std::string_view text, Color color) {
    const std::string line(text);
    SDL_Surface* raw = text.empty() ? nullptr
                                    : TTF_RenderUTF8_Blended(&font, line.c_str(),
                                                             {color.r, color.g, color.b, 255});
    if (raw == nullptr) {
        // SDL_ttf makes no image of a line that takes no room; it draws as nothing.
        if (measure_text(font, text).w == 0) {
            return make_surface(0, TTF_FontHeight(&font));
        }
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
