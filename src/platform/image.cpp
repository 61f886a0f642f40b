#include "platform/image.hpp"

#include "platform/error.hpp"

#include <SDL_image.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>

namespace pelmarino {

namespace {

constexpr Uint32 kFormat = SDL_PIXELFORMAT_ARGB8888;

// Byte order of ARGB8888 in memory on a little-endian machine.
struct Pixel {
    std::uint8_t b, g, r, a;
};
static_assert(SDL_BYTEORDER == SDL_LIL_ENDIAN, "pixel layout assumes a little-endian machine");

Pixel* row(SDL_Surface& s, int y) {
    return reinterpret_cast<Pixel*>(static_cast<std::uint8_t*>(s.pixels) +
                                    static_cast<std::ptrdiff_t>(y) * s.pitch);
}
const Pixel* row(const SDL_Surface& s, int y) {
    return reinterpret_cast<const Pixel*>(static_cast<const std::uint8_t*>(s.pixels) +
                                          static_cast<std::ptrdiff_t>(y) * s.pitch);
}

SurfacePtr new_surface(int width, int height) {
    return checked<SurfacePtr>(
        SDL_CreateRGBSurfaceWithFormat(0, std::max(width, 0), std::max(height, 0), 32, kFormat),
        "SDL_CreateRGBSurfaceWithFormat");
}

bool has_alpha(const SDL_Surface& s) {
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(const_cast<SDL_Surface*>(&s), &mode);
    return mode == SDL_BLENDMODE_BLEND;
}

void copy_settings(const SDL_Surface& from, SDL_Surface& to) {
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    Uint8 alpha = 255;
    SDL_GetSurfaceBlendMode(const_cast<SDL_Surface*>(&from), &mode);
    SDL_GetSurfaceAlphaMod(const_cast<SDL_Surface*>(&from), &alpha);
    SDL_SetSurfaceBlendMode(&to, mode);
    SDL_SetSurfaceAlphaMod(&to, alpha);
}

cv::Mat as_mat(const SDL_Surface& s) {
    return cv::Mat(s.h, s.w, CV_8UC4, s.pixels, static_cast<std::size_t>(s.pitch));
}

// Whether pixel (px, py) of the w×h rectangle at the origin lies inside its
// rounded outline; pixel centres are tested against the corner circles.
bool inside_rounded(int px, int py, int w, int h, int radius) {
    if (px < 0 || py < 0 || px >= w || py >= h) {
        return false;
    }
    if (radius <= 0) {
        return true;
    }
    const double cx = px < radius ? radius : (px >= w - radius ? w - radius : -1);
    const double cy = py < radius ? radius : (py >= h - radius ? h - radius : -1);
    if (cx < 0 || cy < 0) {
        return true;
    }
    const double dx = px + 0.5 - cx;
    const double dy = py + 0.5 - cy;
    return dx * dx + dy * dy <= static_cast<double>(radius) * radius;
}

template <typename Inside>
void paint(SDL_Surface& dst, const Rect& r, Color c, Inside inside) {
    const int x0 = std::max(r.x, 0);
    const int y0 = std::max(r.y, 0);
    const int x1 = std::min(r.x + r.w, dst.w);
    const int y1 = std::min(r.y + r.h, dst.h);
    const Pixel p{c.b, c.g, c.r, c.a};
    for (int y = y0; y < y1; ++y) {
        Pixel* line = row(dst, y);
        for (int x = x0; x < x1; ++x) {
            if (inside(x - r.x, y - r.y)) {
                line[x] = p;
            }
        }
    }
}

}  // namespace

SurfacePtr make_surface(int width, int height) {
    auto s = new_surface(width, height);
    SDL_FillRect(s.get(), nullptr, 0);
    SDL_SetSurfaceBlendMode(s.get(), SDL_BLENDMODE_BLEND);
    return s;
}

SurfacePtr copy_surface(const SDL_Surface& src) {
    auto out = checked<SurfacePtr>(
        SDL_ConvertSurfaceFormat(const_cast<SDL_Surface*>(&src), kFormat, 0), "SDL_ConvertSurface");
    copy_settings(src, *out);
    return out;
}

SurfacePtr convert(const SDL_Surface& src, Alpha alpha) {
    auto out = checked<SurfacePtr>(
        SDL_ConvertSurfaceFormat(const_cast<SDL_Surface*>(&src), kFormat, 0), "SDL_ConvertSurface");
    if (alpha == Alpha::opaque) {
        for (int y = 0; y < out->h; ++y) {
            Pixel* line = row(*out, y);
            for (int x = 0; x < out->w; ++x) {
                line[x].a = 255;
            }
        }
        SDL_SetSurfaceBlendMode(out.get(), SDL_BLENDMODE_NONE);
    } else {
        SDL_SetSurfaceBlendMode(out.get(), SDL_BLENDMODE_BLEND);
    }
    return out;
}

namespace {

// PNG files are decoded with libpng's simplified reader, which reports a
// damaged file through its result instead of printing to standard error.
SurfacePtr decode_png(const std::filesystem::path& path) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (png_image_begin_read_from_file(&image, path.string().c_str()) == 0) {
        throw Error(path.string() + ": cannot load image: " + image.message);
    }
    image.format = PNG_FORMAT_BGRA;  // ARGB8888 in memory
    auto out = new_surface(static_cast<int>(image.width), static_cast<int>(image.height));
    if (png_image_finish_read(&image, nullptr, out->pixels, out->pitch, nullptr) == 0) {
        const std::string cause = image.message;
        png_image_free(&image);
        throw Error(path.string() + ": cannot load image: " + cause);
    }
    return out;
}

bool has_png_signature(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.string().c_str(), "rb");
    if (f == nullptr) {
        return false;
    }
    unsigned char head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, f);
    std::fclose(f);
    return got == sizeof head && png_sig_cmp(head, 0, sizeof head) == 0;
}

}  // namespace

