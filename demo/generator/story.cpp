// The story: story.json, its backgrounds, and its characters in each of the
// five ways the game composes a character sprite.
#include <cmath>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cast.hpp"
#include "generate.hpp"
#include "music.hpp"
#include "core/error.hpp"
#include "scenery.hpp"

namespace pelmarino::demo {
namespace {

using Json = nlohmann::ordered_json;
constexpr double kPi = std::numbers::pi;
// Size of the painted backgrounds. Many coordinates below are plain numbers chosen for 1280x720,
// so changing these two alone would not rescale the scenes.
constexpr int kW = 1280;
constexpr int kH = 720;

// ---- backgrounds -------------------------------------------------------------

void gulls(cairo_t* cr, Rng& rng, int count, double x0, double x1, double y0, double y1) {
    for (int i = 0; i < count; ++i) {
        const double x = rng.uniform(x0, x1);
        const double y = rng.uniform(y0, y1);
        const double s = rng.uniform(6, 12);
        cairo_new_path(cr);
        cairo_move_to(cr, x - s, y);
        cairo_curve_to(cr, x - s * 0.6, y - s * 0.6, x - s * 0.2, y - s * 0.5, x, y);
        cairo_curve_to(cr, x + s * 0.2, y - s * 0.5, x + s * 0.6, y - s * 0.6, x + s, y);
        set_color(cr, palette::ink, 0.8);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
}

// Draws the foreground deck from top down to the bottom edge, its far edge sloping 40 pixels lower
// on the right. It covers what lies behind, so the caller paints it after the scenery.
void pier(cairo_t* cr, double top) {
    cairo_new_path(cr);
    cairo_move_to(cr, 0, top);
    cairo_line_to(cr, kW, top + 40);
    cairo_line_to(cr, kW, kH);
    cairo_line_to(cr, 0, kH);
    cairo_close_path(cr);
    fill_outline_pattern(cr, vertical_gradient(top, kH, {hex(0xd6a06c), hex(0x8f5a34)}), 3);
    for (int i = 1; i < 10; ++i) {
        // The square term widens the gaps towards the viewer: the first seam is 7.2 below top, the
        // second 20.8, the third 40.8. With top at 560 the later seams fall below the picture and
        // are cut off.
        const double y = top + i * i * 3.2 + i * 4;
        cairo_new_path(cr);
        cairo_move_to(cr, 0, y);
        // Each seam tilts less than the one before, from about 36.7 pixels at i = 1 to 10 at i =
        // 9, so the boards appear to level out close to the viewer.
        cairo_line_to(cr, kW, y + 40.0 * (1 - i / 12.0));
        set_color(cr, hex(0x6b3c22), 0.5);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    // Posts come after the seams so that the boards do not run across them. They start 80 above
    // the deck's edge and end 40 below it.
    for (const double x : {60.0, 1210.0}) {
        cairo_new_path(cr);
        rounded_rect(cr, x - 18, top - 80, 36, 120, 8);
        fill_outline_pattern(
            cr, vertical_gradient(top - 80, top + 40, {hex(0xa8703f), hex(0x6b3c22)}), 3);
        limb(cr, {{x - 16, top - 50}, {x + 16, top - 44}}, 6, hex(0xe9d3a3), 1.5);
    }
}

// Layers sky, sea, town, boats, gulls and pier in that order, each hiding part of the one before.
// The Rng belongs to this picture alone, so changes here leave the other backgrounds as they are.
void harbour_morning(const Output& out) {
    Canvas c(kW, kH, true);
    cairo_t* cr = c.cr();
    Rng rng(21);
    sky(cr, kW, 430, {hex(0x8fd3f4), hex(0xc6ecfb), hex(0xfff1d6)});
    sun_disc(cr, 1000, 130, 55, hex(0xfff3b0), hex(0xffe08a));
    cloud(cr, 260, 110, 55, palette::white, 0.95);
    cloud(cr, 640, 70, 40, palette::white, 0.9);
    cloud(cr, 1180, 230, 45, palette::white, 0.85);
    sea(cr, rng, 420, kW, kH, hex(0x6fc6e0), hex(0x2f6fa8), palette::white);
    // the town on its hill
    hills(cr, 560, 430, 30, 0.8, 470, hex(0x9ad07a), hex(0x6fae62), 2.5);
    const Rgb walls[] = {hex(0xffd6a5), hex(0xfdffb6), hex(0xcaffbf), hex(0xffadad), hex(0xbde0fe)};
    for (int i = 0; i < 5; ++i) {
        // Indexes walls directly, so the loop count must not exceed its five colours. The
        // remainders vary the row without random draws: heights run 70, 84, 98, 70, 84 and odd
        // houses stand 14 higher.
        house(cr, 30 + i * 95, 440 - (i % 2) * 14, 80, 70 + (i % 3) * 14, walls[i],
              i % 2 ? palette::coral : palette::teal);
    }
    lighthouse(cr, 1130, 440, 1.4, false);
    sailboat(cr, 760, 460, 0.8, palette::coral, palette::cream);
    sailboat(cr, 930, 440, 0.5, palette::teal, palette::cream);
    gulls(cr, rng, 7, 300, 900, 140, 300);
    pier(cr, 560);
    vignette(cr, kW, kH, 0.2);
    c.save_png(out.asset("backgrounds/harbour_morning.png"));
}

// Draws a fountain whose basin is centred on (x, y). The water lies 6 higher and smaller, so the
// stone rim shows around it, and the column follows so that it stands in the water.
void fountain(cairo_t* cr, double x, double y) {
    cairo_new_path(cr);
    ellipse(cr, x, y, 150, 36);
    fill_outline_pattern(cr, vertical_gradient(y - 36, y + 36, {hex(0xd9d4e8), hex(0x9c95b8)}), 3);
    cairo_new_path(cr);
    ellipse(cr, x, y - 6, 128, 24);
    fill_outline_pattern(cr, vertical_gradient(y - 30, y + 18, {hex(0x9fe0f0), hex(0x4fa8cf)}), 2);
    cairo_new_path(cr);
    rounded_rect(cr, x - 16, y - 110, 32, 104, 10);
    fill_outline_pattern(cr, vertical_gradient(y - 110, y, {hex(0xe6e2f2), hex(0xa9a2c6)}), 3);
    for (int side : {-1, 1}) {
        for (int k = 0; k < 3; ++k) {
            cairo_new_path(cr);
            cairo_move_to(cr, x, y - 110);
            // Three jets a side leave the top of the column and come down 70, 100 and 130 from the
            // centre. The outer ones are thinner, with widths 5, 4 and 3.
            cairo_curve_to(cr, x + side * (30 + k * 20), y - 170 + k * 10, x + side * (60 + k * 30),
                           y - 110, x + side * (70 + k * 30), y - 20);
            set_color(cr, hex(0xdff6ff), 0.8);
            cairo_set_line_width(cr, 5 - k);
            cairo_stroke(cr);
        }
    }
}

// Builds the square from the back: houses, cobbles over their feet, bunting, and the fountain in
// front. The house row uses no random draws, so the seed affects just the cobbles.
void town_square(const Output& out) {
    Canvas c(kW, kH, true);
    cairo_t* cr = c.cr();
    Rng rng(31);
    sky(cr, kW, 480, {hex(0x7cc6e8), hex(0xbfe6f7), hex(0xfff4e0)});
    cloud(cr, 200, 90, 50, palette::white, 0.95);
    cloud(cr, 900, 60, 60, palette::white, 0.9);
    const Rgb walls[] = {hex(0xffc8a2), hex(0xfff1a8), hex(0xb8e0d2), hex(0xf7b2c4),
                         hex(0xc6d8ff), hex(0xffd6a5), hex(0xd9c2f0)};
    const Rgb roofs[] = {palette::coral, palette::teal, palette::plum, hex(0xd9823f)};
    double x = -20;
    int i = 0;
    // Fills the width whatever the sizes come to, starting off the left edge. A house is at least
    // 150 wide, so x grows by at least 156 a turn and the loop ends.
    while (x < kW) {
        // Multiplying and taking the remainder gives a fixed but uneven row: widths 150, 187, 174
        // and heights 200, 253, 216 for the first three houses.
        const double w = 150 + (i * 37) % 50;
        const double h = 200 + (i * 53) % 90;
        // Seven walls against four roofs share no common factor, so a pairing would come back only
        // after 28 houses.
        house(cr, x, 500, w, h, walls[i % 7], roofs[i % 4]);
        // flower boxes
        cairo_new_path(cr);
        rounded_rect(cr, x + w * 0.2, 500 - h + 40, w * 0.6, 10, 3);
        fill_outline(cr, hex(0x8f5a34), 1.5);
        for (int f = 0; f < 5; ++f) {
            cairo_new_path(cr);
            // The flowers run from 0.24 to 0.76 of the house's width, inside the box that spans
            // 0.2 to 0.8.
            cairo_arc(cr, x + w * 0.24 + f * w * 0.13, 500 - h + 38, 5, 0, 2 * kPi);
            fill_outline(cr, f % 2 ? palette::rose : palette::sun, 1.2);
        }
        x += w + 6;
        ++i;
    }
    // cobbles
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 500, kW, 220);
    fill_vertical(cr, 500, kH, {hex(0xd8c9b0), hex(0xb09a7e)});
    for (int k = 0; k < 260; ++k) {
        const double t = rng.uniform();
        // Squaring t crowds the stones near the far edge, and the same t sets their size. At t =
        // 0.5 a stone sits at about y 559 with 21 by 8.5; at t = 1 it sits at 720 with 32 by 13.
        const double cy = 505 + t * t * 215;
        const double cx = rng.uniform(0, kW);
        cairo_new_path(cr);
        ellipse(cr, cx, cy, 10 + t * 22, 4 + t * 9);
        set_color(cr, k % 2 ? hex(0xe9dcc4) : hex(0xa08a70), 0.6);
        cairo_fill(cr);
    }
    bunting(cr, 0, 250, 640, 270, 60, {palette::coral, palette::sun, palette::teal, palette::rose});
    // Starts at (640, 270), where the first string ends, so the two read as one line across the
    // square.
    bunting(cr, 640, 270, 1280, 240, 60,
            {palette::sky, palette::sun, palette::coral, palette::mint});
    fountain(cr, 640, 600);
    vignette(cr, kW, kH, 0.2);
    c.save_png(out.asset("backgrounds/town_square.png"));
}

// Paints the room without creating or saving a canvas, because both cafe and sudden build on it; a
// change here shows in both pictures. The caller's Rng places and sizes the jars, so the two seeds
// give different shelves.
void cafe_room(cairo_t* cr, Rng& rng) {
    // striped wallpaper
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, kW, 480);
    fill_vertical(cr, 0, 480, {hex(0xffe9d2), hex(0xffd9c0)});
    for (int x = 0; x < kW; x += 60) {
        cairo_new_path(cr);
        cairo_rectangle(cr, x, 0, 26, 480);
        set_color(cr, hex(0xffc9b0), 0.5);
        cairo_fill(cr);
    }
    // wainscot and floor
    cairo_new_path(cr);
    // Begins 10 pixels above the wallpaper's end, so no gap can show between them. The floor
    // painted next covers the lower half of its bottom outline.
    cairo_rectangle(cr, 0, 470, kW, 80);
    fill_outline_pattern(cr, vertical_gradient(470, 550, {hex(0x3fb8a8), hex(0x2a8a7e)}), 3);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 550, kW, 170);
    fill_vertical(cr, 550, kH, {hex(0xc98a55), hex(0x8c5433)});
    for (int k = 0; k < 14; ++k) {
        cairo_new_path(cr);
        cairo_move_to(cr, 640 + (k - 7) * 40, 550);
        // Each board seam spreads from 40 to 190 per step on its way down, which gives the floor
        // depth. At k = 7 the seam is vertical at 640; the outermost ones leave the picture and
        // are cut.
        cairo_line_to(cr, 640 + (k - 7) * 190, kH);
        set_color(cr, hex(0x6b3c22), 0.35);
        cairo_set_line_width(cr, 2);
        cairo_stroke(cr);
    }
    // the arched window with the sea behind
    cairo_save(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, 90, 430);
    cairo_line_to(cr, 90, 210);
    // The half circle around (255, 210) with radius 165 meets the straight sides at x 90 and 420
    // and peaks at y 45. The frame and the bars below repeat these numbers, so change them
    // together.
    cairo_arc(cr, 255, 210, 165, kPi, 2 * kPi);
    cairo_line_to(cr, 420, 430);
    cairo_close_path(cr);
    // Limits the view to the window opening. The preserving form keeps the path, which the sky
    // fill on the next line needs.
    cairo_clip_preserve(cr);
    fill_vertical(cr, 40, 320, {hex(0x8fd3f4), hex(0xfff1d6)});
    cairo_new_path(cr);
    cairo_rectangle(cr, 80, 320, 360, 120);
    fill_vertical(cr, 320, 440, {hex(0x6fc6e0), hex(0x2f6fa8)});
    sailboat(cr, 300, 350, 0.6, palette::coral, palette::cream);
    cloud(cr, 180, 150, 30, palette::white, 0.9);
    // Lifts the clip before the frame is drawn; otherwise the outer half of its 16 pixel stroke
    // would be cut away.
    cairo_restore(cr);
    cairo_new_path(cr);
    // The outline has to be built again: the sea and the boat replaced the current path, and
    // cairo_restore does not bring a path back.
    cairo_move_to(cr, 90, 430);
    cairo_line_to(cr, 90, 210);
    cairo_arc(cr, 255, 210, 165, kPi, 2 * kPi);
    cairo_line_to(cr, 420, 430);
    cairo_close_path(cr);
    set_color(cr, palette::cream);
    cairo_set_line_width(cr, 16);
    // Keeps the path so that the thin ink line can run along the middle of the wide cream frame.
    cairo_stroke_preserve(cr);
    set_color(cr, palette::ink);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    // The bars come after the frame and run from edge to edge of the opening, crossing at (255,
    // 260).
    limb(cr, {{255, 45}, {255, 430}}, 8, palette::cream, 1.5);
    limb(cr, {{90, 260}, {420, 260}}, 8, palette::cream, 1.5);
    // shelves with jars
    for (int row = 0; row < 2; ++row) {
        const double y = 170 + row * 110;
        cairo_new_path(cr);
        rounded_rect(cr, 820, y, 400, 14, 4);
        fill_outline(cr, hex(0x9c5f37), 2.5);
        for (int j = 0; j < 6; ++j) {
            // Jars cannot collide: they are 64 apart, the jitter brings two at most 12 closer, and
            // a lid is 46 wide, which leaves at least 6 pixels.
            const double jx = 840 + j * 64 + rng.uniform(-6, 6);
            // At most 70 tall plus 8 for the lid, so a jar on the lower shelf tops out at 280 - 78
            // = 202, clear of the upper shelf's underside at 184.
            const double jh = rng.uniform(40, 70);
            const Rgb col = j % 3 == 0 ? palette::coral : j % 3 == 1 ? palette::sun : palette::mint;
            cairo_new_path(cr);
            rounded_rect(cr, jx, y - jh, 40, jh, 8);
            fill_outline_pattern(cr, vertical_gradient(y - jh, y, {lighten(col, 0.4), col}), 2.5);
            cairo_new_path(cr);
            rounded_rect(cr, jx - 3, y - jh - 8, 46, 10, 3);
            fill_outline(cr, hex(0x9c5f37), 2);
        }
    }
    // hanging lamps
    for (const double lx : {560.0, 760.0, 960.0}) {
        limb(cr, {{lx, 0}, {lx, 90}}, 2, palette::ink, 0);
        // The glow goes down before the shade and bulb, which then stay crisp on top of it.
        glow(cr, lx, 118, 130, palette::sun, 0.3);
        cairo_new_path(cr);
        cairo_move_to(cr, lx - 36, 120);
        cairo_curve_to(cr, lx - 30, 82, lx + 30, 82, lx + 36, 120);
        cairo_close_path(cr);
        fill_outline(cr, palette::teal, 2.5);
        cairo_new_path(cr);
        // From 0 to kPi is the lower half of the circle, so the bulb peeps out beneath the shade,
        // whose rim is at y 120.
        cairo_arc(cr, lx, 122, 10, 0, kPi);
        fill_outline(cr, hex(0xfff3b0), 2);
    }
    // the counter
    cairo_new_path(cr);
    // Extends to x 1300, past the picture's edge, so the counter seems to go on and shows no
    // right-hand corner.
    rounded_rect(cr, 760, 430, 540, 200, 10);
    fill_outline_pattern(cr, vertical_gradient(430, 630, {hex(0xb67a4f), hex(0x7a4a2c)}), 3);
    cairo_new_path(cr);
    // Drawn after the body and 20 pixels further left, which gives the top its overhang.
    rounded_rect(cr, 740, 420, 560, 24, 8);
    fill_outline(cr, hex(0xf0d9b5), 3);
    // cake dome and cups
    cairo_new_path(cr);
    rounded_rect(cr, 1080, 390, 90, 32, 6);
    fill_outline(cr, palette::rose, 2.5);
    cairo_new_path(cr);
    // The upper half circle goes over the cake, and its fill is just 0.35 opaque, so the cake
    // shows through like under glass. The path stays open, so the ink leaves no line along the
    // bottom.
    cairo_arc(cr, 1125, 395, 55, kPi, 2 * kPi);
    set_color(cr, palette::white, 0.35);
    cairo_fill_preserve(cr);
    set_color(cr, palette::ink);
    cairo_set_line_width(cr, 2.5);
    cairo_stroke(cr);
    for (int k = 0; k < 3; ++k) {
        cairo_new_path(cr);
        rounded_rect(cr, 830 + k * 60, 392, 34, 30, 6);
        fill_outline(cr, palette::cream, 2.5);
        cairo_new_path(cr);
        // The right half of a circle centred 2 pixels beyond the cup's edge, at 866 against 864
        // for the first cup, forms the handle.
        cairo_arc(cr, 866 + k * 60, 406, 8, -kPi / 2, kPi / 2);
        set_color(cr, palette::ink);
        cairo_set_line_width(cr, 2.5);
        cairo_stroke(cr);
    }
    // a little round table
    cairo_new_path(cr);
    // The leg comes first so that the table top, centred on the leg's upper end, hides where it
    // begins.
    rounded_rect(cr, 282, 560, 16, 110, 4);
    fill_outline(cr, hex(0x6b3c22), 2.5);
    cairo_new_path(cr);
    ellipse(cr, 290, 560, 110, 22);
    fill_outline_pattern(cr, vertical_gradient(538, 582, {hex(0xf7b2c4), hex(0xd98a9e)}), 3);
}

// The intact room: lights and vignette are laid over the shared painting. The same Rng is not
// needed after the jars.
void cafe(const Output& out) {
    Canvas c(kW, kH, true);
    Rng rng(41);
    cafe_room(c.cr(), rng);
    string_lights(c.cr(), 0, 20, kW, 20, 30, 18, {palette::sun, palette::rose, palette::mint});
    vignette(c.cr(), kW, kH, 0.25);
    c.save_png(out.asset("backgrounds/cafe.png"));
}

// The cut to black: the café, drained and torn apart.
void sudden(const Output& out) {
    Canvas c(kW, kH, true);
    cairo_t* cr = c.cr();
    Rng rng(13);
    cafe_room(cr, rng);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, kW, kH);
    // At 0.72 opacity, 28 percent of the room still comes through, enough to recognise it.
    set_color(cr, hex(0x0a0008), 0.72);
    cairo_fill(cr);
    for (int k = 0; k < 6; ++k) {
        text(cr, out.font, "VESSALY CLUB", rng.uniform(0, 900), rng.uniform(80, 700),
             rng.uniform(30, 80), hex(0x801028), Align::left);
    }
    corrupt_image(c.surface(), rng);
    vignette(cr, kW, kH, 0.8);
    // named exactly "sudden": the story asks for the cut by this name
    c.save_png(out.asset("backgrounds/sudden"));
}

