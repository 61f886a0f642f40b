/*
 * Paints scenery onto a caller's cairo context, back to front, so whatever is drawn later covers
 * what came before. The shapes are built as cairo paths and handed to the fill, outline and glow
 * helpers, which take their colours as Rgb values or gradient patterns. Functions that scatter
 * things take their numbers from the caller's Rng, so the order of calls on one generator is part
 * of how a picture comes out. The grain and corruption effects skip the context and edit surface
 * memory directly, between a flush and a mark-dirty call.
 */
#include "scenery.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace pelmarino::demo {
namespace {
constexpr double kTau = 2 * std::numbers::pi;
}

// The gradient spans exactly the filled height, so h need not be the canvas height: a scene can
// end the sky a little below its horizon and let the sea cover the seam.
void sky(cairo_t* cr, double w, double h, std::initializer_list<Rgb> stops) {
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, w, h);
    fill_vertical(cr, 0, h, stops);
}

void sun_disc(cairo_t* cr, double x, double y, double r, Rgb core, Rgb halo) {
    // Both halos go down before the disc so that its edge stays crisp. For r = 70 they get radii
    // of 224 and 119, the tighter one lighter, which brightens the light towards the rim.
    glow(cr, x, y, r * 3.2, halo, 0.45);
    glow(cr, x, y, r * 1.7, lighten(halo, 0.3), 0.5);
    cairo_new_path(cr);
    cairo_arc(cr, x, y, r, 0, kTau);
    fill_outline_pattern(cr, sphere_gradient(x, y, r, core), 0);
}

void cloud(cairo_t* cr, double x, double y, double s, Rgb c, double alpha) {
    // Each row is an x offset, a y offset and a radius in units of s. With x = 230, y = 120 and s
    // = 60 the first puff is centred at (164, 129) with radius 33.
    const double puffs[][3] = {{-1.1, 0.15, 0.55},
                               {-0.45, -0.25, 0.75},
                               {0.35, -0.35, 0.85},
                               {1.05, 0.05, 0.6},
                               {0.0, 0.25, 0.6}};
    cairo_save(cr);
    // The gradient is built from opaque colours, so the cloud is filled in a group first and alpha
    // is applied once, when the finished group is painted.
    cairo_push_group(cr);
    cairo_new_path(cr);
    for (const auto& p : puffs) {
        // Without a new sub-path cairo_arc would draw a straight line from the end of the previous
        // circle to the start of this one.
        cairo_new_sub_path(cr);
        cairo_arc(cr, x + p[0] * s, y + p[1] * s, p[2] * s, 0, kTau);
    }
    cairo_pattern_t* g =
        vertical_gradient(y - s, y + s * 0.8, {lighten(c, 0.4), c, darken(c, 0.08)});
    cairo_set_source(cr, g);
    // The context holds its own reference once the pattern is its source, so ours can be dropped
    // before the fill.
    cairo_pattern_destroy(g);
    cairo_fill(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, alpha);
    cairo_restore(cr);
}

void starfield(cairo_t* cr, Rng& rng, double w, double h, int count) {
    for (int i = 0; i < count; ++i) {
        // A star takes four numbers from the generator: x, y, size and glow strength. Adding or
        // reordering draws changes this star and everything later drawn from the same generator.
        const double x = rng.uniform(0, w);
        const double y = rng.uniform(0, h);
        const double r = rng.uniform(0.6, 2.0);
        glow(cr, x, y, r * 3, palette::cream, rng.uniform(0.2, 0.6));
        cairo_new_path(cr);
        cairo_arc(cr, x, y, r * 0.6, 0, kTau);
        set_color(cr, palette::white, 0.9);
        cairo_fill(cr);
    }
}