SurfacePtr load_image(const std::filesystem::path& path, Alpha alpha) {
    if (has_png_signature(path)) {
        auto decoded = decode_png(path);
        SDL_SetSurfaceBlendMode(decoded.get(), SDL_BLENDMODE_BLEND);
        return convert(*decoded, alpha);
    }
    SurfacePtr raw(IMG_Load(path.string().c_str()));
    if (!raw) {
        std::string cause = IMG_GetError();
        if (!std::filesystem::exists(path)) {
            cause = "file not found";
        }
        throw Error(path.string() + ": cannot load image: " + cause);
    }
    return convert(*raw, alpha);
}

SurfacePtr copy_rect(const SDL_Surface& src, const Rect& r) {
    if (r.x < 0 || r.y < 0 || r.w < 0 || r.h < 0 || r.x + r.w > src.w || r.y + r.h > src.h) {
        throw Error("rectangle outside the image");
    }
    auto out = new_surface(r.w, r.h);
    for (int y = 0; y < r.h; ++y) {
        std::copy_n(row(src, r.y + y) + r.x, r.w, row(*out, y));
    }
    copy_settings(src, *out);
    return out;
}

SurfacePtr scale(const SDL_Surface& src, int width, int height, Filter filter) {
    auto out = new_surface(width, height);
    copy_settings(src, *out);
    if (out->w == 0 || out->h == 0 || src.w == 0 || src.h == 0) {
        SDL_FillRect(out.get(), nullptr, 0);
        return out;
    }
    int interpolation = cv::INTER_NEAREST;
    if (filter == Filter::smooth) {
        interpolation = (width < src.w || height < src.h) ? cv::INTER_AREA : cv::INTER_LINEAR;
    }
    cv::Mat dst = as_mat(*out);
    cv::resize(as_mat(src), dst, dst.size(), 0, 0, interpolation);
    return out;
}

SurfacePtr rotate_ccw90(const SDL_Surface& src) {
    auto out = new_surface(src.h, src.w);
    copy_settings(src, *out);
    if (src.w > 0 && src.h > 0) {
        cv::Mat dst = as_mat(*out);
        cv::rotate(as_mat(src), dst, cv::ROTATE_90_COUNTERCLOCKWISE);
    }
    return out;
}

