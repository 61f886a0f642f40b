/*
 * Draws shapes, gradients and text with cairo, and saves the result as a PNG. The plain shape
 * functions only add to the current path, so a fill or outline call has to follow them; limb,
 * glow, music_note and text discard any path in progress and paint by themselves. A cairo context
 * remembers its first error and ignores later drawing, which lets Canvas check once when saving
 * instead of after each call.
 */
#include "canvas.hpp"

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/error.hpp"

namespace pelmarino::demo {

// t = 0 gives a and t = 1 gives b; 0.2 and 0.6 at t = 0.25 give 0.3. t is not clamped, so values
// outside 0 to 1 overshoot.
Rgb mix(Rgb a, Rgb b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}
Rgb lighten(Rgb c, double t) {
    return mix(c, palette::white, t);
}
Rgb darken(Rgb c, double t) {
    return mix(c, hex(0x1a1030), t);
}

std::uint64_t Rng::next() {
    // splitmix64
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
}

double Rng::uniform(double lo, double hi) {
    // The shift keeps the top 53 bits, as many as a double holds exactly, and the divisor is 2^53,
    // so the fraction is at least 0 and below 1.
    return lo + (hi - lo) * static_cast<double>(next() >> 11) / 9007199254740992.0;
}

// Both ends are included: range(1, 6) adds a remainder of 0 to 5 to 1. hi must not be below lo;
// one less would already make the divisor zero.
int Rng::range(int lo, int hi) {
    return lo + static_cast<int>(next() % static_cast<std::uint64_t>(hi - lo + 1));
}

Canvas::Canvas(int width, int height, bool opaque)
    : width_(width),
      height_(height),
      surface_(cairo_image_surface_create(opaque ? CAIRO_FORMAT_RGB24 : CAIRO_FORMAT_ARGB32, width,
                                          height)),
      cr_(cairo_create(surface_.get())) {
    // cairo returns an object in an error state instead of null when creation fails, so the status
    // has to be asked for.
    if (cairo_surface_status(surface_.get()) != CAIRO_STATUS_SUCCESS ||
        cairo_status(cr_.get()) != CAIRO_STATUS_SUCCESS) {
        throw Error("canvas " + std::to_string(width) + "x" + std::to_string(height) +
                    ": cannot create the drawing surface");
    }
    cairo_set_line_join(cr(), CAIRO_LINE_JOIN_ROUND);
    cairo_set_line_cap(cr(), CAIRO_LINE_CAP_ROUND);
}

void Canvas::save_png(const std::filesystem::path& path) const {
    if (cairo_status(cr()) != CAIRO_STATUS_SUCCESS) {
        throw Error(path.string() +
                    ": drawing failed: " + cairo_status_to_string(cairo_status(cr())));
    }
    cairo_surface_flush(surface());
    std::filesystem::create_directories(path.parent_path());
    const auto status = cairo_surface_write_to_png(surface(), path.c_str());
    if (status != CAIRO_STATUS_SUCCESS) {
        throw Error(path.string() + ": cannot write the PNG: " + cairo_status_to_string(status));
    }
}

struct Font::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

Font::Font(const std::filesystem::path& path) : impl_(std::make_unique<Impl>()) {
    if (FT_Init_FreeType(&impl_->library) != 0) {
        throw Error(path.string() + ": cannot start the font rasteriser");
    }
    if (FT_New_Face(impl_->library, path.c_str(), 0, &impl_->face) != 0) {
        // The destructor does not run when a constructor throws, so the library is released here.
        FT_Done_FreeType(impl_->library);
        throw Error(path.string() + ": cannot open the font (run scripts/setup to fetch it)");
    }
    face_ = cairo_ft_font_face_create_for_ft_face(impl_->face, 0);
}

Font::~Font() {
    // Released in reverse order of creation, as each object is built on the one before it.
    cairo_font_face_destroy(face_);
    FT_Done_Face(impl_->face);
    FT_Done_FreeType(impl_->library);
}

void set_color(cairo_t* cr, Rgb c, double alpha) {
    cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha);
}