void sea(cairo_t* cr, Rng& rng, double y0, double w, double h, Rgb top, Rgb bottom, Rgb sparkle) {
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, y0, w, h - y0);
    fill_vertical(cr, y0, h, {top, bottom});
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    for (int i = 0; i < 90; ++i) {
        // t serves as depth, from 0 at the horizon to 1 at the front, and drives position, length,
        // curve, width and opacity together.
        const double t = rng.uniform();
        // Squaring t crowds the glints towards the horizon. With y0 = 440 and h = 720, t = 0.5
        // lands at 444 + 0.25 * 280 = 514, well above the middle of the water.
        const double y = y0 + 4 + t * t * (h - y0);
        const double len = 10 + t * 60 + rng.uniform(0, 20);
        const double x = rng.uniform(-20, w);
        cairo_new_path(cr);
        cairo_move_to(cr, x, y);
        cairo_curve_to(cr, x + len * 0.3, y - 2 - t * 3, x + len * 0.7, y - 2 - t * 3, x + len, y);
        // Far glints are the stronger ones, 0.6 at the horizon against 0.25 at the front, which
        // offsets their thin strokes.
        set_color(cr, sparkle, 0.25 + 0.35 * (1 - t));
        cairo_set_line_width(cr, 1.2 + t * 2.5);
        cairo_stroke(cr);
    }
}

void hills(cairo_t* cr, double w, double base_y, double amplitude, double phase, double bottom,
           Rgb top, Rgb low, double outline) {
    // The path starts and ends 10 units outside the width, so the outline's side edges stay out of
    // view. The width must not be zero, because the wave is computed from x / w.
    cairo_new_path(cr);
    cairo_move_to(cr, -10, bottom);
    for (double x = -10; x <= w + 10; x += 8) {
        // The two weights add up to 1, so the ridge stays within base_y plus or minus amplitude. A
        // base of 450 and amplitude of 30 keep it between 420 and 480, and bottom should be no
        // higher than that lower limit or the curve would cross the base line.
        const double y = base_y - amplitude * (0.6 * std::sin(x / w * 5.1 + phase) +
                                               0.4 * std::sin(x / w * 11.3 + phase * 1.7));
        cairo_line_to(cr, x, y);
    }
    // The last sample can fall up to 8 units short of w + 10, but it still lies beyond w, so the
    // slanting closing edge is not seen.
    cairo_line_to(cr, w + 10, bottom);
    cairo_close_path(cr);
    fill_outline_pattern(cr, vertical_gradient(base_y - amplitude, bottom, {top, low}), outline);
}