// Draws a lantern centred on (x, y), the glow first so that the paper lies over it. The factor s
// scales the shape and the glow, while line widths stay fixed, so small lanterns look bolder.
void paper_lantern(cairo_t* cr, double x, double y, double s, Rgb col) {
    glow(cr, x, y, 70 * s, col, 0.45);
    limb(cr, {{x, y - 60 * s}, {x, y - 30 * s}}, 2, palette::ink, 0);
    cairo_new_path(cr);
    ellipse(cr, x, y, 26 * s, 32 * s);
    fill_outline_pattern(cr, sphere_gradient(x, y, 30 * s, lighten(col, 0.2)), 2.5);
    for (int k = -1; k <= 1; ++k) {
        cairo_new_path(cr);
        // The ribs are upright ellipses. In the middle, at k = 0, the horizontal radius comes to 1
        // and the ellipse looks like a straight line; the added 1 keeps it above zero.
        ellipse(cr, x, y, std::abs(k) * 16 * s + 1, 31 * s);
        set_color(cr, darken(col, 0.3), 0.5);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }
    // Two dark caps cover the ends of the paper, which reach 32 * s above and below the centre.
    for (const double dy : {-32.0, 30.0}) {
        cairo_new_path(cr);
        rounded_rect(cr, x - 12 * s, y + dy * s - 4 * s, 24 * s, 8 * s, 2);
        fill_outline(cr, palette::ink, 1);
    }
}

