#include "platform/image.hpp"

#include <SDL_image.h>
#ifndef _WIN32
#include <sys/mman.h>
#endif

#include "core/error.hpp"
#include "core/utf8_path.hpp"

#include <png.h>

#include <algorithm>
#include <cerrno>
#include <csetjmp>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <optional>
#include <utility>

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

std::string size_refusal(std::int64_t width, std::int64_t height) {
    return "image of " + std::to_string(width) + "x" + std::to_string(height) +
           " pixels is too large (at most " + std::to_string(kMaxImageSide) + " on a side and " +
           std::to_string(kMaxImagePixels) + " pixels in all)";
}

// Pixels of surfaces of this size and above are asked to sit on huge pages.
constexpr std::size_t kHugePage = std::size_t{2} << 20;

// Memory for a surface's pixels, freed with SDL_free, which is the C
// library's free unless the program replaces SDL's allocator (this one does
// not).
//
// Big images are the stage's dearest start-up cost, and most of it is the
// first touch of their fresh memory, one page fault every 4 KiB (on a virtual
// machine each fault costs several microseconds: a 3600x2800 atlas took about
// 10,000 of them). On Linux their pixels are aligned to 2 MiB and the kernel is
// asked for transparent huge pages there, 512 times fewer faults. Windows' free
// takes no aligned memory back: plain memory there.
#ifdef _WIN32
void* allocate_pixels(std::size_t bytes) {
    return SDL_malloc(std::max<std::size_t>(bytes, 1));
}
#else
void* allocate_pixels(std::size_t bytes) {
    if (bytes >= kHugePage) {
        const std::size_t whole = (bytes + kHugePage - 1) / kHugePage * kHugePage;
        void* pixels = std::aligned_alloc(kHugePage, whole);
#ifdef MADV_HUGEPAGE
        if (pixels != nullptr) {
            madvise(pixels, whole, MADV_HUGEPAGE);  // advice only: its failure changes nothing
        }
#endif
        return pixels;
    }
    return SDL_malloc(std::max<std::size_t>(bytes, 1));
}
#endif

// A surface of this module's format, its pixels left unset, or null when out
// of memory. The size must have been checked.
SDL_Surface* create_surface(int width, int height) {
    const int pitch = width * 4;  // at most 16384 a side, checked before
    const std::size_t bytes = std::size_t(pitch) * std::size_t(height);
    void* pixels = allocate_pixels(bytes);
    if (pixels == nullptr) {
        return nullptr;
    }
    SDL_Surface* surface =
        SDL_CreateRGBSurfaceWithFormatFrom(pixels, width, height, 32, pitch, kFormat);
    if (surface == nullptr) {
        SDL_free(pixels);
        return nullptr;
    }
    // No longer the caller's pixels: SDL frees them with the surface.
    surface->flags &= ~SDL_PREALLOC;
    return surface;
}