void house(cairo_t* cr, double x, double base_y, double w, double h, Rgb wall, Rgb roof, bool lit) {
    // The roof sits on top of h, so the whole house rises h + 0.45 * w above base_y.
    const double roof_h = w * 0.45;
    cairo_new_path(cr);
    cairo_rectangle(cr, x, base_y - h, w, h);
    // The wall gradient runs sideways from light to dark, as if lit from the left; only its x
    // coordinates matter.
    cairo_pattern_t* g = cairo_pattern_create_linear(x, 0, x + w, 0);
    const Rgb a = lighten(wall, 0.12);
    const Rgb b = darken(wall, 0.12);
    cairo_pattern_add_color_stop_rgb(g, 0, a.r, a.g, a.b);
    cairo_pattern_add_color_stop_rgb(g, 1, b.r, b.g, b.b);
    fill_outline_pattern(cr, g, 2.5);
    cairo_new_path(cr);
    cairo_move_to(cr, x - w * 0.08, base_y - h);
    cairo_line_to(cr, x + w / 2, base_y - h - roof_h);
    cairo_line_to(cr, x + w * 1.08, base_y - h);
    cairo_close_path(cr);
    fill_outline_pattern(cr,
                         vertical_gradient(base_y - h - roof_h, base_y - h,
                                           {lighten(roof, 0.15), darken(roof, 0.15)}),
                         2.5);
    const Rgb glass = lit ? palette::sun : hex(0xbfe6f5);
    // One column per 38 units of width, and at least one, which also keeps the division by cols
    // below valid. A width of 100 gives two columns centred at 25 and 75.
    const int cols = std::max(1, static_cast<int>(w / 38));
    for (int row = 0; row < 2; ++row) {
        for (int c = 0; c < cols; ++c) {
            // Subtracting 7 centres the 14-wide pane in its column.
            const double wx = x + (c + 0.5) * w / cols - 7;
            const double wy = base_y - h + 14 + row * (h * 0.42);
            // The lower row leaves out column cols / 2 to make room for the door: with three
            // columns that is index 1, the middle one.
            if (row == 1 && c == cols / 2) {
                continue;
            }
            if (lit) {
                // The light is laid down before the pane, so that the glass and its frame stay
                // sharp on top of it.
                glow(cr, wx + 7, wy + 9, 22, palette::sun, 0.35);
            }
            cairo_new_path(cr);
            rounded_rect(cr, wx, wy, 14, 18, 3);
            fill_outline(cr, glass, 2);
            cairo_new_path(cr);
            cairo_move_to(cr, wx + 7, wy);
            cairo_line_to(cr, wx + 7, wy + 18);
            cairo_move_to(cr, wx, wy + 9);
            cairo_line_to(cr, wx + 14, wy + 9);
            set_color(cr, palette::ink, 0.6);
            cairo_set_line_width(cr, 1.2);
            cairo_stroke(cr);
        }
    }
    // door
    const double dx = x + w / 2 - 9;
    cairo_new_path(cr);
    cairo_move_to(cr, dx, base_y);
    cairo_line_to(cr, dx, base_y - 26);
    // With y pointing down, going from pi to 2 pi passes over the top. The arc begins at (dx,
    // base_y - 26), where the left side ended, so the sides and arch join without a step and the
    // door is 35 high.
    cairo_arc(cr, dx + 9, base_y - 26, 9, std::numbers::pi, 2 * std::numbers::pi);
    cairo_line_to(cr, dx + 18, base_y);
    cairo_close_path(cr);
    fill_outline(cr, darken(roof, 0.25), 2);
}

namespace {
// Point on a sagging rope between two ends, t in 0..1.
std::pair<double, double> rope_at(double x0, double y0, double x1, double y1, double sag,
                                  double t) {
    // The term 4t(1 - t) is 0 at both ends and 1 in the middle, so sag is the drop at mid-span
    // below the straight line. Ends at heights 250 and 230 with a sag of 90 put the middle at 330.
    return {x0 + (x1 - x0) * t, y0 + (y1 - y0) * t + sag * 4 * t * (1 - t)};
}
}  // namespace

void bunting(cairo_t* cr, double x0, double y0, double x1, double y1, double sag,
             const std::vector<Rgb>& colours, double flag) {
    cairo_new_path(cr);
    // The curve is approximated by 40 straight pieces. The path is empty at first, so the first
    // line_to acts as a move_to.
    for (int i = 0; i <= 40; ++i) {
        const auto [x, y] = rope_at(x0, y0, x1, y1, sag, i / 40.0);
        cairo_line_to(cr, x, y);
    }
    set_color(cr, palette::ink);
    cairo_set_line_width(cr, 2);
    cairo_stroke(cr);
    const double len = std::hypot(x1 - x0, y1 - y0);
    // The count comes from the straight distance and ignores the sag. Ends 860 apart with flag =
    // 20 give 860 / 30, cut down to 28 flags; very short ropes still get two. The flag size must
    // not be zero.
    const int n = std::max(2, static_cast<int>(len / (flag * 1.5)));
    for (int i = 0; i < n; ++i) {
        // Each flag takes the middle 70 percent of its share of the rope, leaving gaps between
        // neighbours. Both upper corners are points on the rope, so flags tilt with its slope
        // while the tip hangs straight down from their midpoint.
        const double t0 = (i + 0.15) / n;
        const double t1 = (i + 0.85) / n;
        const auto [ax, ay] = rope_at(x0, y0, x1, y1, sag, t0);
        const auto [bx, by] = rope_at(x0, y0, x1, y1, sag, t1);
        cairo_new_path(cr);
        cairo_move_to(cr, ax, ay);
        cairo_line_to(cr, bx, by);
        cairo_line_to(cr, (ax + bx) / 2, (ay + by) / 2 + flag * 1.2);
        cairo_close_path(cr);
        // Colours repeat in order along the rope. The list must hold at least one, since its size
        // is the divisor.
        fill_outline(cr, colours[static_cast<std::size_t>(i) % colours.size()], 1.6);
    }
}