// Stacks the night scene from sky to crowd. The stage's parts overlap on purpose: the sign hides
// the top of the curtains, the floor covers their hems, and the light beams fall over both.
void festival_night(const Output& out) {
    Canvas c(kW, kH, true);
    cairo_t* cr = c.cr();
    Rng rng(51);
    sky(cr, kW, kH, {hex(0x151a3f), hex(0x2f2a6b), hex(0x5a3f7e)});
    starfield(cr, rng, kW, 360, 110);
    // the big stage
    cairo_new_path(cr);
    cairo_rectangle(cr, 240, 120, 800, 400);
    fill_vertical(cr, 120, 520, {hex(0x3a2a5e), hex(0x21183d)});
    for (int side : {-1, 1}) {
        cairo_new_path(cr);
        const double x0 = side < 0 ? 240 : 1040;
        cairo_move_to(cr, x0, 120);
        // Subtracting side times the width points each curtain inwards from its own edge: the left
        // one reaches 240 + 170 = 410, the right one 1040 - 170 = 870. Both gather to 40 wide at
        // the bottom.
        cairo_line_to(cr, x0 - side * 170, 120);
        cairo_curve_to(cr, x0 - side * 110, 250, x0 - side * 60, 380, x0 - side * 40, 520);
        cairo_line_to(cr, x0, 520);
        cairo_close_path(cr);
        fill_outline_pattern(cr, vertical_gradient(120, 520, {hex(0xe0455e), hex(0x8e2440)}), 3);
    }
    cairo_new_path(cr);
    // Covers y 90 to 140 and so hides the straight top edge of the curtains at 120. The title
    // needs it beneath, so it comes first.
    rounded_rect(cr, 200, 90, 880, 50, 12);
    fill_outline_pattern(cr, vertical_gradient(90, 140, {hex(0xffd45e), hex(0xd99a2b)}), 3);
    text(cr, out.font, "Lantern Festival", 640, 127, 34, palette::ink, Align::centre);
    stage_floor(cr, 180, 1100, 500, 560);
    // spotlights
    for (const auto& [x, tx] : {std::pair{300.0, 560.0}, std::pair{980.0, 720.0}}) {
        cairo_new_path(cr);
        cairo_move_to(cr, x - 10, 140);
        cairo_line_to(cr, tx - 110, 530);
        cairo_line_to(cr, tx + 110, 530);
        cairo_line_to(cr, x + 10, 140);
        cairo_close_path(cr);
        cairo_pattern_t* g = cairo_pattern_create_linear(0, 140, 0, 530);
        // The beam fades from 0.55 to 0.08 opacity as it widens from 20 to 220 pixels, which makes
        // the light seem to spread out.
        cairo_pattern_add_color_stop_rgba(g, 0, 1, 0.95, 0.75, 0.55);
        cairo_pattern_add_color_stop_rgba(g, 1, 1, 0.95, 0.75, 0.08);
        cairo_set_source(cr, g);
        cairo_pattern_destroy(g);
        cairo_fill(cr);
    }
    const Rgb lanterns[] = {palette::coral, palette::sun, palette::rose, hex(0xffa94d)};
    for (int k = 0; k < 9; ++k) {
        // Lanterns alternate between y 250 and 290. The fifth, k = 4, hangs at x 640 and is raised
        // to y 150, out of the middle of the stage.
        paper_lantern(cr, 60 + k * 145, 250 + (k % 2) * 40 + (k == 4 ? -100 : 0), 0.9,
                      lanterns[k % 4]);
    }
    // the crowd
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 560, kW, 160);
    fill_vertical(cr, 560, kH, {hex(0x2a2448), hex(0x151228)});
    for (int k = 0; k < 26; ++k) {
        const double x = k * 52 + rng.uniform(-10, 10);
        const double y = 650 + rng.uniform(-20, 20);
        cairo_new_path(cr);
        cairo_arc(cr, x, y, 24, 0, 2 * kPi);
        // The second arc joins the same path, and cairo links the two with a line, so head and
        // shoulders fill as one silhouette without a seam.
        cairo_arc(cr, x, y + 60, 40, kPi, 2 * kPi);
        set_color(cr, hex(0x0f0c1e));
        cairo_fill(cr);
        // Picks every fourth figure starting with the second, seven of the 26, to hold up a light.
        if (k % 4 == 1) {
            limb(cr, {{x + 16, y + 20}, {x + 30, y - 50}}, 6, hex(0x0f0c1e), 0);
            glow(cr, x + 30, y - 56, 18, palette::sun, 0.7);
        }
    }
    // Added last, so the string hangs in front of the lanterns and the sky.
    string_lights(cr, 0, 40, kW, 40, 50, 22,
                  {palette::sun, palette::rose, palette::mint, palette::sky});
    c.save_png(out.asset("backgrounds/festival_night.png"));
}

