// Image operations every drawing module shares, so that they all load, scale,
// blend and draw primitives the same way. Surfaces are 32-bit ARGB in memory;
// "with alpha" surfaces blend when drawn, opaque ones are copied.
#pragma once

#include "platform/sdl_ptrs.hpp"

#include <cstddef>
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

// The largest image the game makes or loads: at most kMaxImageSide pixels on a
// side and kMaxImagePixels in all. The total is four times the largest atlas
// the game draws (4096 x 4096) and still takes 256 MiB, decoded, which an
// image of 16384 x 4096 or 8192 x 8192 just fits; anything larger is a
// damaged or mistaken file rather than art.
inline constexpr std::int64_t kMaxImageSide = 16384;
inline constexpr std::int64_t kMaxImagePixels = kMaxImageSide * 4096;
// Whether a width x height image (each at least 0) is within those limits.
bool image_size_allowed(std::int64_t width, std::int64_t height);
// Throws Error "image of {width}x{height} pixels is too large (...)" unless it is.
void check_image_size(std::int64_t width, std::int64_t height);

// Every surface below is made through that check, so a size read from a file
// or computed from one is refused before any pixels are allocated.

// A new blank surface with per-pixel alpha, fully transparent.
SurfacePtr make_surface(int width, int height);
// A deep copy that keeps the blend settings.
SurfacePtr copy_surface(const SDL_Surface& src);

// Loads a PNG file and converts it to the display format, opaque or with
// per-pixel alpha. The pixels are those SDL_image gives for the same file:
// 16-bit samples keep their high byte, palettes and grey are expanded, tRNS
// becomes alpha, and no gamma or colour profile is applied. The file is opened
// once. Throws Error "{path}: {cause}" when it cannot be loaded, is not a PNG
// image, or declares a size past the limits above (checked before its pixels
// are allocated).
SurfacePtr load_image(const std::filesystem::path& path, Alpha alpha);

// Where the PNG decoder takes its working memory from; a null `allocate`
// result is a failed allocation. Tests hand in one that runs out midway.
struct DecoderMemory {
    void* (*allocate)(void* context, std::size_t size) = nullptr;
    void (*release)(void* context, void* block) = nullptr;
    void* context = nullptr;
};
// load_image with the decoder's working memory taken from `memory`.
SurfacePtr load_image(const std::filesystem::path& path, Alpha alpha, const DecoderMemory& memory);
// Same conversion for a surface already in memory.
SurfacePtr convert(const SDL_Surface& src, Alpha alpha);

// A copy of the rectangle `r` of `src`; the rectangle must lie inside it.
SurfacePtr copy_rect(const SDL_Surface& src, const Rect& r);
// Scaled to width × height (each at least 0): plain takes the nearest pixel,
// smooth averages (area filter when shrinking, bilinear when enlarging).
SurfacePtr scale(const SDL_Surface& src, int width, int height, Filter filter);
// The rectangle `r` of `src` (which must lie inside it) scaled so: the same
// pixels as scale(*copy_rect(src, r), ...), without the copy.
SurfacePtr scale_rect(const SDL_Surface& src, const Rect& r, int width, int height, Filter filter);
// Turned 90 degrees counter-clockwise.
SurfacePtr rotate_ccw90(const SDL_Surface& src);

// Draws `src` with its top-left corner at (x, y): blended when it has per-pixel
// alpha or an overall opacity below 255, copied otherwise. Meant for an opaque
// destination such as the screen: the destination's alpha is not a coverage,
// its colour counts as if it were all there.
void blit(SDL_Surface& dst, const SDL_Surface& src, int x, int y);
// Draws `src` over `dst` with the Porter-Duff "over" operator on straight
// (not premultiplied) alpha, for layers composed on a canvas that may be
// transparent: where the canvas is clear the layer lands as it is, and the
// result looks as the two layers would one above the other. The source's
// overall opacity counts; both must be surfaces of this module's format.
void blit_over(SDL_Surface& dst, const SDL_Surface& src, int x, int y);
// Overall opacity applied when `surface` is drawn (0 invisible, 255 as is).
void set_opacity(SDL_Surface& surface, std::uint8_t alpha);
// Multiplies every pixel's alpha by alpha/255.
void multiply_alpha(SDL_Surface& surface, std::uint8_t alpha);
// Halves every pixel's red, green and blue (rounding down), keeping its alpha:
// a picture set back under a menu. The surface must be of this module's format.
void darken_by_half(SDL_Surface& surface);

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