// A size below 0 counts as 0. Its pixels are unset: each caller writes them all.
SurfacePtr new_surface(int width, int height) {
    width = std::max(width, 0);
    height = std::max(height, 0);
    check_image_size(width, height);
    SurfacePtr surface(create_surface(width, height));
    if (!surface) {
        throw Error("cannot make a " + std::to_string(width) + "x" + std::to_string(height) +
                    " image: out of memory");
    }
    return surface;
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

bool image_size_allowed(std::int64_t width, std::int64_t height) {
    return width >= 0 && height >= 0 && width <= kMaxImageSide && height <= kMaxImageSide &&
           width * height <= kMaxImagePixels;
}

void check_image_size(std::int64_t width, std::int64_t height) {
    if (!image_size_allowed(width, height)) {
        throw Error(size_refusal(width, height));
    }
}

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

namespace {

// Makes a surface of this module's format opaque (alpha 255, copied when
// drawn) or blended by its per-pixel alpha.
void set_alpha_kind(SDL_Surface& surface, Alpha alpha) {
    if (alpha == Alpha::opaque) {
        for (int y = 0; y < surface.h; ++y) {
            Pixel* line = row(surface, y);
            for (int x = 0; x < surface.w; ++x) {
                line[x].a = 255;
            }
        }
    }
    SDL_SetSurfaceBlendMode(&surface,
                            alpha == Alpha::opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
}

}  // namespace

SurfacePtr convert(const SDL_Surface& src, Alpha alpha) {
    auto out = checked<SurfacePtr>(
        SDL_ConvertSurfaceFormat(const_cast<SDL_Surface*>(&src), kFormat, 0), "SDL_ConvertSurface");
    set_alpha_kind(*out, alpha);
    return out;
}

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const noexcept { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// One PNG read. libpng leaves a failed read by longjmp, which skips
// destructors, so everything the read makes is held here as plain data and
// released by the caller whichever way the read ends.
struct PngRead {
    png_structp png = nullptr;
    png_infop info = nullptr;
    SDL_Surface* surface = nullptr;
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    bool too_large = false;
    bool out_of_memory = false;
    char message[256] = {};
};

void on_png_error(png_structp png, png_const_charp message) {
    auto* read = static_cast<PngRead*>(png_get_error_ptr(png));
    std::snprintf(read->message, sizeof read->message, "%s", message);
    png_longjmp(png, 1);
}

// A damaged ancillary chunk is skipped without a word, as SDL_image skips it
// (there on standard error); the pixels are what matter.
void on_png_warning(png_structp, png_const_charp) {}

png_voidp png_allocate(png_structp png, png_alloc_size_t size) {
    const auto* memory = static_cast<const DecoderMemory*>(png_get_mem_ptr(png));
    return memory->allocate(memory->context, size);
}

void png_release(png_structp png, png_voidp block) {
    const auto* memory = static_cast<const DecoderMemory*>(png_get_mem_ptr(png));
    memory->release(memory->context, block);
}

// Reads the image into read.surface as ARGB8888, with SDL_image's choice of
// transformations: 16-bit samples cut to their high byte, palette and grey
// expanded to RGB, tRNS turned into alpha, and no gamma handling at all, so a
// gAMA, cHRM, sRGB or iCCP chunk changes nothing. False when libpng failed
// (read.message says why), the image is too large or its surface could not be
// made. Nothing in this function may have a destructor: libpng's errors
// longjmp back to the setjmp below.
bool read_png(PngRead& read, std::FILE* file) {
    if (setjmp(png_jmpbuf(read.png)) != 0) {
        return false;
    }
    png_init_io(read.png, file);
    png_read_info(read.png, read.info);
    read.width = png_get_image_width(read.png, read.info);
    read.height = png_get_image_height(read.png, read.info);
    if (!image_size_allowed(read.width, read.height)) {
        read.too_large = true;
        return false;
    }
    png_set_strip_16(read.png);
    png_set_packing(read.png);
    png_set_expand(read.png);
    png_set_gray_to_rgb(read.png);
    png_set_bgr(read.png);
    png_set_filler(read.png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(read.png);
    png_read_update_info(read.png, read.info);
    if (png_get_rowbytes(read.png, read.info) != std::size_t{read.width} * 4) {
        png_error(read.png, "unexpected pixel layout after expansion");
    }
    read.surface = create_surface(static_cast<int>(read.width), static_cast<int>(read.height));
    if (read.surface == nullptr) {
        read.out_of_memory = true;
        return false;
    }
    // Interlaced images come in passes, each filling in the same rows.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < read.height; ++y) {
            png_read_row(read.png,
                         reinterpret_cast<png_bytep>(row(*read.surface, static_cast<int>(y))),
                         nullptr);
        }
    }
    // The rest of the file (text, time) is not read: SDL_image stops here too.
    return true;
}

// The decoded PNG in `file`, or Error "{path}: {cause}".
SurfacePtr decode_png(std::FILE* file, const std::filesystem::path& path,
                      const DecoderMemory* memory) {
    PngRead read;
    struct Release {
        PngRead& read;
        ~Release() {
            png_destroy_read_struct(&read.png, &read.info, nullptr);
            SDL_FreeSurface(read.surface);
        }
    } release{read};
    read.png =
        memory == nullptr
            ? png_create_read_struct(PNG_LIBPNG_VER_STRING, &read, on_png_error, on_png_warning)
            : png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &read, on_png_error, on_png_warning,
                                       const_cast<DecoderMemory*>(memory), png_allocate,
                                       png_release);
    if (read.png != nullptr) {
        read.info = png_create_info_struct(read.png);
    }
    if (read.info == nullptr) {
        throw Error(path_text(path) + ": cannot load image: out of memory");
    }
    if (!read_png(read, file)) {
        if (read.too_large) {
            throw Error(path_text(path) + ": " + size_refusal(read.width, read.height));
        }
        throw Error(path_text(path) + ": cannot load image: " +
                    (read.out_of_memory ? std::string("out of memory") : read.message));
    }
    return SurfacePtr(std::exchange(read.surface, nullptr));
}

SurfacePtr load_with(const std::filesystem::path& path, Alpha alpha, const DecoderMemory* memory) {
    const FilePtr file(std::fopen(utf8_path(path).c_str(), "rb"));
    if (!file) {
        const int cause = errno;
        throw Error(path_text(path) + ": cannot load image: " +
                    (cause == ENOENT ? std::string("file not found") : std::strerror(cause)));
    }
    png_byte head[8] = {};
    const std::size_t got = std::fread(head, 1, sizeof head, file.get());
    if (got != sizeof head || png_sig_cmp(head, 0, sizeof head) != 0) {
        // Other formats (an author's JPEG background, say) go to SDL_image,
        // which gives no size before it decodes: the limit applies after.
        SurfacePtr raw(IMG_Load(utf8_path(path).c_str()));
        if (!raw) {
            throw Error(path_text(path) + ": cannot load image: " + IMG_GetError());
        }
        if (!image_size_allowed(raw->w, raw->h)) {
            throw Error(path_text(path) + ": " + size_refusal(raw->w, raw->h));
        }
        return convert(*raw, alpha);
    }
    std::rewind(file.get());
    SurfacePtr image = decode_png(file.get(), path, memory);
    set_alpha_kind(*image, alpha);
    return image;
}

}  // namespace