// Paints the sea before the cliff so that the land cuts into the water, then sets the lighthouse
// and bench on the land. The fireflies come late so that they glow over everything but the
// vignette.
void lighthouse_dusk(const Output& out) {
    Canvas c(kW, kH, true);
    cairo_t* cr = c.cr();
    Rng rng(61);
    sky(cr, kW, 470, {hex(0x2b2d5e), hex(0x7a4f9a), hex(0xf08a7a), hex(0xffc98a)});
    starfield(cr, rng, kW, 200, 40);
    sun_disc(cr, 300, 465, 48, hex(0xffd9a0), hex(0xff8a6b));
    sea(cr, rng, 460, kW, kH, hex(0xc0708a), hex(0x2f3a78), hex(0xffd9a0));
    // the cliff
    cairo_new_path(cr);
    cairo_move_to(cr, 700, kH);
    // Rises from the bottom edge at x 700 to the plateau at (940, 440). The lighthouse and bench
    // are placed to suit this outline, so reshaping it means moving them too.
    cairo_curve_to(cr, 760, 560, 820, 470, 940, 440);
    cairo_line_to(cr, kW, 420);
    cairo_line_to(cr, kW, kH);
    cairo_close_path(cr);
    fill_outline_pattern(cr, vertical_gradient(420, kH, {hex(0x6f9a5a), hex(0x3f5e3a)}), 3);
    lighthouse(cr, 1090, 440, 1.6, true);
    // a bench for two and fireflies
    cairo_new_path(cr);
    rounded_rect(cr, 860, 470, 120, 12, 4);
    fill_outline(cr, hex(0x9c5f37), 2.5);
    // Legs stand inside the seat, which spans x 860 to 980, and start at its lower edge, 482.
    for (const double bx : {872.0, 960.0}) {
        limb(cr, {{bx, 482}, {bx, 505}}, 5, hex(0x6b3c22), 1.5);
    }
    for (int k = 0; k < 24; ++k) {
        // Limited to x from 700 and y from 380, which keeps the fireflies around the cliff and
        // away from the setting sun at 300.
        glow(cr, rng.uniform(700, 1280), rng.uniform(380, 700), 10, hex(0xfff3a0), 0.8);
    }
    vignette(cr, kW, kH, 0.3);
    c.save_png(out.asset("backgrounds/lighthouse_dusk.png"));
}