void string_lights(cairo_t* cr, double x0, double y0, double x1, double y1, double sag, int bulbs,
                   const std::vector<Rgb>& colours) {
    cairo_new_path(cr);
    for (int i = 0; i <= 40; ++i) {
        const auto [x, y] = rope_at(x0, y0, x1, y1, sag, i / 40.0);
        cairo_line_to(cr, x, y);
    }
    set_color(cr, palette::ink, 0.9);
    cairo_set_line_width(cr, 1.6);
    cairo_stroke(cr);
    for (int i = 0; i < bulbs; ++i) {
        // The half step keeps bulbs away from the rope's ends: with 16 bulbs the first sits at t =
        // 1/32 and the last at 31/32. As with the flags, the colour list must not be empty.
        const auto [x, y] = rope_at(x0, y0, x1, y1, sag, (i + 0.5) / bulbs);
        const Rgb c = colours[static_cast<std::size_t>(i) % colours.size()];
        glow(cr, x, y + 6, 26, c, 0.35);
        cairo_new_path(cr);
        // The centre is 6 below the rope and the vertical radius is 6, so the top of the bulb just
        // touches the rope.
        ellipse(cr, x, y + 6, 4.5, 6);
        fill_outline_pattern(cr, sphere_gradient(x, y + 6, 6, lighten(c, 0.3)), 1.2);
    }
}

void lighthouse(cairo_t* cr, double x, double base_y, double s, bool beam) {
    // The beam is drawn first so that the tower and lamp room hide its pointed end. It starts 150
    // * s above the base, inside the lamp room, and opens to the left.
    if (beam) {
        cairo_save(cr);
        cairo_new_path(cr);
        cairo_move_to(cr, x, base_y - 150 * s);
        cairo_line_to(cr, x - 420 * s, base_y - 210 * s);
        cairo_line_to(cr, x - 420 * s, base_y - 100 * s);
        cairo_close_path(cr);
        cairo_pattern_t* g = cairo_pattern_create_linear(x, 0, x - 420 * s, 0);
        cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.95, 0.7, 0.55);
        // Both stops have the same colour and differ only in alpha, so the light fades out before
        // the beam's far edge.
        cairo_pattern_add_color_stop_rgba(g, 1, 1, 0.95, 0.7, 0);
        cairo_set_source(cr, g);
        cairo_pattern_destroy(g);
        cairo_fill(cr);
        cairo_restore(cr);
    }
    // tower with stripes
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, x - 22 * s, base_y);
    cairo_line_to(cr, x - 14 * s, base_y - 130 * s);
    cairo_line_to(cr, x + 14 * s, base_y - 130 * s);
    cairo_line_to(cr, x + 22 * s, base_y);
    cairo_close_path(cr);
    cairo_save(cr);
    // Clipping to the tower lets the stripes be plain rectangles. They are 60 * s wide against a
    // base of 44 * s, and the clip trims them to the tapering sides. Preserving the path allows
    // the cream fill to use it too.
    cairo_clip_preserve(cr);
    set_color(cr, palette::cream);
    cairo_fill(cr);
    for (int i = 0; i < 3; ++i) {
        // The stripes cover heights 20 to 40, 60 to 80 and 100 to 120 above the base, times s,
        // leaving cream between them.
        cairo_rectangle(cr, x - 30 * s, base_y - (20 + i * 40) * s - 20 * s, 60 * s, 20 * s);
    }
    set_color(cr, palette::coral);
    cairo_fill(cr);
    cairo_restore(cr);
    // The fills have used up the path and restoring the state does not bring it back, so the tower
    // is traced again. Stroking after the clip is gone keeps the full line width; inside it the
    // outer half would be cut off.
    cairo_move_to(cr, x - 22 * s, base_y);
    cairo_line_to(cr, x - 14 * s, base_y - 130 * s);
    cairo_line_to(cr, x + 14 * s, base_y - 130 * s);
    cairo_line_to(cr, x + 22 * s, base_y);
    cairo_close_path(cr);
    set_color(cr, palette::ink);
    cairo_set_line_width(cr, 2.5 * s);
    cairo_stroke(cr);
    // lamp room and roof
    cairo_new_path(cr);
    rounded_rect(cr, x - 13 * s, base_y - 156 * s, 26 * s, 26 * s, 3 * s);
    fill_outline(cr, beam ? palette::sun : hex(0xbfe6f5), 2.5 * s);
    if (beam) {
        glow(cr, x, base_y - 143 * s, 40 * s, palette::sun, 0.6);
    }
    cairo_new_path(cr);
    cairo_move_to(cr, x - 18 * s, base_y - 156 * s);
    cairo_line_to(cr, x, base_y - 176 * s);
    cairo_line_to(cr, x + 18 * s, base_y - 156 * s);
    cairo_close_path(cr);
    fill_outline(cr, palette::coral, 2.5 * s);
    cairo_restore(cr);
}