void rounded_rect(cairo_t* cr, double x, double y, double w, double h, double r) {
    // The radius is limited to half the shorter side, or the corner arcs would overlap: 40 by 10
    // with r = 8 uses 5. cairo joins consecutive arcs with lines, which form the straight edges.
    r = std::min({r, w / 2, h / 2});
    const double pi = std::numbers::pi;
    cairo_new_sub_path(cr);
    cairo_arc(cr, x + w - r, y + r, r, -pi / 2, 0);
    cairo_arc(cr, x + w - r, y + h - r, r, 0, pi / 2);
    cairo_arc(cr, x + r, y + h - r, r, pi / 2, pi);
    cairo_arc(cr, x + r, y + r, r, pi, 3 * pi / 2);
    cairo_close_path(cr);
}

void fill_outline(cairo_t* cr, Rgb fill, double outline, Rgb ink) {
    set_color(cr, fill);
    if (outline <= 0) {
        cairo_fill(cr);
        return;
    }
    // The path is kept for the stroke. The stroke is centred on the edge, so half the outline lies
    // outside the shape and half covers the fill.
    cairo_fill_preserve(cr);
    set_color(cr, ink);
    cairo_set_line_width(cr, outline);
    cairo_stroke(cr);
}

void fill_outline_pattern(cairo_t* cr, cairo_pattern_t* fill, double outline, Rgb ink) {
    cairo_set_source(cr, fill);
    // Takes over the caller's reference: cairo holds its own once the source is set, so the caller
    // must not use or destroy the pattern afterwards.
    cairo_pattern_destroy(fill);
    if (outline <= 0) {
        cairo_fill(cr);
        return;
    }
    cairo_fill_preserve(cr);
    set_color(cr, ink);
    cairo_set_line_width(cr, outline);
    cairo_stroke(cr);
}

cairo_pattern_t* vertical_gradient(double y0, double y1, std::initializer_list<Rgb> stops) {
    cairo_pattern_t* p = cairo_pattern_create_linear(0, y0, 0, y1);
    const std::vector<Rgb> s(stops);
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Spreads the colours evenly, so three land at 0, 0.5 and 1. A single colour is handled
        // apart because it would divide 0 by 0.
        const double at = s.size() == 1 ? 0.0 : static_cast<double>(i) / (s.size() - 1);
        cairo_pattern_add_color_stop_rgb(p, at, s[i].r, s[i].g, s[i].b);
    }
    return p;
}

void fill_vertical(cairo_t* cr, double y0, double y1, std::initializer_list<Rgb> stops) {
    cairo_pattern_t* p = vertical_gradient(y0, y1, stops);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    cairo_fill(cr);
}

cairo_pattern_t* sphere_gradient(double cx, double cy, double r, Rgb base) {
    cairo_pattern_t* p =
        cairo_pattern_create_radial(cx - r * 0.35, cy - r * 0.4, r * 0.1, cx, cy, r * 1.05);
    const Rgb hi = lighten(base, 0.35);
    const Rgb lo = darken(base, 0.18);
    cairo_pattern_add_color_stop_rgb(p, 0, hi.r, hi.g, hi.b);
    cairo_pattern_add_color_stop_rgb(p, 0.55, base.r, base.g, base.b);
    cairo_pattern_add_color_stop_rgb(p, 1, lo.r, lo.g, lo.b);
    return p;
}

void ellipse(cairo_t* cr, double cx, double cy, double rx, double ry) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_new_sub_path(cr);
    cairo_arc(cr, 0, 0, 1, 0, 2 * std::numbers::pi);
    cairo_close_path(cr);
    // The path survives the restore but the scaling does not, so a later stroke has an even width.
    // rx and ry must not be zero, as cairo rejects such a scale.
    cairo_restore(cr);
}

void star(cairo_t* cr, double cx, double cy, double outer, double inner, int points,
          double rotation) {
    cairo_new_sub_path(cr);
    for (int i = 0; i < points * 2; ++i) {
        // Subtracting a quarter turn puts the first tip at the top. Five points make ten corners
        // 36 degrees apart, outer and inner in turn.
        const double a = rotation - std::numbers::pi / 2 + i * std::numbers::pi / points;
        const double r = i % 2 == 0 ? outer : inner;
        cairo_line_to(cr, cx + r * std::cos(a), cy + r * std::sin(a));
    }
    cairo_close_path(cr);
}

void heart(cairo_t* cr, double cx, double cy, double s) {
    cairo_new_sub_path(cr);
    // Starts at the bottom tip; the second curve mirrors the first, and they meet in the notch
    // above the centre.
    cairo_move_to(cr, cx, cy + s * 0.9);
    cairo_curve_to(cr, cx - s * 1.4, cy + s * 0.0, cx - s * 0.9, cy - s * 1.0, cx, cy - s * 0.35);
    cairo_curve_to(cr, cx + s * 0.9, cy - s * 1.0, cx + s * 1.4, cy + s * 0.0, cx, cy + s * 0.9);
    cairo_close_path(cr);
}