// ---- characters --------------------------------------------------------------

constexpr int kSpriteW = 600;
constexpr int kSpriteH = 800;
// Pixels per figure unit. Above the 12 pixel foot margin, 788 pixels hold about 121 units of
// height, and the width holds about 92.
constexpr double kUnits = 6.5;

// A 600x800 sprite canvas with the figure's feet near the bottom centre.
Canvas sprite_canvas() {
    Canvas c(kSpriteW, kSpriteH);
    cairo_translate(c.cr(), kSpriteW / 2.0, kSpriteH - 12);
    cairo_scale(c.cr(), kUnits, kUnits);
    return c;
}

// Sets the arms and leaves the rest of Pose at its defaults, which suits the body pictures, whose
// face is stored apart.
Pose base_pose(Arm left, Arm right) {
    Pose p;
    p.left = left;
    p.right = right;
    return p;
}

const Arm kHang{12, 10};
// Shared by several characters, so an adjustment here changes Mirelle's wave, both of Bodo's hip
// halves, Tamsorel's wave and Grelwick's stand at once.
const Arm kHip{35, -115};
const Arm kWave{150, 25};
const Arm kChin{18, -150};
const Arm kUp{160, 10};
const Arm kPoint{85, 5};
const Arm kHold{30, -95};

// Way 1: poses in Poses/, and a face built from Expressions/ parts.
void mirelle(const Output& out) {
    const std::filesystem::path dir = out.asset("characters/mirelle");
    const Design d = cast::mirelle();
    const struct {
        const char* name;
        Pose pose;
    } poses[] = {{"wave", base_pose(kHip, kWave)},
                 {"think", base_pose(kHang, kChin)},
                 {"cheer", base_pose(kUp, kUp)}};
    for (const auto& p : poses) {
        Canvas c = sprite_canvas();
        draw_figure(c.cr(), d, p.pose, layer_body);
        c.save_png(dir / "Poses" / (std::string(p.name) + ".png"));
    }
    {
        Canvas c = sprite_canvas();
        // A default Pose is enough because no arm position or expression is set for the base; the
        // features come from their own files.
        draw_figure(c.cr(), d, Pose{}, layer_face_base);
        c.save_png(dir / "Expressions/base.png");
    }
    // Starts from a default Pose, lets tweak change one feature and draws just the matching layer.
    // The folder, the layer and the field changed by tweak must belong together, or the picture
    // would show the default feature under the wrong name.
    auto part = [&](const char* folder, const char* name, unsigned layer, auto tweak) {
        Canvas c = sprite_canvas();
        Pose p;
        tweak(p);
        draw_figure(c.cr(), d, p, layer);
        c.save_png(dir / "Expressions" / folder / (std::string(name) + ".png"));
    };
    part("eyes", "open", layer_eyes, [](Pose& p) { p.eyes = Eyes::open; });
    part("eyes", "happy", layer_eyes, [](Pose& p) { p.eyes = Eyes::happy; });
    part("eyes", "wide", layer_eyes, [](Pose& p) { p.eyes = Eyes::wide; });
    part("eyes", "closed", layer_eyes, [](Pose& p) { p.eyes = Eyes::closed; });
    part("eyebrows", "neutral", layer_brows, [](Pose& p) { p.brows = Brows::neutral; });
    part("eyebrows", "raised", layer_brows, [](Pose& p) { p.brows = Brows::raised; });
    part("eyebrows", "worried", layer_brows, [](Pose& p) { p.brows = Brows::worried; });
    part("mouth", "smile", layer_mouth, [](Pose& p) { p.mouth = Mouth::smile; });
    part("mouth", "grin", layer_mouth, [](Pose& p) { p.mouth = Mouth::grin; });
    part("mouth", "o", layer_mouth, [](Pose& p) { p.mouth = Mouth::o; });
    part("mouth", "flat", layer_mouth, [](Pose& p) { p.mouth = Mouth::flat; });
    // The nose is a part of its own, and a page may leave it out: the script's "think" pages list
    // three parts, without a nose.
    part("nose", "button", layer_nose, [](Pose& p) { p.nose = Nose::button; });
    part("nose", "dot", layer_nose, [](Pose& p) { p.nose = Nose::dot; });
}

// Way 2: two half poses and a face, all directly in the folder.
void bodo(const Output& out) {
    const std::filesystem::path dir = out.asset("characters/bodo");
    const Design d = cast::bodo();
    // Draws one half of the figure on the full-size canvas, so a left and a right half meet
    // without offsets. The callers set the arm on the other side to kHang.
    auto half = [&](const char* name, Half h, Pose p) {
        Canvas c = sprite_canvas();
        draw_half_figure(c.cr(), d, p, h);
        c.save_png(dir / (std::string(name) + ".png"));
    };
    half("left_wave", Half::left, base_pose(kWave, kHang));
    half("left_hip", Half::left, base_pose(kHip, kHang));
    half("right_hip", Half::right, base_pose(kHang, kHip));
    half("right_point", Half::right, base_pose(kHang, kPoint));
    // Draws the complete face as one picture, unlike the separate features that mirelle writes.
    auto face = [&](const char* name, Eyes e, Brows b, Mouth m) {
        Canvas c = sprite_canvas();
        Pose p;
        p.eyes = e;
        p.brows = b;
        p.mouth = m;
        draw_figure(c.cr(), d, p, layer_face);
        c.save_png(dir / (std::string(name) + ".png"));
    };
    face("face_jolly", Eyes::happy, Brows::raised, Mouth::grin);
    face("face_stern", Eyes::open, Brows::angry, Mouth::flat);
}