SurfacePtr load_image(const std::filesystem::path& path, Alpha alpha) {
    return load_with(path, alpha, nullptr);
}

SurfacePtr load_image(const std::filesystem::path& path, Alpha alpha, const DecoderMemory& memory) {
    return load_with(path, alpha, &memory);
}

namespace {

void require_inside(const SDL_Surface& src, const Rect& r) {
    if (r.x < 0 || r.y < 0 || r.w < 0 || r.h < 0 || r.x + r.w > src.w || r.y + r.h > src.h) {
        throw Error("rectangle outside the image");
    }
}

}  // namespace

SurfacePtr copy_rect(const SDL_Surface& src, const Rect& r) {
    require_inside(src, r);
    auto out = new_surface(r.w, r.h);
    for (int y = 0; y < r.h; ++y) {
        std::copy_n(row(src, r.y + y) + r.x, r.w, row(*out, y));
    }
    copy_settings(src, *out);
    return out;
}

SurfacePtr scale(const SDL_Surface& src, int width, int height, Filter filter) {
    return scale_rect(src, {0, 0, src.w, src.h}, width, height, filter);
}

SurfacePtr scale_rect(const SDL_Surface& src, const Rect& r, int width, int height, Filter filter) {
    require_inside(src, r);
    auto out = new_surface(width, height);
    copy_settings(src, *out);
    if (out->w == 0 || out->h == 0 || r.w == 0 || r.h == 0) {
        SDL_FillRect(out.get(), nullptr, 0);
        return out;
    }
    int interpolation = cv::INTER_NEAREST;
    if (filter == Filter::smooth) {
        interpolation = (width < r.w || height < r.h) ? cv::INTER_AREA : cv::INTER_LINEAR;
    }
    cv::Mat dst = as_mat(*out);
    // OpenCV reads a region of interest as an image of its own: no pixel
    // outside it takes part.
    cv::resize(as_mat(src)(cv::Rect(r.x, r.y, r.w, r.h)), dst, dst.size(), 0, 0, interpolation);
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
// The row loops below are built for AVX2 as well, and the machine picks at
// load (an ELF ifunc); Windows' loader has none: one build there.
#ifdef __ELF__
#define PELMARINO_ROW_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define PELMARINO_ROW_CLONES
#endif

inline std::uint32_t div255(std::uint32_t v) {
    return (v + 1 + (v >> 8)) >> 8;
}

// One row of a faded blit, ARGB8888 onto ARGB8888, with the arithmetic of
// SDL's generic blitter. Built for AVX2 as well, where the wider integer
// multiplies make the loop several times faster; the machine picks at load.
PELMARINO_ROW_CLONES void fade_row(const std::uint32_t* __restrict from,
                                   std::uint32_t* __restrict to, int count,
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
PELMARINO_ROW_CLONES void blend_row(const std::uint32_t* __restrict from,
                                    std::uint32_t* __restrict to, int count) {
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

// One row of a Porter-Duff "over" on straight alpha, ARGB8888 onto ARGB8888:
// with the source's alpha sa (its opacity applied) and the share of the
// destination that still shows, da * (1 - sa), the result's alpha is their sum
// and its colour the mean of the two colours weighted by them, each rounded
// to the nearest. Worked in floats, which vectorise where integer division
// would not; a clear destination takes the source exactly, an opaque source
// replaces the destination and a clear one leaves it. `solid` is 0xFF000000
// for a source whose alpha channel does not count, else 0.
PELMARINO_ROW_CLONES void over_row(const std::uint32_t* __restrict from,
                                   std::uint32_t* __restrict to, int count, std::uint8_t opacity,
                                   std::uint32_t solid) {
    const float source_share = static_cast<float>(opacity) / 255.0f;
    // Channels as signed whole numbers: their conversions to and from float
    // vectorise, unsigned ones do not.
    const auto channel = [](std::uint32_t pixel, int shift) {
        return static_cast<float>(static_cast<std::int32_t>((pixel >> shift) & 0xFF));
    };
    const auto rounded = [](float v) {
        return static_cast<std::uint32_t>(static_cast<std::int32_t>(v + 0.5f));
    };
    for (int i = 0; i < count; ++i) {
        const std::uint32_t s = from[i] | solid;
        const std::uint32_t d = to[i];
        const float sa = channel(s, 24) * source_share;
        const float da = channel(d, 24) * (1.0f - sa / 255.0f);
        const float alpha = sa + da;
        // Where the alpha is 0 the sums below are too; the millionth keeps the
        // division finite without a comparison, which would stop the loop
        // from vectorising, and moves no result by as much as 0.1.
        const float per_alpha = 1.0f / (alpha + 1e-6f);
        const auto mix = [&](int shift) {
            return rounded((channel(s, shift) * sa + channel(d, shift) * da) * per_alpha);
        };
        to[i] = (rounded(alpha) << 24) | (mix(16) << 16) | (mix(8) << 8) | mix(0);
    }
}

// Calls draw(from, to, count) for each row of `src` placed at (x, y) that
// lies inside dst's clip rectangle; both are ARGB8888.
template <typename Draw>
void for_each_clipped_row(SDL_Surface& dst, const SDL_Surface& src, int x, int y, Draw draw) {
    const SDL_Rect& clip = dst.clip_rect;
    const int x0 = std::max(x, clip.x);
    const int y0 = std::max(y, clip.y);
    const int x1 = std::min(x + src.w, clip.x + clip.w);
    const int y1 = std::min(y + src.h, clip.y + clip.h);
    for (int dy = y0; dy < y1; ++dy) {
        draw(reinterpret_cast<const std::uint32_t*>(row(src, dy - y)) + (x0 - x),
             reinterpret_cast<std::uint32_t*>(row(dst, dy)) + x0, x1 - x0);
    }
}

bool fast_blit(SDL_Surface& dst, const SDL_Surface& src, int x, int y) {
    const std::optional<Uint8> opacity = fast_blit_opacity(dst, src);
    if (!opacity) {
        return false;
    }
    for_each_clipped_row(dst, src, x, y, [&](const std::uint32_t* from, std::uint32_t* to, int n) {
        if (*opacity < 255) {
            fade_row(from, to, n, *opacity);
        } else {
            blend_row(from, to, n);
        }
    });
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

void blit_over(SDL_Surface& dst, const SDL_Surface& src, int x, int y) {
    if (src.format->format != kFormat || dst.format->format != kFormat || SDL_MUSTLOCK(&dst)) {
        throw Error("blit_over: not a game surface");
    }
    Uint8 opacity = 255;
    SDL_GetSurfaceAlphaMod(const_cast<SDL_Surface*>(&src), &opacity);
    const std::uint32_t solid = has_alpha(src) ? 0 : 0xFF000000u;
    for_each_clipped_row(dst, src, x, y, [&](const std::uint32_t* from, std::uint32_t* to, int n) {
        over_row(from, to, n, opacity, solid);
    });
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

void darken_by_half(SDL_Surface& surface) {
    if (surface.format->format != kFormat || SDL_MUSTLOCK(&surface)) {
        throw Error("darken_by_half: not a game surface");
    }
    // A whole pixel at a time: each colour byte halved, alpha kept.
    const std::uint32_t alpha = surface.format->Amask;
    const std::uint32_t halves = 0x7f7f7f7fu & ~alpha;
    for (int y = 0; y < surface.h; ++y) {
        auto* line = static_cast<unsigned char*>(surface.pixels) +
                     static_cast<std::ptrdiff_t>(y) * surface.pitch;
        for (int x = 0; x < surface.w; ++x) {
            std::uint32_t v = 0;
            std::memcpy(&v, line + 4 * x, 4);
            v = ((v >> 1) & halves) | (v & alpha);
            std::memcpy(line + 4 * x, &v, 4);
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