void sailboat(cairo_t* cr, double x, double y, double s, Rgb hull, Rgb sail) {
    // The point (x, y) lies at the foot of the mast's line, with the hull reaching from 12 * s
    // above y to 6 * s below it. Line widths scale with s as well, so small distant boats keep
    // their proportions.
    cairo_new_path(cr);
    cairo_move_to(cr, x - 40 * s, y - 12 * s);
    cairo_line_to(cr, x + 40 * s, y - 12 * s);
    cairo_line_to(cr, x + 28 * s, y + 6 * s);
    cairo_line_to(cr, x - 30 * s, y + 6 * s);
    cairo_close_path(cr);
    fill_outline(cr, hull, 2.2 * s);
    cairo_new_path(cr);
    cairo_move_to(cr, x, y - 14 * s);
    cairo_line_to(cr, x, y - 80 * s);
    set_color(cr, palette::ink);
    cairo_set_line_width(cr, 3 * s);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, x + 3 * s, y - 78 * s);
    cairo_curve_to(cr, x + 30 * s, y - 50 * s, x + 36 * s, y - 30 * s, x + 34 * s, y - 18 * s);
    cairo_line_to(cr, x + 3 * s, y - 18 * s);
    cairo_close_path(cr);
    fill_outline(cr, sail, 2.2 * s);
    cairo_new_path(cr);
    cairo_move_to(cr, x - 3 * s, y - 70 * s);
    cairo_line_to(cr, x - 3 * s, y - 18 * s);
    cairo_line_to(cr, x - 26 * s, y - 18 * s);
    cairo_close_path(cr);
    fill_outline(cr, lighten(sail, 0.3), 2.2 * s);
}