// Way 3: a whole pose and a face, directly in the folder.
void pose_and_faces(const Output& out, const char* folder, const Design& d,
                    std::vector<std::pair<const char*, Pose>> poses,
                    std::vector<std::pair<const char*, Pose>> faces) {
    const std::filesystem::path dir = out.asset("characters") / folder;
    for (const auto& [name, p] : poses) {
        Canvas c = sprite_canvas();
        draw_figure(c.cr(), d, p, layer_body);
        c.save_png(dir / (std::string(name) + ".png"));
    }
    for (const auto& [name, p] : faces) {
        Canvas c = sprite_canvas();
        draw_figure(c.cr(), d, p, layer_face);
        c.save_png(dir / (std::string(name) + ".png"));
    }
}

// The counterpart of base_pose: sets the expression and leaves the arms at their defaults, since
// layer_face is what gets drawn from it.
Pose face(Eyes e, Brows b, Mouth m) {
    Pose p;
    p.eyes = e;
    p.brows = b;
    p.mouth = m;
    return p;
}

// Way 4: one ready-made picture, the harbour's gull in a sailor hat.
void pip(const Output& out) {
    Canvas c(360, 360);
    cairo_t* cr = c.cr();
    cairo_translate(cr, 180, 200);
    cairo_new_path(cr);
    ellipse(cr, 0, 140, 90, 12);
    set_color(cr, palette::ink, 0.2);
    cairo_fill(cr);
    for (int side : {-1, 1}) {
        // The legs start at y 80, while the body painted next reaches down to 110, so their upper
        // ends disappear beneath it.
        limb(cr, {{side * 22.0, 80}, {side * 26.0, 132}}, 7, hex(0xffa94d), 2.5);
        cairo_new_path(cr);
        ellipse(cr, side * 30.0, 136, 18, 7);
        fill_outline(cr, hex(0xffa94d), 2.5);
    }
    cairo_new_path(cr);
    ellipse(cr, 0, 30, 95, 80);
    fill_outline_pattern(cr, sphere_gradient(0, 30, 95, palette::white), 4);
    // wing
    cairo_new_path(cr);
    cairo_move_to(cr, 10, 0);
    cairo_curve_to(cr, 90, -10, 130, 60, 110, 90);
    cairo_curve_to(cr, 70, 90, 20, 60, 10, 0);
    cairo_close_path(cr);
    fill_outline_pattern(cr, sphere_gradient(70, 40, 70, hex(0xa9b4c9)), 4);
    // head
    cairo_new_path(cr);
    cairo_arc(cr, -40, -60, 58, 0, 2 * kPi);
    fill_outline_pattern(cr, sphere_gradient(-40, -60, 58, palette::white), 4);
    cairo_new_path(cr);
    cairo_move_to(cr, -90, -58);
    // The beak's tip at -160 lands at x 20 on the canvas and marks the leftmost point of the bird,
    // so there is little room to lengthen it.
    cairo_line_to(cr, -160, -42);
    cairo_line_to(cr, -92, -32);
    cairo_close_path(cr);
    fill_outline(cr, palette::sun, 4);
    cairo_new_path(cr);
    cairo_arc(cr, -140, -40, 6, 0, 2 * kPi);
    set_color(cr, palette::coral);
    cairo_fill(cr);
    cairo_new_path(cr);
    cairo_arc(cr, -52, -70, 11, 0, 2 * kPi);
    set_color(cr, palette::ink);
    cairo_fill(cr);
    cairo_new_path(cr);
    // The white glint sits up and to the left of the eye's centre and must follow the dark circle
    // to be seen.
    cairo_arc(cr, -56, -74, 4, 0, 2 * kPi);
    set_color(cr, palette::white);
    cairo_fill(cr);
    // sailor hat
    cairo_new_path(cr);
    cairo_move_to(cr, -85, -100);
    cairo_curve_to(cr, -80, -150, 0, -150, 5, -100);
    cairo_close_path(cr);
    fill_outline(cr, palette::white, 4);
    cairo_new_path(cr);
    // The band spans y -108 to -90 and hides the crown's lower edge at -100, so it has to be
    // painted after the crown.
    rounded_rect(cr, -92, -108, 104, 18, 6);
    fill_outline(cr, palette::navy, 4);
    cairo_new_path(cr);
    star(cr, -40, -128, 9, 4, 5);
    fill_outline(cr, palette::sun, 2);
    c.save_png(out.asset("characters/pip/pip.png"));
}

