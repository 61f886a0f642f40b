// Image operations every drawing module shares, so that they all load, scale,
// blend and draw primitives the same way. Surfaces are 32-bit ARGB in memory;
// "with alpha" surfaces blend when drawn, opaque ones are copied.
#pragma once

#include "platform/sdl_ptrs.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace pelmarino {

struct Color {
    std::uint8_t r = 0, g = 0, b = 0, a = 255;
    bool operator==(const Color&) const = default;
};

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};

enum class Alpha { opaque, per_pixel };
enum class Filter { plain, smooth };

// A new blank surface with per-pixel alpha, fully transparent.
SurfacePtr make_surface(int width, int height);
// A deep copy that keeps the blend settings.
SurfacePtr copy_surface(const SDL_Surface& src);

// Loads an image file and converts it to the display format, opaque or with
// per-pixel alpha. Throws Error "{path}: {cause}" when it cannot.
SurfacePtr load_image(const std::filesystem::path& path, Alpha alpha);
// Same conversion for a surface already in memory.
SurfacePtr convert(const SDL_Surface& src, Alpha alpha);

// A copy of the rectangle `r` of `src`; the rectangle must lie inside it.
SurfacePtr copy_rect(const SDL_Surface& src, const Rect& r);
// Scaled to width × height (each at least 0): plain takes the nearest pixel,
// smooth averages (area filter when shrinking, bilinear when enlarging).
SurfacePtr scale(const SDL_Surface& src, int width, int height, Filter filter);
// Turned 90 degrees counter-clockwise.
SurfacePtr rotate_ccw90(const SDL_Surface& src);

// Draws `src` with its top-left corner at (x, y): blended when it has per-pixel
// alpha or an overall opacity below 255, copied otherwise.
void blit(SDL_Surface& dst, const SDL_Surface& src, int x, int y);
// Overall opacity applied when `surface` is drawn (0 invisible, 255 as is).
void set_opacity(SDL_Surface& surface, std::uint8_t alpha);
// Multiplies every pixel's alpha by alpha/255.
void multiply_alpha(SDL_Surface& surface, std::uint8_t alpha);

// Writes the colour (alpha included) into the rectangle, clipped; no blending.
void fill_rect(SDL_Surface& dst, const Rect& r, Color c);
void fill(SDL_Surface& dst, Color c);
// Rounded rectangles: filled, or outlined `width` pixels wide inside the edge.
void fill_rounded_rect(SDL_Surface& dst, const Rect& r, Color c, int radius);
void outline_rounded_rect(SDL_Surface& dst, const Rect& r, Color c, int radius, int width);
// Square-cornered outline, `width` pixels wide inside the edge.
void outline_rect(SDL_Surface& dst, const Rect& r, Color c, int width);
// A filled circle whose pixels are written with the colour's alpha.
void fill_circle(SDL_Surface& dst, int cx, int cy, int radius, Color c);

// The pixel at (x, y) as r, g, b, a (a is 255 on opaque surfaces).
Color read_pixel(const SDL_Surface& surface, int x, int y);

}  // namespace pelmarino