void stage_floor(cairo_t* cr, double x0, double x1, double top, double bottom) {
    cairo_new_path(cr);
    cairo_rectangle(cr, x0, top, x1 - x0, bottom - top);
    fill_outline_pattern(cr, vertical_gradient(top, bottom, {hex(0xd99a62), hex(0x9c5f37)}), 3);
    const double w = x1 - x0;
    for (int i = 1; i < 12; ++i) {
        cairo_new_path(cr);
        cairo_move_to(cr, x0 + w * i / 12.0, top);
        // The seams fan out to suggest depth: the first leans 30 units left, the sixth is straight
        // and the eleventh leans 30 right, whatever the height of the floor.
        cairo_line_to(cr, x0 + w * i / 12.0 + (i - 6) * 6, bottom);
        set_color(cr, hex(0x7a4526), 0.45);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    // The light strip is painted last so that it covers the upper ends of the seams.
    cairo_new_path(cr);
    cairo_rectangle(cr, x0, top, w, 8);
    set_color(cr, hex(0xf0c08a), 0.8);
    cairo_fill(cr);
}

void speaker_box(cairo_t* cr, double x, double y, double w, double h) {
    cairo_new_path(cr);
    rounded_rect(cr, x, y, w, h, 6);
    fill_outline_pattern(cr, vertical_gradient(y, y + h, {hex(0x3d3552), hex(0x1f1a2c)}), 3);
    for (int i = 0; i < 2; ++i) {
        const double cy = y + h * (0.3 + 0.42 * i);
        // The small cone is above the large one, and both are sized from the shorter side. A box
        // of 60 by 100 gets radii of 10.8 and 18, centred 30 and 72 below its top.
        const double r = std::min(w, h) * (i == 0 ? 0.18 : 0.3);
        cairo_new_path(cr);
        cairo_arc(cr, x + w / 2, cy, r, 0, kTau);
        fill_outline_pattern(cr, sphere_gradient(x + w / 2, cy, r, hex(0x5c5575)), 2.5);
        cairo_new_path(cr);
        cairo_arc(cr, x + w / 2, cy, r * 0.35, 0, kTau);
        set_color(cr, hex(0x2a2438));
        cairo_fill(cr);
    }
}

void add_grain(cairo_surface_t* s, Rng& rng, int amount) {
    // Pending cairo drawing must reach memory before the pixels are read, and the mark-dirty call
    // at the end tells cairo that they were changed behind its back.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    const bool opaque = cairo_image_surface_get_format(s) == CAIRO_FORMAT_RGB24;
    for (int y = 0; y < h; ++y) {
        // Rows are found through the stride, which is in bytes and may be larger than four times
        // the width.
        auto* row =
            reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row[x];
            // In RGB24 the top byte is unused, so it cannot be read as alpha and the pixel counts
            // as fully opaque.
            const int a = opaque ? 255 : static_cast<int>(p >> 24);
            // Clear pixels are skipped without drawing a random number, so the grain pattern
            // depends on the picture's alpha too.
            if (a == 0) {
                continue;
            }
            // One offset serves all three channels, so the grain changes brightness rather than
            // hue. ARGB32 is premultiplied, so the offset shrinks with alpha: 10 at alpha 128
            // becomes 5. The clamp to a below keeps channels from exceeding alpha.
            const int n = rng.range(-amount, amount) * a / 255;
            auto ch = [&](int shift) {
                return static_cast<std::uint32_t>(
                           std::clamp(static_cast<int>((p >> shift) & 0xff) + n, 0, a))
                       << shift;
            };
            row[x] = (p & 0xff000000u) | ch(16) | ch(8) | ch(0);
        }
    }
    cairo_surface_mark_dirty(s);
}