void music_note(cairo_t* cr, double x, double y, double s, Rgb fill) {
    cairo_save(cr);
    cairo_new_path(cr);
    // stem and flag as one outline shape, then the head
    cairo_move_to(cr, x + s * 0.42, y + s * 0.75);
    cairo_line_to(cr, x + s * 0.42, y - s * 0.55);
    cairo_curve_to(cr, x + s * 0.75, y - s * 0.35, x + s * 0.95, y - s * 0.2, x + s * 0.8,
                   y + s * 0.15);
    cairo_curve_to(cr, x + s * 0.8, y - s * 0.1, x + s * 0.7, y - s * 0.2, x + s * 0.55,
                   y - s * 0.25);
    cairo_line_to(cr, x + s * 0.55, y + s * 0.75);
    cairo_close_path(cr);
    fill_outline(cr, fill, s * 0.09);
    cairo_save(cr);
    cairo_translate(cr, x + s * 0.22, y + s * 0.78);
    cairo_rotate(cr, -0.45);
    ellipse(cr, 0, 0, s * 0.32, s * 0.22);
    cairo_restore(cr);
    // Painted after the stem, so the head covers the stem's lower end.
    fill_outline(cr, fill, s * 0.09);
    cairo_restore(cr);
}

void limb(cairo_t* cr, std::initializer_list<std::pair<double, double>> points, double width,
          Rgb fill, double outline) {
    // Called twice because stroking clears the path.
    auto trace = [&] {
        cairo_new_path(cr);
        bool first = true;
        for (const auto& [x, y] : points) {
            if (first) {
                cairo_move_to(cr, x, y);
                first = false;
            } else {
                cairo_line_to(cr, x, y);
            }
        }
    };
    cairo_save(cr);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    trace();
    set_color(cr, palette::ink);
    // The ink goes down first and wider. With width 10 and outline 2 it is 14 wide, and the colour
    // on top leaves 2 showing on each side.
    cairo_set_line_width(cr, width + 2 * outline);
    cairo_stroke(cr);
    trace();
    set_color(cr, fill);
    cairo_set_line_width(cr, width);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void glow(cairo_t* cr, double cx, double cy, double r, Rgb c, double alpha) {
    cairo_pattern_t* p = cairo_pattern_create_radial(cx, cy, 0, cx, cy, r);
    cairo_pattern_add_color_stop_rgba(p, 0, c.r, c.g, c.b, alpha);
    // Fades to full transparency at the radius, so the disc has no visible rim.
    cairo_pattern_add_color_stop_rgba(p, 1, c.r, c.g, c.b, 0);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    cairo_new_path(cr);
    cairo_arc(cr, cx, cy, r, 0, 2 * std::numbers::pi);
    cairo_fill(cr);
}

double text_width(cairo_t* cr, const Font& font, const std::string& s, double size) {
    cairo_save(cr);
    cairo_set_font_face(cr, font.face());
    cairo_set_font_size(cr, size);
    cairo_text_extents_t e;
    cairo_text_extents(cr, s.c_str(), &e);
    cairo_restore(cr);
    // The advance is how far the pen moves, so unlike the inked width it counts spaces at the
    // ends.
    return e.x_advance;
}

void text(cairo_t* cr, const Font& font, const std::string& s, double x, double y, double size,
          Rgb fill, Align align, double outline, Rgb ink) {
    cairo_save(cr);
    cairo_set_font_face(cr, font.face());
    cairo_set_font_size(cr, size);
    const double w = text_width(cr, font, s, size);
    if (align == Align::centre) {
        x -= w / 2;
    } else if (align == Align::right) {
        x -= w;
    }
    cairo_new_path(cr);
    cairo_move_to(cr, x, y);
    cairo_text_path(cr, s.c_str());
    if (outline > 0) {
        set_color(cr, ink);
        // The stroke is centred on the glyph edge and the fill then covers its inner half, so
        // twice the width leaves the requested outline outside and the letters keep their shape.
        cairo_set_line_width(cr, outline * 2);
        cairo_stroke_preserve(cr);
    }
    set_color(cr, fill);
    cairo_fill(cr);
    cairo_restore(cr);
}

}  // namespace pelmarino::demo
