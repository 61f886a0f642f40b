// Cairo drawing surfaces and the small vector vocabulary every painter of the
// demo content shares: a palette, outlined shapes, gradients and text in the
// game's font. Every failure is a pelmarino::Error naming the file.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>

namespace pelmarino::demo {

struct Rgb {
    double r = 0;
    double g = 0;
    double b = 0;
};

constexpr Rgb hex(std::uint32_t v) {
    return {((v >> 16) & 0xff) / 255.0, ((v >> 8) & 0xff) / 255.0, (v & 0xff) / 255.0};
}
Rgb mix(Rgb a, Rgb b, double t);
Rgb lighten(Rgb c, double t);
Rgb darken(Rgb c, double t);

// The content's palette: warm seaside pastels with one ink colour for outlines.
namespace palette {
constexpr Rgb ink = hex(0x2e2240);
constexpr Rgb cream = hex(0xfff4e0);
constexpr Rgb coral = hex(0xff7a6b);
constexpr Rgb peach = hex(0xffc7a1);
constexpr Rgb sun = hex(0xffd45e);
constexpr Rgb teal = hex(0x2fb3a6);
constexpr Rgb mint = hex(0x9fe3c4);
constexpr Rgb sky = hex(0x7cc6e8);
constexpr Rgb navy = hex(0x26325e);
constexpr Rgb lavender = hex(0xb49be6);
constexpr Rgb plum = hex(0x6b3f8f);
constexpr Rgb rose = hex(0xff9fc0);
constexpr Rgb grass = hex(0x79c267);
constexpr Rgb white = hex(0xffffff);
}  // namespace palette

// Deterministic pseudo-random numbers (the standard distributions differ between
// libraries; these do not).
class Rng {
  public:
    explicit Rng(std::uint64_t seed) : state_(seed) {}
    std::uint64_t next();
    double uniform(double lo = 0.0, double hi = 1.0);
    int range(int lo, int hi);  // lo..hi inclusive

  private:
    std::uint64_t state_;
};

struct SurfaceDeleter {
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;

// One image being painted. Opaque canvases are written as RGB PNGs.
class Canvas {
  public:
    Canvas(int width, int height, bool opaque = false);
    cairo_t* cr() const { return cr_.get(); }
    cairo_surface_t* surface() const { return surface_.get(); }
    int width() const { return width_; }
    int height() const { return height_; }
    void save_png(const std::filesystem::path& path) const;

  private:
    int width_;
    int height_;
    SurfacePtr surface_;
    std::unique_ptr<cairo_t, ContextDeleter> cr_;
};

// The game's TrueType font, opened once for the whole run.
class Font {
  public:
    explicit Font(const std::filesystem::path& path);
    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;
    cairo_font_face_t* face() const { return face_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    cairo_font_face_t* face_ = nullptr;
};

void set_color(cairo_t* cr, Rgb c, double alpha = 1.0);
void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r);
// Fills the current path and strokes it with the outline colour.
void fill_outline(cairo_t* cr, Rgb fill, double outline, Rgb ink = palette::ink);
void fill_outline_pattern(cairo_t* cr, cairo_pattern_t* fill, double outline,
                          Rgb ink = palette::ink);
// A vertical gradient over [y0, y1] through evenly spaced colours.
void fill_vertical(cairo_t* cr, double y0, double y1, std::initializer_list<Rgb> stops);
cairo_pattern_t* vertical_gradient(double y0, double y1, std::initializer_list<Rgb> stops);
// A soft sphere shading: light towards the top left, darker at the rim.
cairo_pattern_t* sphere_gradient(double cx, double cy, double r, Rgb base);
void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry);
void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points,
          double rotation = 0.0);
void heart(cairo_t* cr, double cx, double cy, double size);
// An eighth note glyph drawn from shapes, outlined.
void music_note(cairo_t* cr, double x, double y, double size, Rgb fill);
// A thick outlined stroke through points (limbs, ropes): the ink is laid first,
// wider, then the fill over it, so joints stay clean.
void limb(cairo_t* cr, std::initializer_list<std::pair<double, double>> points, double width,
          Rgb fill, double outline);
// A soft radial glow of the colour.
void glow(cairo_t* cr, double cx, double cy, double r, Rgb c, double alpha);

enum class Align { left, centre, right };
// Text in the game's font, optionally outlined; y is the baseline.
void text(cairo_t* cr, const Font& font, const std::string& s, double x, double y, double size,
          Rgb fill, Align align = Align::left, double outline = 0.0, Rgb ink = palette::ink);
double text_width(cairo_t* cr, const Font& font, const std::string& s, double size);

}  // namespace pelmarino::demo
