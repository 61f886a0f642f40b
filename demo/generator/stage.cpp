// The rhythm stage's art: the note atlas, the singers' atlases, the backdrop of
// the game's stage and the layered stage of the stage test entry.
#include <array>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "atlas.hpp"
#include "cast.hpp"
#include "generate.hpp"
#include "scenery.hpp"

namespace pelmarino::demo {
namespace {

constexpr double kPi = std::numbers::pi;

// Hands out the canvas's picture without copying pixels. cairo_surface_reference adds a count that
// the returned SurfacePtr holds, so the surface outlives the local Canvas in arrow_frame,
// hold_frame and singer_frame. The flush completes pending drawing before other code reads the
// pixels directly.
SurfacePtr take(Canvas& c) {
    cairo_surface_flush(c.surface());
    return SurfacePtr(cairo_surface_reference(c.surface()));
}

// ---- notes -------------------------------------------------------------------

struct Lane {
    const char* direction;
    const char* colour;
    // Kept whole rather than built from the lane's position, because the numbers do not follow the
    // array: up is third but carries 40000, right is fourth but carries 30000.
    const char* static_name;
    double angle;  // rotation of the left-pointing arrow
    Rgb fill;
};

// The y axis points down, so positive angles turn clockwise on screen. The arrow's tip at (-56, 0)
// lands on (0, 56), the bottom, with -kPi / 2, and on (0, -56), the top, with kPi / 2.
const std::array<Lane, 4> kLanes = {{
    {"left", "purple", "arrow static instance 10000", 0, hex(0xb65ce8)},
    {"down", "blue", "arrow static instance 20000", -kPi / 2, hex(0x3fa9f5)},
    {"up", "green", "arrow static instance 40000", kPi / 2, hex(0x35cf7a)},
    {"right", "red", "arrow static instance 30000", kPi, hex(0xff5a6e)},
}};

// Leaves room for the arrow at any rotation: the tip lies 56 from the centre and the ink adds 7,
// so 63 of the 72 pixels to the edge are used.
constexpr int kNoteSize = 144;

// Builds the outline of a left-pointing arrow around the origin and leaves stroking or filling to
// the caller. Being centred on the origin lets arrow_frame turn it in place. The factor s changes
// the coordinates but not the line widths set elsewhere.
void arrow_path(cairo_t* cr, double s) {
    cairo_new_path(cr);
    cairo_move_to(cr, -56 * s, 0);
    cairo_line_to(cr, -6 * s, -50 * s);
    cairo_line_to(cr, -6 * s, -21 * s);
    cairo_line_to(cr, 50 * s, -21 * s);
    cairo_line_to(cr, 50 * s, 21 * s);
    cairo_line_to(cr, -6 * s, 21 * s);
    cairo_line_to(cr, -6 * s, 50 * s);
    cairo_close_path(cr);
}

enum class ArrowLook { note, receptor, pressed };

// Paints from the outside in: wide ink, narrower rim, body, then a detail that depends on the
// look. Translation comes before rotation, so the arrow turns about the middle of the frame.
SurfacePtr arrow_frame(const Lane& lane, ArrowLook look) {
    Canvas c(kNoteSize, kNoteSize);
    cairo_t* cr = c.cr();
    cairo_translate(cr, kNoteSize / 2.0, kNoteSize / 2.0);
    cairo_rotate(cr, lane.angle);
    // A pressed arrow shrinks, its tip moving from 56 to about 49.3, while its rims keep their
    // full thickness.
    const double s = look == ArrowLook::pressed ? 0.88 : 1.0;
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // thick ink rim, then a light inner rim, then the body
    arrow_path(cr, s);
    set_color(cr, palette::ink);
    // A stroke is centred on the path, so 14 reaches 7 outwards. The rim stroke of 7 then covers
    // the inner 3.5 of that, which leaves 3.5 pixels of ink showing around 3.5 of rim.
    cairo_set_line_width(cr, 14);
    cairo_stroke(cr);
    Rgb body;
    Rgb rim;
    // Each look must set both body and rim, since the strokes and the gradient below use them
    // without a check. A new look needs its own case here.
    switch (look) {
        case ArrowLook::note:
            body = lane.fill;
            rim = palette::white;
            break;
        case ArrowLook::receptor:
            body = hex(0x9d98bd);
            rim = hex(0xd9d5ee);
            break;
        case ArrowLook::pressed:
            body = lighten(lane.fill, 0.45);
            rim = lighten(lane.fill, 0.8);
            break;
    }
    arrow_path(cr, s);
    set_color(cr, rim);
    cairo_set_line_width(cr, 7);
    // Keeps the path for the fill further down; a plain stroke would clear it and the body would
    // stay empty. That fill also hides the half of the rim lying inside the outline.
    cairo_stroke_preserve(cr);
    // The gradient is set after the rotation, so it turns with the arrow: its light end is at the
    // upper left for the left lane but at the lower left for the down lane.
    cairo_pattern_t* g = cairo_pattern_create_linear(-50, -50, 50, 50);
    const Rgb hi = lighten(body, 0.35);
    const Rgb lo = darken(body, 0.2);
    cairo_pattern_add_color_stop_rgb(g, 0, hi.r, hi.g, hi.b);
    cairo_pattern_add_color_stop_rgb(g, 0.5, body.r, body.g, body.b);
    cairo_pattern_add_color_stop_rgb(g, 1, lo.r, lo.g, lo.b);
    cairo_set_source(cr, g);
    // cairo_set_source took its own reference, so dropping ours here is fine and avoids a leak.
    cairo_pattern_destroy(g);
    cairo_fill(cr);
    if (look != ArrowLook::receptor) {
        // glossy highlight on the upper half of the head
        cairo_save(cr);
        // The smaller arrow serves as a clip, which holds the gloss inside the rim. The rectangle
        // spans y from -60 to -10, so the shine stops above the arrow's middle line. Like the
        // gradient, it turns with the lane.
        arrow_path(cr, s * 0.8);
        cairo_clip(cr);
        cairo_new_path(cr);
        cairo_rectangle(cr, -60, -60, 120, 50);
        set_color(cr, palette::white, 0.28);
        cairo_fill(cr);
        cairo_restore(cr);
    } else {
        // A receptor gets a thin inset outline at 0.62 of its size in place of the gloss, which
        // sets it apart from a note even without colour.
        arrow_path(cr, 0.62);
        set_color(cr, darken(body, 0.25), 0.45);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }
    return take(c);
}

// Wider than the 30 pixel trail inside it: the fill starts at x 8, the ink reaches out to 5.5, and
// the rest stays transparent.
constexpr int kHoldWidth = 46;

// Draws one slice of a long note's trail, or its rounded tail. Both share the same width, side
// lines and gradient, so a tail continues a piece without a step.
SurfacePtr hold_frame(const Lane& lane, bool end) {
    const int h = end ? 56 : 40;
    Canvas c(kHoldWidth, h);
    cairo_t* cr = c.cr();
    const double inner = 30;
    const double x0 = (kHoldWidth - inner) / 2;
    cairo_new_path(cr);
    if (end) {
        cairo_move_to(cr, x0, 0);
        // The sides stop at 56 - 15 - 6 = 35. The half circle of radius 15 then bottoms out at 50
        // and its ink at 52.5, inside the 56 pixel frame.
        cairo_line_to(cr, x0, h - inner / 2 - 6);
        // Going from kPi down to 0 passes through kPi / 2, which is downwards here, so the tail
        // bulges at the bottom.
        cairo_arc_negative(cr, kHoldWidth / 2.0, h - inner / 2 - 6, inner / 2, kPi, 0);
        // The path stays open at the top. The fill closes it by itself, but the stroke draws no
        // line there, so no ink crosses the seam with the piece above.
        cairo_line_to(cr, x0 + inner, 0);
    } else {
        // Runs 2 pixels past the top and bottom, so the colour reaches both edges and nearly all
        // of the horizontal ink falls outside: the top line covers -4.5 to 0.5.
        cairo_rectangle(cr, x0, -2, inner, h + 4);
    }
    // Shades across the trail only. With no change along its length, pieces set one above another
    // show no bands.
    cairo_pattern_t* g = cairo_pattern_create_linear(x0, 0, x0 + inner, 0);
    const Rgb hi = lighten(lane.fill, 0.5);
    const Rgb lo = darken(lane.fill, 0.15);
    cairo_pattern_add_color_stop_rgba(g, 0, lo.r, lo.g, lo.b, 0.9);
    cairo_pattern_add_color_stop_rgba(g, 0.45, hi.r, hi.g, hi.b, 0.9);
    cairo_pattern_add_color_stop_rgba(g, 1, lo.r, lo.g, lo.b, 0.9);
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
    cairo_fill_preserve(cr);
    set_color(cr, palette::ink);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    return take(c);
}

// Names frames by three different keys: the lane's static name for receptors, its colour for notes
// and holds, its direction for presses. Four lanes give 12 arrow frames, followed by 8 hold
// frames.
void note_atlas(const Output& out) {
    std::vector<AtlasFrame> frames;
    for (const Lane& lane : kLanes) {
        frames.push_back({lane.static_name, arrow_frame(lane, ArrowLook::receptor)});
        frames.push_back(
            {std::string(lane.colour) + " instance 10000", arrow_frame(lane, ArrowLook::note)});
        frames.push_back({std::string(lane.direction) + " press instance 10000",
                          arrow_frame(lane, ArrowLook::pressed)});
    }
    for (const Lane& lane : kLanes) {
        frames.push_back(
            {std::string(lane.colour) + " hold piece instance 10000", hold_frame(lane, false)});
        frames.push_back(
            {std::string(lane.colour) + " hold end instance 10000", hold_frame(lane, true)});
    }
    write_atlas(out.asset("minigame/notes/NOTE_assets.png"),
                out.asset("minigame/notes/NOTE_assets.xml"), frames, 1024);
}

// ---- singers -----------------------------------------------------------------

struct Singer {
    const char* name;
    Design design;
    double units;  // pixels per figure unit
    int width;
    int height;
    int idle_frames;
    // Counted per direction: 3 here means 12 sing frames over left, down, up and right.
    int sing_frames;
    // Affects just the left and right moves; see singer_atlas.
    bool rotate_some;
};

// Draws one animation step. The origin sits 8 pixels above the middle of the bottom edge and one
// unit is s.units pixels, so the feet keep their place from frame to frame while sing_pose varies
// the figure.
SurfacePtr singer_frame(const Singer& s, cast::Move move, int frame, int frames) {
    Canvas c(s.width, s.height);
    cairo_t* cr = c.cr();
    cairo_translate(cr, s.width / 2.0, s.height - 8);
    cairo_scale(cr, s.units, s.units);
    // a soft shadow under the feet
    cairo_new_path(cr);
    // Painted before the figure so that the feet cover it.
    ellipse(cr, 0, -1, 26, 4);
    set_color(cr, palette::ink, 0.25);
    cairo_fill(cr);
    draw_figure(cr, s.design, cast::sing_pose(move, frame, frames));
    return take(c);
}

// Renders each move in turn and writes one picture and one XML file named after the singer. With 4
// idle and 3 sing frames that makes 4 + 4 * 3 = 16 frames.
void singer_atlas(const Output& out, const Singer& s) {
    struct Anim {
        const char* base;
        cast::Move move;
    };
    const Anim anims[] = {{"Idle", cast::Move::idle},
                          {"Left", cast::Move::left},
                          {"Down", cast::Move::down},
                          {"Up", cast::Move::up},
                          {"Right", cast::Move::right}};
    std::vector<AtlasFrame> frames;
    for (const Anim& a : anims) {
        const bool idle = a.move == cast::Move::idle;
        const int n = idle ? s.idle_frames : s.sing_frames;
        for (int i = 0; i < n; ++i) {
            char name[32];
            // Four padded digits keep the names in frame order when sorted as text: step 2 of Left
            // becomes "Left0002".
            std::snprintf(name, sizeof name, "%s%04d", a.base, i);
            // some sing frames are stored turned, as atlas packers do to save room
            const bool turned =
                s.rotate_some && (a.move == cast::Move::left || a.move == cast::Move::right);
            frames.push_back({name, singer_frame(s, a.move, i, n), turned});
        }
    }
    const std::filesystem::path dir = out.asset("minigame/characters");
    write_atlas(dir / (std::string(s.name) + ".png"), dir / (std::string(s.name) + ".xml"), frames,
                4 * s.width + 16);
}

// ---- the game's stage backdrop ---------------------------------------------------

void orvanfield(const Output& out) {
    Canvas c(1280, 720, true);
    cairo_t* cr = c.cr();
    Rng rng(404);
    sky(cr, 1280, 520, {hex(0x2b2d5e), hex(0x5a3f7e), hex(0xb0628a), hex(0xf29b7a)});
    starfield(cr, rng, 1280, 260, 70);
    sun_disc(cr, 640, 470, 60, hex(0xffd9a0), hex(0xff9a7a));
    hills(cr, 1280, 440, 35, 1.2, 560, hex(0x6b4f8f), hex(0x4a3a70), 0);
    hills(cr, 1280, 485, 25, 3.1, 580, hex(0x4f8a6f), hex(0x2f5e52), 2);
    // festival tents on the far field
    const Rgb tents[] = {palette::coral, palette::teal, palette::sun, palette::lavender};
    for (int i = 0; i < 6; ++i) {
        // Odd tents shift 40 right and 10 up to break the row: tent 0 stands at (80, 500), tent 1
        // at (350, 490). Tent 5 at 1270 is cut by the right edge.
        const double x = 80 + i * 230 + (i % 2) * 40;
        const double y = 500 - (i % 2) * 10;
        const Rgb col = tents[i % 4];
        cairo_new_path(cr);
        cairo_move_to(cr, x - 55, y);
        cairo_line_to(cr, x, y - 60);
        cairo_line_to(cr, x + 55, y);
        cairo_close_path(cr);
        fill_outline_pattern(
            cr, vertical_gradient(y - 60, y, {lighten(col, 0.1), darken(col, 0.2)}), 2.5);
        cairo_new_path(cr);
        // A narrow pale panel from the same peak, 24 wide at the foot against the tent's 110.
        cairo_move_to(cr, x, y - 60);
        cairo_line_to(cr, x - 12, y);
        cairo_line_to(cr, x + 12, y);
        cairo_close_path(cr);
        set_color(cr, palette::cream, 0.6);
        cairo_fill(cr);
        glow(cr, x, y - 10, 40, palette::sun, 0.25);
    }
    // the field the singers stand on
    cairo_new_path(cr);
    // Covers whatever the hills and tents left below y 530, so it has to come after them and
    // before the grass.
    cairo_rectangle(cr, 0, 530, 1280, 190);
    fill_vertical(cr, 530, 720, {hex(0x5fae62), hex(0x3f7d4e), hex(0x2f5e44)});
    for (int i = 0; i < 260; ++i) {
        const double x = rng.uniform(0, 1280);
        const double y = rng.uniform(540, 720);
        cairo_new_path(cr);
        cairo_move_to(cr, x, y);
        cairo_line_to(cr, x + rng.uniform(-3, 3), y - rng.uniform(5, 12));
        set_color(cr, hex(0x9fe3a4), 0.35);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }
    // two round stage rugs where the singers stand
    for (const double x : {330.0, 950.0}) {
        cairo_new_path(cr);
        ellipse(cr, x, 622, 170, 34);
        fill_outline_pattern(cr, vertical_gradient(588, 656, {hex(0xe8a36b), hex(0xb4703f)}), 3);
        cairo_new_path(cr);
        ellipse(cr, x, 622, 140, 24);
        set_color(cr, hex(0xf6c38d), 0.7);
        cairo_set_line_width(cr, 3);
        cairo_stroke(cr);
    }
    speaker_box(cr, 590, 480, 100, 150);
    string_lights(cr, -10, 250, 1290, 250, 70, 20,
                  {palette::sun, palette::rose, palette::mint, palette::sky});
    vignette(cr, 1280, 720, 0.35);
    // Works on the surface rather than through the context and comes last, so the grain also lies
    // over the vignette.
    add_grain(c.surface(), rng, 3);
    c.save_png(out.asset("minigame/backgrounds/orvanfield.png"));
}

// ---- the stage test entry's layered stage --------------------------------------

void lakeside_stage(const Output& out) {
    const std::filesystem::path dir = out.asset("minigame/backgrounds/lakeside");
    Rng rng(808);
    {
        Canvas c(1280, 720);
        cairo_t* cr = c.cr();
        sky(cr, 1280, 720, {hex(0x141a3d), hex(0x2e2a66), hex(0x6a4a8a), hex(0xd9788a)});
        starfield(cr, rng, 1280, 380, 120);
        sun_disc(cr, 1020, 150, 42, hex(0xfff4d6), hex(0xbfc8ff));
        c.save_png(dir / "layer1_sky.png");
    }
    {
        Canvas c(1280, 720);
        cairo_t* cr = c.cr();
        hills(cr, 1280, 400, 70, 0.3, 720, hex(0x4a4a86), hex(0x34356a), 0);
        // snowy caps
        c.save_png(dir / "layer2_mountains.png");
    }
    {
        Canvas c(1280, 720);
        cairo_t* cr = c.cr();
        sea(cr, rng, 430, 1280, 720, hex(0x3d4f8f), hex(0x1c2450), hex(0xfff0c8));
        // the moon's path on the water
        for (int i = 0; i < 18; ++i) {
            // The streaks grow and fade towards the viewer: from y 440, width 30 and opacity 0.5
            // to y 678, width 132 and opacity 0.16. They centre on 1020, the x of the disc in the
            // sky layer, so move both together.
            const double y = 440 + i * 14;
            const double w = 30 + i * 6;
            cairo_new_path(cr);
            rounded_rect(cr, 1020 - w / 2 + rng.uniform(-10, 10), y, w, 3, 1.5);
            set_color(cr, hex(0xfff4d6), 0.5 - i * 0.02);
            cairo_fill(cr);
        }
        c.save_png(dir / "layer3_lake.png");
    }
    {
        Canvas c(1280, 720);
        cairo_t* cr = c.cr();
        // the far jetty where the opponent stands
        cairo_new_path(cr);
        rounded_rect(cr, 380, 392, 340, 22, 6);
        fill_outline_pattern(cr, vertical_gradient(392, 414, {hex(0xb67a4f), hex(0x7a4a2c)}), 2.5);
        for (int i = 0; i < 6; ++i) {
            cairo_new_path(cr);
            // Six posts from 395 to 705, each 8 wide, stay under the deck, which ends at 720.
            cairo_rectangle(cr, 395 + i * 62, 414, 8, 40);
            fill_outline(cr, hex(0x6b3c22), 2);
        }
        // pine trees on both shores
        for (int i = 0; i < 14; ++i) {
            const bool left = i < 7;
            // The left trees stand around 10 to 310 and the right ones around 900 to 1248, leaving
            // the jetty between them uncovered.
            const double x = left ? 10 + i * 50 + rng.uniform(-10, 10)
                                  : 900 + (i - 7) * 58 + rng.uniform(-10, 10);
            const double base = 470 + rng.uniform(-15, 15);
            const double h = rng.uniform(110, 170);
            for (int tier = 0; tier < 3; ++tier) {
                // Tiers go from the bottom up, each painted over the last. They rise by 0.28 of h
                // but are 0.45 of h tall, so neighbours overlap; the half widths are 66, 44 and
                // 22.
                const double ty = base - tier * h * 0.28;
                const double tw = (3 - tier) * 22;
                cairo_new_path(cr);
                cairo_move_to(cr, x - tw, ty);
                cairo_line_to(cr, x, ty - h * 0.45);
                cairo_line_to(cr, x + tw, ty);
                cairo_close_path(cr);
                fill_outline_pattern(
                    cr, vertical_gradient(ty - h * 0.45, ty, {hex(0x3f7d6a), hex(0x1f4a44)}), 2);
            }
        }
        c.save_png(dir / "layer4_trees.png");
    }
    {
        Canvas c(1280, 720);
        cairo_t* cr = c.cr();
        stage_floor(cr, 0, 1280, 540, 720);
        string_lights(cr, 600, 470, 1290, 450, 40, 12,
                      {palette::sun, palette::rose, palette::mint});
        speaker_box(cr, 1180, 420, 90, 140);
        c.save_png(dir / "layer5_stage.png");
    }
    {
        Canvas c(1280, 720);
        cairo_t* cr = c.cr();
        // curtains at the sides, bunting along the top, the crowd below
        for (int side = 0; side < 2; ++side) {
            cairo_save(cr);
            if (side == 1) {
                // Mirrors the curtain for the right side: its edge at x 110 lands on 1280 - 110 =
                // 1170. The save and restore keep the flip away from the bunting and the crowd.
                cairo_translate(cr, 1280, 0);
                cairo_scale(cr, -1, 1);
            }
            cairo_new_path(cr);
            cairo_move_to(cr, 0, 0);
            cairo_line_to(cr, 110, 0);
            cairo_curve_to(cr, 80, 200, 40, 320, 60, 720);
            cairo_line_to(cr, 0, 720);
            cairo_close_path(cr);
            fill_outline_pattern(cr, vertical_gradient(0, 720, {hex(0xd8435a), hex(0x8e2440)}), 3);
            for (int f = 1; f < 4; ++f) {
                cairo_new_path(cr);
                cairo_move_to(cr, f * 25, 0);
                // The folds start at 25, 50 and 75 and gather to 14, 28 and 42, within the curtain
                // as it narrows from 110 to 60.
                cairo_curve_to(cr, f * 20, 200, f * 10, 320, f * 14, 720);
                set_color(cr, hex(0x6e1a34), 0.5);
                cairo_set_line_width(cr, 3);
                cairo_stroke(cr);
            }
            cairo_restore(cr);
        }
        bunting(cr, 100, 8, 1180, 8, 28,
                {palette::coral, palette::sun, palette::teal, palette::rose, palette::sky}, 14);
        for (int i = 0; i < 22; ++i) {
            // Heads 56 wide stand 60 apart before the jitter, so they nearly touch, and their
            // centres near y 700 let the bottom edge cut them off.
            const double x = 20 + i * 60 + rng.uniform(-12, 12);
            const double y = 700 + rng.uniform(-8, 14);
            cairo_new_path(cr);
            cairo_arc(cr, x, y, 28, 0, 2 * kPi);
            fill_outline(cr, hex(0x1e1836), 0);
            cairo_new_path(cr);
            cairo_arc(cr, x, y - 4, 18, kPi, 2 * kPi);
            set_color(cr, hex(0x2c2450));
            cairo_fill(cr);
            // Picks heads 2, 7, 12 and 17.
            if (i % 5 == 2) {
                // a raised glow stick
                limb(cr, {{x + 20, y - 10}, {x + 30, y - 70}}, 5, palette::mint, 1);
                glow(cr, x + 30, y - 70, 20, palette::mint, 0.6);
            }
        }
        c.save_png(dir / "foreground.png");
    }
}

}  // namespace

// Runs the four kinds of art one after another; none needs another's result. The singer values are
// positional: name, design, units, width, height, idle frames, sing frames and turning. A larger
// units value needs a larger canvas, as with 7.0 and 900x920.
void generate_stage_art(const Output& out) {
    note_atlas(out);
    singer_atlas(out, {"grelwick", cast::grelwick(), 5.0, 660, 700, 4, 3, true});
    singer_atlas(out, {"tamsorel", cast::tamsorel(), 5.0, 660, 660, 4, 3, false});
    singer_atlas(out, {"brindle", cast::brindle(), 7.0, 900, 920, 2, 2, false});
    singer_atlas(out, {"quillet", cast::quillet(), 7.0, 780, 880, 2, 2, false});
    orvanfield(out);
    lakeside_stage(out);
}

}  // namespace pelmarino::demo