namespace {

// Exact for 0 <= v <= 255 * 255, and cheap enough to vectorise.
inline std::uint32_t div255(std::uint32_t v) {
    return (v + 1 + (v >> 8)) >> 8;
}

// One row of a faded blit, ARGB8888 onto ARGB8888, with the arithmetic of
// SDL's generic blitter. Built for AVX2 as well, where the wider integer
// multiplies make the loop several times faster; the machine picks at load.
__attribute__((target_clones("avx2", "default"))) void fade_row(
    const std::uint32_t* __restrict from, std::uint32_t* __restrict to, int count,
    std::uint32_t modulate) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t s = from[i];
        const std::uint32_t d = to[i];
        // With an opacity below 255 the alpha is too, so SDL always
        // premultiplies the colour.
        const std::uint32_t a = div255((s >> 24) * modulate);
        const std::uint32_t keep = 255 - a;
        const std::uint32_t r = div255(((s >> 16) & 0xFF) * a) + div255(((d >> 16) & 0xFF) * keep);
        const std::uint32_t g = div255(((s >> 8) & 0xFF) * a) + div255(((d >> 8) & 0xFF) * keep);
        const std::uint32_t b = div255((s & 0xFF) * a) + div255((d & 0xFF) * keep);
        const std::uint32_t alpha = a + div255((d >> 24) * keep);
        to[i] = (alpha << 24) | (r << 16) | (g << 8) | b;
    }
}

// One row of a plain alpha blit, ARGB8888 onto ARGB8888, with the arithmetic
// of SDL's blitter for that case: transparent pixels leave the screen alone,
// opaque ones replace it, the rest mix each channel as (s*a >> 8) +
// (d*(255-a) >> 8), the alpha channel as (a*255 >> 8) + (da*(255-a) >> 8).
// SDL does this one pixel at a time; written without branches it vectorises.
__attribute__((target_clones("avx2", "default"))) void blend_row(
    const std::uint32_t* __restrict from, std::uint32_t* __restrict to, int count) {
    for (int i = 0; i < count; ++i) {
        const std::uint32_t s = from[i];
        const std::uint32_t d = to[i];
        const std::uint32_t a = s >> 24;
        const std::uint32_t keep = 255 - a;
        const std::uint32_t r =
            ((((s >> 16) & 0xFF) * a) >> 8) + ((((d >> 16) & 0xFF) * keep) >> 8);
        const std::uint32_t g = ((((s >> 8) & 0xFF) * a) >> 8) + ((((d >> 8) & 0xFF) * keep) >> 8);
        const std::uint32_t b = (((s & 0xFF) * a) >> 8) + (((d & 0xFF) * keep) >> 8);
        const std::uint32_t alpha = ((a * 255) >> 8) + (((d >> 24) * keep) >> 8);
        const std::uint32_t mixed = (alpha << 24) | (r << 16) | (g << 8) | b;
        to[i] = a == 0 ? d : (a == 255 ? s : mixed);
    }
}

// The two cases this code draws itself: an image with an alpha channel drawn
// with an overall opacity (a crossfade, a fading sprite), which SDL blends in a
// generic per-pixel routine, or drawn plainly with its alpha (opacity 255),
// which SDL blends one pixel at a time. The same arithmetic, pixel for pixel,
// in loops the compiler vectorises. The image's opacity when the blit is one of
// them; none for every other blit, for SDL to do.
std::optional<Uint8> fast_blit_opacity(const SDL_Surface& dst, const SDL_Surface& src) {
    auto& source = const_cast<SDL_Surface&>(src);
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    Uint8 opacity = 255;
    Uint8 r = 255, g = 255, b = 255;
    SDL_GetSurfaceBlendMode(&source, &mode);
    SDL_GetSurfaceAlphaMod(&source, &opacity);
    SDL_GetSurfaceColorMod(&source, &r, &g, &b);
    if (src.format->format != kFormat || dst.format->format != kFormat ||
        mode != SDL_BLENDMODE_BLEND || r != 255 || g != 255 || b != 255 ||
        SDL_HasColorKey(&source) || (src.flags & SDL_RLEACCEL) != 0 || SDL_MUSTLOCK(&dst)) {
        return std::nullopt;
    }
    return opacity;
}