// Breaks the picture the way a damaged save file would show it: torn rows,
// split colour channels, dead blocks and scan lines, all drained towards red.
void corrupt_image(cairo_surface_t* s, Rng& rng) {
    // The passes run in sequence over the same pixels, so later damage lands on the tinted and
    // torn picture. They write full alpha, which makes a transparent image opaque. A picture at
    // least 40 wide and 20 high keeps the block ranges below from going negative.
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s);
    const int h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    auto row = [&](int y) {
        return reinterpret_cast<std::uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    };
    std::vector<std::uint32_t> copy(static_cast<std::size_t>(w));
    // red-tinted, darker, harsher
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row(y)[x];
            const int r = (p >> 16) & 0xff;
            const int g = (p >> 8) & 0xff;
            const int b = p & 0xff;
            // A cheap integer brightness in which green weighs most. White gives 255 and ends as
            // red 229, green 63 and blue 85, so even the brightest areas turn red.
            const int lum = (r * 3 + g * 6 + b) / 10;
            const int nr = std::min(255, lum * 7 / 10 + r / 5);
            const int ng = lum / 4;
            const int nb = lum / 3;
            row(y)[x] = 0xff000000u | (static_cast<std::uint32_t>(nr) << 16) |
                        (static_cast<std::uint32_t>(ng) << 8) | static_cast<std::uint32_t>(nb);
        }
    }
    // torn bands shifted sideways, with the red channel pulled further
    for (int band = 0; band < 34; ++band) {
        const int y0 = rng.range(0, h - 1);
        const int bh = rng.range(2, 28);
        const int shift = rng.range(-120, 120);
        const int split = rng.range(4, 16);
        for (int y = y0; y < std::min(h, y0 + bh); ++y) {
            // The row is copied first because the shifted reads would otherwise pick up pixels
            // already overwritten in this pass.
            std::copy(row(y), row(y) + w, copy.begin());
            for (int x = 0; x < w; ++x) {
                // The remainder of a negative number is negative in C++, so w is added and the
                // remainder taken again. At w = 1280, x = 10 and shift = 100 the source is -90,
                // which wraps to 1190.
                const int sx = ((x - shift) % w + w) % w;
                const int rx = ((x - shift - split) % w + w) % w;
                // Alpha, green and blue come from one column and red from another, split pixels
                // further left, which leaves a coloured fringe beside edges.
                row(y)[x] = (copy[static_cast<std::size_t>(sx)] & 0xff00ffffu) |
                            (copy[static_cast<std::size_t>(rx)] & 0x00ff0000u);
            }
        }
    }
    // dead blocks: solid, inverted or static
    for (int block = 0; block < 26; ++block) {
        const int bx = rng.range(0, w - 40);
        const int by = rng.range(0, h - 20);
        const int bw = rng.range(20, 180);
        const int bh = rng.range(6, 40);
        const int kind = rng.range(0, 2);
        for (int y = by; y < std::min(h, by + bh); ++y) {
            for (int x = bx; x < std::min(w, bx + bw); ++x) {
                std::uint32_t& p = row(y)[x];
                if (kind == 0) {
                    // The lowest random bit picks one of two colours for each pixel, so this kind
                    // speckles red over near-black.
                    p = 0xff000000u | ((rng.next() & 1) ? 0x00c0102au : 0x00100008u);
                } else if (kind == 1) {
                    // Only the colour bits are flipped: tinted white, 0xe53f55, becomes the
                    // blue-green 0x1ac0aa.
                    p = 0xff000000u | (~p & 0x00ffffffu);
                } else {
                    const auto v = static_cast<std::uint32_t>(rng.range(0, 255));
                    p = 0xff000000u | (v << 16) | ((v / 3) << 8) | (v / 3);
                }
            }
        }
    }
    // scan lines
    for (int y = 0; y < h; y += 3) {
        for (int x = 0; x < w; ++x) {
            const std::uint32_t p = row(y)[x];
            // Shifting the whole word halves the three channels at once. The mask clears the bit
            // that each channel would otherwise receive from its neighbour, and alpha is put back
            // separately.
            row(y)[x] = 0xff000000u | ((p >> 1) & 0x007f7f7fu);
        }
    }
    cairo_surface_mark_dirty(s);
}

void vignette(cairo_t* cr, double w, double h, double strength) {
    // The middle stays clear out to 0.35 of the shorter side. At 1280 by 720 the fade runs from
    // radius 252 to 960 while the corners lie about 734 out, so they get roughly 0.68 of strength.
    cairo_pattern_t* p =
        cairo_pattern_create_radial(w / 2, h / 2, std::min(w, h) * 0.35, w / 2, h / 2, w * 0.75);
    cairo_pattern_add_color_stop_rgba(p, 0, 0.1, 0.05, 0.2, 0);
    cairo_pattern_add_color_stop_rgba(p, 1, 0.1, 0.05, 0.2, strength);
    cairo_set_source(cr, p);
    cairo_pattern_destroy(p);
    // This paints everything within the current clip; w and h only place the gradient.
    cairo_paint(cr);
}

}  // namespace pelmarino::demo