// Way 5: separate parts placed on an 800x800 canvas by the page.
void jukebox(const Output& out) {
    const std::filesystem::path dir = out.asset("characters/jukebox");
    {
        Canvas c(420, 460);
        cairo_t* cr = c.cr();
        cairo_new_path(cr);
        rounded_rect(cr, 6, 6, 408, 448, 30);
        fill_outline_pattern(cr, vertical_gradient(6, 454, {hex(0xc0703f), hex(0x7a3f22)}), 6);
        cairo_new_path(cr);
        rounded_rect(cr, 40, 30, 340, 110, 16);
        fill_outline_pattern(cr, vertical_gradient(30, 140, {hex(0xfff3b0), hex(0xffc25e)}), 4);
        for (int k = 0; k < 6; ++k) {
            cairo_new_path(cr);
            // Six title cards start at 60 and advance by 52 with a width of 40, so the last ends
            // at 360, inside the panel that ends at 380.
            rounded_rect(cr, 60 + k * 52, 52, 40, 66, 6);
            fill_outline(cr, k % 2 ? palette::coral : palette::teal, 3);
        }
        for (int k = 0; k < 4; ++k) {
            cairo_new_path(cr);
            cairo_arc(cr, 90 + k * 80, 410, 16, 0, 2 * kPi);
            fill_outline_pattern(cr, sphere_gradient(90 + k * 80, 410, 16, palette::sun), 3);
        }
        c.save_png(dir / "cabinet.png");
    }
    {
        Canvas c(420, 230);
        cairo_t* cr = c.cr();
        cairo_new_path(cr);
        cairo_move_to(cr, 6, 224);
        // A half circle of radius 204 around (210, 224) spans x 6 to 414, the same as the cabinet,
        // so the two outlines meet when both stand at x 190.
        cairo_arc(cr, 210, 224, 204, kPi, 2 * kPi);
        cairo_close_path(cr);
        fill_outline_pattern(cr, sphere_gradient(210, 150, 200, hex(0xff8fb0)), 6);
        cairo_new_path(cr);
        cairo_move_to(cr, 50, 224);
        // The glass uses the same centre with radius 160, which leaves an even band of 44 pixels
        // around it.
        cairo_arc(cr, 210, 224, 160, kPi, 2 * kPi);
        cairo_close_path(cr);
        fill_outline_pattern(cr, vertical_gradient(60, 224, {hex(0xbfe6f7), hex(0x7cc6e8)}), 4);
        // its face lives in the glass
        for (int side : {-1, 1}) {
            cairo_new_path(cr);
            ellipse(cr, 210 + side * 45, 150, 14, 20);
            set_color(cr, palette::ink);
            cairo_fill(cr);
            cairo_new_path(cr);
            // Both glints lie 5 pixels left of their eye's centre rather than mirrored, as if lit
            // from one side.
            cairo_arc(cr, 205 + side * 45, 142, 5, 0, 2 * kPi);
            set_color(cr, palette::white);
            cairo_fill(cr);
        }
        cairo_new_path(cr);
        // The angles run through the bottom of the circle, so the arc curves into a smile;
        // trimming 0.2 at either end keeps it short of a half circle.
        cairo_arc(cr, 210, 178, 22, 0.2, kPi - 0.2);
        set_color(cr, palette::ink);
        cairo_set_line_width(cr, 6);
        cairo_stroke(cr);
        c.save_png(dir / "dome.png");
    }
    {
        Canvas c(280, 170);
        cairo_t* cr = c.cr();
        cairo_new_path(cr);
        rounded_rect(cr, 5, 5, 270, 160, 24);
        fill_outline_pattern(cr, vertical_gradient(5, 165, {hex(0x4a4560), hex(0x2b2638)}), 5);
        for (int k = 0; k < 7; ++k) {
            cairo_new_path(cr);
            // Seven bars at y 28 to 142 in steps of 19 stay within the box, which spans 5 to 165.
            cairo_move_to(cr, 30, 28 + k * 19);
            cairo_line_to(cr, 250, 28 + k * 19);
            set_color(cr, hex(0xc9a66b));
            cairo_set_line_width(cr, 5);
            cairo_stroke(cr);
        }
        c.save_png(dir / "speaker.png");
    }
    {
        Canvas c(120, 140);
        music_note(c.cr(), 20, 60, 90, palette::teal);
        c.save_png(dir / "note.png");
    }
}

// Writes each character by the method that suits its folder. The file names given here are
// repeated as plain strings in script(), and nothing checks one against the other, so rename them
// in both places.
void characters(const Output& out) {
    mirelle(out);
    bodo(out);
    pose_and_faces(
        out, "tamsorel", cast::tamsorel(),
        {{"tamsorel_wave", base_pose(kHip, kWave)}, {"tamsorel_mic", base_pose(kHang, kHold)}},
        {{"tamsorel_happy", face(Eyes::happy, Brows::raised, Mouth::grin)},
         {"tamsorel_wink", face(Eyes::wink, Brows::raised, Mouth::open)},
         {"tamsorel_determined", face(Eyes::determined, Brows::angry, Mouth::smirk)}});
    pose_and_faces(out, "grelwick", cast::grelwick(),
                   {{"grelwick_stand", base_pose(kHip, kHip)},
                    {"grelwick_shrug", base_pose({70, 80}, {70, 80})}},
                   {{"grelwick_smirk", face(Eyes::determined, Brows::angry, Mouth::smirk)},
                    {"grelwick_shock", face(Eyes::wide, Brows::worried, Mouth::o)},
                    {"grelwick_grin", face(Eyes::open, Brows::angry, Mouth::grin)}});
    pip(out);
    jukebox(out);
}

// ---- the script --------------------------------------------------------------

Json page(const char* speaker, const std::string& text) {
    Json p;
    p["speaker"] = speaker;
    p["text"] = text;
    return p;
}

// Takes p by value, so presets such as pip_small stay unchanged when a page adds to them. A key
// already in p is replaced in place; a new one goes to the end. For example, adding text_speed to
// pip_small gives a page fragment with four keys.
Json with(Json p, const Json& extra) {
    for (auto it = extra.begin(); it != extra.end(); ++it) {
        p[it.key()] = it.value();
    }
    return p;
}