bool fast_blit(SDL_Surface& dst, const SDL_Surface& src, int x, int y) {
    const std::optional<Uint8> opacity = fast_blit_opacity(dst, src);
    if (!opacity) {
        return false;
    }
    const SDL_Rect& clip = dst.clip_rect;
    const int x0 = std::max(x, clip.x);
    const int y0 = std::max(y, clip.y);
    const int x1 = std::min(x + src.w, clip.x + clip.w);
    const int y1 = std::min(y + src.h, clip.y + clip.h);
    for (int dy = y0; dy < y1; ++dy) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(row(src, dy - y)) + (x0 - x);
        auto* to = reinterpret_cast<std::uint32_t*>(row(dst, dy)) + x0;
        if (*opacity < 255) {
            fade_row(from, to, x1 - x0, *opacity);
        } else {
            blend_row(from, to, x1 - x0);
        }
    }
    return true;
}

}  // namespace

void blit(SDL_Surface& dst, const SDL_Surface& src, int x, int y) {
    if (fast_blit(dst, src, x, y)) {
        return;
    }
    SDL_Rect at{x, y, src.w, src.h};
    if (SDL_BlitSurface(const_cast<SDL_Surface*>(&src), nullptr, &dst, &at) != 0) {
        throw_sdl_error("SDL_BlitSurface");
    }
}

void set_opacity(SDL_Surface& surface, std::uint8_t alpha) {
    SDL_SetSurfaceAlphaMod(&surface, alpha);
    if (alpha < 255 && !has_alpha(surface)) {
        // An opaque image faded as a whole still has to blend.
        SDL_SetSurfaceBlendMode(&surface, SDL_BLENDMODE_BLEND);
    }
}

void multiply_alpha(SDL_Surface& surface, std::uint8_t alpha) {
    for (int y = 0; y < surface.h; ++y) {
        Pixel* line = row(surface, y);
        for (int x = 0; x < surface.w; ++x) {
            // Rounds as an integer multiply-and-shift blend does: (a*m + 255) >> 8.
            line[x].a = static_cast<std::uint8_t>((line[x].a * alpha + 255) >> 8);
        }
    }
}

void fill_rect(SDL_Surface& dst, const Rect& r, Color c) {
    paint(dst, r, c, [](int, int) { return true; });
}

void fill(SDL_Surface& dst, Color c) {
    fill_rect(dst, {0, 0, dst.w, dst.h}, c);
}

void fill_rounded_rect(SDL_Surface& dst, const Rect& r, Color c, int radius) {
    const int rad = std::clamp(radius, 0, std::min(r.w, r.h) / 2);
    paint(dst, r, c, [&](int px, int py) { return inside_rounded(px, py, r.w, r.h, rad); });
}

void outline_rounded_rect(SDL_Surface& dst, const Rect& r, Color c, int radius, int width) {
    const int rad = std::clamp(radius, 0, std::min(r.w, r.h) / 2);
    const int inner_rad = std::max(rad - width, 0);
    paint(dst, r, c, [&](int px, int py) {
        return inside_rounded(px, py, r.w, r.h, rad) &&
               !inside_rounded(px - width, py - width, r.w - 2 * width, r.h - 2 * width, inner_rad);
    });
}

void outline_rect(SDL_Surface& dst, const Rect& r, Color c, int width) {
    outline_rounded_rect(dst, r, c, 0, width);
}

void fill_circle(SDL_Surface& dst, int cx, int cy, int radius, Color c) {
    const Rect box{cx - radius, cy - radius, 2 * radius + 1, 2 * radius + 1};
    paint(dst, box, c, [&](int px, int py) {
        const int dx = px - radius;
        const int dy = py - radius;
        return dx * dx + dy * dy <= radius * radius;
    });
}

Color read_pixel(const SDL_Surface& surface, int x, int y) {
    if (x < 0 || y < 0 || x >= surface.w || y >= surface.h || surface.format->format != kFormat) {
        throw Error("read_pixel: outside the surface or not a game surface");
    }
    const Pixel p = row(surface, y)[x];
    return {p.r, p.g, p.b, p.a};
}

}  // namespace pelmarino