// Builds the pages in playing order out of page(), the character presets and a few extras merged
// by with(). Background is given just on the pages where the scene changes.
Json script() {
    // A nested brace list becomes an object when each item is a pair starting with a string, and
    // an array otherwise. So this is an object, while its position value {430, 40} stays an array
    // of two numbers.
    const Json bodo_jolly = {{"character", "bodo"},       {"pose_left", "left_wave"},
                             {"pose_right", "right_hip"}, {"face", "face_jolly"},
                             {"position", {430, 40}},     {"scale", 0.7}};
    const Json bodo_stern = {{"character", "bodo"},         {"pose_left", "left_hip"},
                             {"pose_right", "right_point"}, {"face", "face_stern"},
                             {"position", {430, 40}},       {"scale", 0.7}};
    // Position and scale are fixed here so that the character does not jump between pages. The
    // parts are listed as eyes, eyebrows, mouth and, where wanted, nose.
    auto mirelle = [](const char* pose, Json parts) {
        return Json{{"character", "mirelle"},
                    {"pose", pose},
                    {"face_parts", parts},
                    {"position", {415, 20}},
                    {"scale", 0.75}};
    };
    auto tamsorel = [](const char* pose, const char* face) {
        return Json{{"character", "tamsorel"},
                    {"pose", pose},
                    {"face", face},
                    {"position", {700, 20}},
                    {"scale", 0.75}};
    };
    // Gives a size in place of the scale the other presets use: 450x600 is 0.75 of the 600x800
    // sprite, the same proportion as Tamsorel's.
    auto grelwick = [](const char* pose, const char* face) {
        return Json{{"character", "grelwick"},
                    {"pose", pose},
                    {"face", face},
                    {"position", {160, 0}},
                    {"image_size", {450, 600}}};
    };
    // Names the picture by its path rather than by character and pose, as there are no parts to
    // combine.
    const Json pip_small = {{"image", "assets/characters/pip/pip.png"},
                            {"position", {490, 110}},
                            {"image_size", {300, 300}}};
    const Json pip_big = {
        {"image", "assets/characters/pip/pip.png"}, {"position", {800, 60}}, {"scale", 0.9}};
    // The offsets fit the part sizes: the dome at y 96 is 230 tall and ends at 326, overlapping
    // the cabinet at 320 by 6. The speaker, 280 wide at x 260, shares the cabinet's centre at x
    // 400. One note picture serves twice.
    const Json jukebox = {{"character", "jukebox"},
                          {"custom_parts",
                           {{{"index", "cabinet.png"}, {"x", 190}, {"y", 320}},
                            {{"index", "dome.png"}, {"x", 190}, {"y", 96}},
                            {{"index", "speaker.png"}, {"x", 260}, {"y", 470}},
                            {{"index", "note.png"}, {"x", 630}, {"y", 60}},
                            {{"index", "note.png"}, {"x", 60}, {"y", 180}}}},
                          {"position", {400, 0}},
                          {"scale", 0.6}};

    Json s = Json::array();
    s.push_back(with(page("Narrator",
                          "The ferry bumps against the pier of *Pelmarino*, a little "
                          "harbour town where, they say, **everyone** sings."),
                     {{"background", "harbour_morning.png"}}));
    s.push_back(with(page("Bodo",
                          "Ahoy there, traveller! Welcome ashore. Mind the gulls: they "
                          "only bite on __Tuesdays__."),
                     bodo_jolly));
    s.push_back(with(page("Pip", "SKRAAA! [color=orange]Skraa skraa skraa![/color]"),
                     with(pip_small, {{"text_speed", 18}})));
    s.push_back(with(page("Bodo",
                          "But first, the harbour book. Every new face gets written "
                          "down. Go on, fill it in."),
                     bodo_stern));
    // Has no text, just two input fields. It must stay ahead of the pages whose text contains
    // [Name] and [Snack].
    s.push_back(with(page("Bodo", ""), {{"inputs", {"Name", "Snack"}}}));
    s.push_back(with(page("Bodo",
                          "[Name], is it? And you'd trade your boots for "
                          "[Snack]? Ha! You'll fit right in."),
                     bodo_jolly));
    s.push_back(with(page("Mirelle",
                          "Hi hi! I'm Mirelle. Word travels fast: a newcomer called "
                          "***[Name]***! Let me show you around."),
                     with(mirelle("wave", {"open", "raised", "grin", "button"}),
                          {{"background", "town_square.png"}})));
    s.push_back(with(page("Mirelle",
                          "The *Lantern Festival* is tonight, and our singer Tamsorel "
                          "still has no duet partner... [color=#3a7bd5]hmm[/color]..."),
                     with(mirelle("think", {"open", "worried", "flat"}), {{"text_speed", 65}})));
    s.push_back(with(page("Mirelle",
                          "Wait. You! You have a [color=hotpink]singer's face[/color]! "
                          "Quick, to the café!"),
                     mirelle("cheer", {"happy", "raised", "grin", "dot"})));
    s.push_back(with(page("Old Jukebox",
                          "*Bzzt*... welcome to Café Quinsy. I play requests. I "
                          "also **judge** them."),
                     with(jukebox, {{"background", "cafe.png"}})));
    s.push_back(with(page("Tamsorel",
                          "Oh! You must be [Name]! I brought [Snack] "
                          "for luck. Want half?"),
                     tamsorel("tamsorel_wave", "tamsorel_happy")));
    s.push_back(with(page("Grelwick",
                          "A newcomer? At *my* festival? Show me you can keep a "
                          "beat, or it's back on the ferry with you."),
                     grelwick("grelwick_stand", "grelwick_smirk")));
    // A page of type game names a song as well as its speaker. Keep the song string in step with
    // the plan.name of the song that generate_songs writes under minigame/songs.
    s.push_back(with(page("Tamsorel",
                          "Ignore him. Press the arrows as they reach the top, and "
                          "hold the long ones. **Press any key** to start!"),
                     with(tamsorel("tamsorel_mic", "tamsorel_determined"),
                          {{"type", "game"}, {"song", "lanternhop"}})));
    s.push_back(with(page("Grelwick",
                          "Hmph. Beginner's luck, [Name]. The real test is the "
                          "night show."),
                     grelwick("grelwick_shrug", "grelwick_shock")));
    // The background has no .png ending, unlike the others, because sudden() saves its picture
    // under exactly this name. The page sets no character.
    s.push_back(with(page("???",
                          "[color=red]...the Vessaly Club remembers you, [Your "
                          "name].[/color]"),
                     {{"background", "sudden"}, {"glitch_menu_flash", true}, {"text_speed", 75}}));
    s.push_back(with(
        page("Mirelle",
             "Did... did the lights just go out? Everyone saw that, "
             "right? *Right?*"),
        with(mirelle("think", {"wide", "worried", "o"}), {{"background", "festival_night.png"}})));
    s.push_back(with(page("Tamsorel",
                          "Just the old generator! The show must go on. Next up: "
                          "**Brambleway**. Grelwick leads."),
                     tamsorel("tamsorel_wave", "tamsorel_wink")));
    s.push_back(with(page("Grelwick",
                          "Try to keep up with ***this***, newcomer. Press any key "
                          "when you dare."),
                     with(grelwick("grelwick_stand", "grelwick_grin"),
                          {{"type", "game"}, {"song", "brambleway"}})));
    s.push_back(with(page("Pip",
                          "Skraa! (Pip looks impressed. He drops a crumb of [Favourite "
                          "snack] at your feet.)"),
                     pip_big));
    s.push_back(with(page("Grelwick",
                          "Fine. You can sing. Don't let it go to your head, "
                          "[Name]."),
                     with(grelwick("grelwick_shrug", "grelwick_smirk"),
                          {{"background", "lighthouse_dusk.png"}})));
    s.push_back(with(page("Mirelle",
                          "Pelmarino has a new voice! Same time next year, okay? "
                          "__Promise__!"),
                     mirelle("cheer", {"happy", "raised", "grin", "button"})));
    s.push_back(page("Narrator",
                     "And so [Name] stayed a while in Pelmarino, where everyone "
                     "sings... and where an old jukebox hums a tune nobody ever "
                     "taught it."));
    return s;
}

}  // namespace

// Draws the pictures and leaves story.json to write_story_script. The backgrounds can run in any
// order, since each one makes its own canvas and seeds its own Rng.
void generate_story(const Output& out) {
    harbour_morning(out);
    town_square(out);
    cafe(out);
    sudden(out);
    festival_night(out);
    lighthouse_dusk(out);
    characters(out);
}

void write_story_script(const Output& out) {
    const std::filesystem::path path = out.root / "story.json";
    std::ofstream f(path, std::ios::trunc);
    // dump(2) indents by two spaces and writes letters such as the é in café as plain UTF-8. It
    // throws if a string is not valid UTF-8, so this source must be saved in that encoding.
    f << script().dump(2) << '\n';
    // Also covers a file that could not be opened: the stream is then already in a failed state,
    // the output above does nothing, and the error names the path.
    if (!f) {
        throw Error(path.string() + ": write failed");
    }
}

// Writes the title tune as a single file, and each song at a path that ends in its plan.name, so
// two plans with the same name would share a destination.
void generate_songs(const Output& out) {
    write_title_tune(out.asset("songs/quinsyhollow.wav"));
    for (const SongPlan& plan : {lanternhop(), brambleway(), morrowlark()}) {
        write_song(plan, out.asset("minigame/songs") / plan.name);
    }
}

}  // namespace pelmarino::demo
