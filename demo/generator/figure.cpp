/*
 * Paints a cartoon person into a Cairo context from plain shapes, with the ground between the feet
 * near (0, 0) and y growing downwards, so the body lies at negative y. The two entry points at the
 * end choose which pieces to show and hand over to draw_impl, which turns design and pose into
 * three heights and passes these to the painters of the parts. Nothing is sorted by depth: later
 * shapes cover earlier ones, so the order of calls decides what is in front. Lean and head tilt
 * are rotations of the context, which is why most painters work in upright coordinates. The
 * context's transform and clip are put back before returning.
 */
#include "figure.hpp"

#include <cmath>
#include <numbers>

namespace pelmarino::demo {
namespace {

// Stroke width for the body's outlines, in the same units as the figure; small details use a
// fraction of it, so changing it rescales most of the line work together.
constexpr double kOutline = 1.6;
// Used only to place the head above the shoulders. The head, hair and hats are drawn with their
// own numbers, so changing this moves the head without resizing it.
constexpr double kHeadRadius = 17;

// Poses hold angles in degrees, while cairo_rotate, cairo_arc and std::sin take radians.
double rad(double deg) {
    return deg * std::numbers::pi / 180.0;
}

// Selects pieces within the body layer; the face ignores it. Trunk means legs, torso, hair, neck
// and head, that is, everything in the body except the arms. The defaults give a whole figure.
struct Parts {
    bool trunk = true;
    bool arm_left = true;
    bool arm_right = true;
};

// The heights the painters share, measured before lean and head tilt are applied. They are
// negative for a standing figure, and a smaller value is higher up.
struct Frame {
    double hip_y;
    double shoulder_y;
    double head_y;
};

// Builds the heights from the ground up. At height 1 with a neutral pose the hips are at -28 - 3 =
// -31, the shoulders at -58 and the head centre at -78. Height scales the legs only: at 1.18 the
// hips rise to -36.04, but the torso keeps its 27 units. Crouch and a positive bounce lower
// everything from the hips up.
Frame frame_of(const Design& d, const Pose& p) {
    const double leg = 28 * d.height;
    Frame f{};
    f.hip_y = -leg - 3 + p.crouch * 9 + p.bounce;
    f.shoulder_y = f.hip_y - 27;
    f.head_y = f.shoulder_y - kHeadRadius - 3;
    return f;
}

// The feet keep a fixed y whatever the pose, so bounce and crouch move the hips over planted shoes
// and the knees take up the difference.
void draw_legs(cairo_t* cr, const Design& d, const Pose& p, const Frame& f) {
    for (int side : {-1, 1}) {
        const double hip_x = side * 7.0;
        const double foot_x = side * (8.0 + p.leg_spread);
        // Crouching pushes the knees outwards and a little below the midpoint of hip and ankle.
        // With crouch 0.9, leg spread 6 and height 1, the hip is at -22.9 and the knee lands at
        // 17.8 to the side and -11.15 high, against 8.5 and -17 when standing.
        const double knee_x = side * (8.5 + p.crouch * 7 + p.leg_spread * 0.5);
        const double knee_y = (f.hip_y + (-3.0)) / 2 + p.crouch * 2;
        limb(cr, {{hip_x, f.hip_y}, {knee_x, knee_y}, {foot_x, -4.0}}, 8.5, d.legs, kOutline);
        // shoe
        cairo_new_path(cr);
        // The shoe is painted after the leg to cover its end, and is shifted outwards so that the
        // toes turn away from the middle.
        ellipse(cr, foot_x + side * 2.5, -2.8, 6.5, 3.6);
        fill_outline_pattern(cr, sphere_gradient(foot_x + side * 2.5, -2.8, 6.5, d.shoes),
                             kOutline);
    }
}

// Only lays the path and paints nothing, because draw_torso needs the same shape twice: once to
// fill and once as a clip. A long coat drops the hem to 16 below the hips instead of 5 and flares
// it wider.
void torso_path(cairo_t* cr, const Design& d, const Frame& f) {
    const double hem = f.hip_y + (d.long_coat ? 16 : 5);
    const double hem_w = d.long_coat ? 19 : 15.5;
    cairo_new_path(cr);
    cairo_move_to(cr, -10, f.shoulder_y);
    cairo_curve_to(cr, -15, f.shoulder_y, -14.5, f.shoulder_y + 6, -13, f.shoulder_y + 12);
    cairo_curve_to(cr, -12, f.shoulder_y + 18, -hem_w, hem - 6, -hem_w, hem);
    cairo_curve_to(cr, -6, hem + 2.5, 6, hem + 2.5, hem_w, hem);
    cairo_curve_to(cr, hem_w, hem - 6, 12, f.shoulder_y + 18, 13, f.shoulder_y + 12);
    cairo_curve_to(cr, 14.5, f.shoulder_y + 6, 15, f.shoulder_y, 10, f.shoulder_y);
    cairo_close_path(cr);
}

// The pose is unused here because lean is already in the context's transform when this runs.
void draw_torso(cairo_t* cr, const Design& d, const Pose&, const Frame& f) {
    torso_path(cr, d, f);
    // The shading runs sideways, lighter on the left and darker on the right, to agree with the
    // spheres, which are lit from the top left.
    cairo_pattern_t* p = cairo_pattern_create_linear(-16, 0, 16, 0);
    const Rgb hi = lighten(d.outfit, 0.18);
    const Rgb lo = darken(d.outfit, 0.2);
    cairo_pattern_add_color_stop_rgb(p, 0, hi.r, hi.g, hi.b);
    cairo_pattern_add_color_stop_rgb(p, 0.6, d.outfit.r, d.outfit.g, d.outfit.b);
    cairo_pattern_add_color_stop_rgb(p, 1, lo.r, lo.g, lo.b);
    fill_outline_pattern(cr, p, kOutline);

    // shirt front: a V of the accent colour with buttons
    cairo_save(cr);
    torso_path(cr, d, f);
    // Keeps the shirt front and belt inside the garment. The belt rectangle is 40 wide, more than
    // the waist, and relies on this clip to end at the torso's sides.
    cairo_clip(cr);
    cairo_new_path(cr);
    cairo_move_to(cr, -6, f.shoulder_y - 1);
    cairo_line_to(cr, 6, f.shoulder_y - 1);
    cairo_line_to(cr, 3.5, f.hip_y + (d.long_coat ? 16 : 6));
    cairo_line_to(cr, -3.5, f.hip_y + (d.long_coat ? 16 : 6));
    cairo_close_path(cr);
    fill_outline(cr, d.accent, kOutline * 0.8);
    for (int i = 0; i < 3; ++i) {
        cairo_new_path(cr);
        // The buttons sit 8, 15 and 22 below the shoulders; the last stays clear of the belt,
        // whose top edge is 25.5 below them.
        cairo_arc(cr, 0, f.shoulder_y + 8 + i * 7, 1.2, 0, 2 * std::numbers::pi);
        set_color(cr, darken(d.accent, 0.45));
        cairo_fill(cr);
    }
    // belt line
    cairo_new_path(cr);
    cairo_rectangle(cr, -20, f.hip_y - 1.5, 40, 3);
    set_color(cr, darken(d.outfit, 0.35), 0.55);
    cairo_fill(cr);
    // The clip has to be lifted before the collar, whose points rise 2 above the shoulder line and
    // would otherwise be cut off.
    cairo_restore(cr);

    // collar
    for (int side : {-1, 1}) {
        cairo_new_path(cr);
        cairo_move_to(cr, side * 2.5, f.shoulder_y - 0.5);
        cairo_line_to(cr, side * 9.5, f.shoulder_y - 2);
        cairo_line_to(cr, side * 7.0, f.shoulder_y + 6);
        cairo_close_path(cr);
        fill_outline(cr, lighten(d.outfit, 0.3), kOutline * 0.8);
    }
}

// Draws in a local frame with the hand at the origin and the microphone's head towards negative y,
// so angle 0 is upright and a positive angle tips the head to the right. The handle reaches 4 past
// the origin, which makes it stick out below the fist.
void draw_microphone(cairo_t* cr, double hx, double hy, double angle) {
    cairo_save(cr);
    cairo_translate(cr, hx, hy);
    cairo_rotate(cr, angle);
    // handle runs from the hand upwards in the local frame
    cairo_new_path(cr);
    rounded_rect(cr, -2.2, -12, 4.4, 16, 2);
    fill_outline_pattern(cr, vertical_gradient(-12, 4, {hex(0x5a5470), hex(0x2b2638)}), kOutline);
    cairo_new_path(cr);
    cairo_arc(cr, 0, -15, 4.6, 0, 2 * std::numbers::pi);
    fill_outline_pattern(cr, sphere_gradient(0, -15, 4.6, hex(0xc9cde0)), kOutline);
    cairo_new_path(cr);
    cairo_move_to(cr, -3.2, -15);
    cairo_line_to(cr, 3.2, -15);
    cairo_move_to(cr, 0, -18.5);
    cairo_line_to(cr, 0, -11.5);
    set_color(cr, hex(0x8a8ea6));
    cairo_set_line_width(cr, 0.7);
    cairo_stroke(cr);
    cairo_restore(cr);
}

// Finds elbow and hand by chaining two segments of 13.5 and 12.5. An angle of 0 hangs straight
// down, 90 points outwards and 180 straight up; side mirrors x, so equal angles give symmetrical
// arms. The elbow angle is added to the shoulder's, so it bends the forearm relative to the upper
// arm.
void draw_arm(cairo_t* cr, const Design& d, const Arm& arm, int side, const Frame& f,
              bool with_mic) {
    const double sx = side * 12.0;
    const double sy = f.shoulder_y + 3.5;
    const double a1 = rad(arm.shoulder);
    const double a2 = rad(arm.shoulder + arm.elbow);
    // For the right arm at shoulder 22 and elbow -118, the forearm's angle is -96. The elbow lands
    // at x = 12 + 5.06 = 17.06 and the hand at about x = 4.6, 14.7 below the shoulder line, which
    // puts the hand before the chest.
    const double ex = sx + side * std::sin(a1) * 13.5;
    const double ey = sy + std::cos(a1) * 13.5;
    const double hx = ex + side * std::sin(a2) * 12.5;
    const double hy = ey + std::cos(a2) * 12.5;
    limb(cr, {{sx, sy}, {ex, ey}, {hx, hy}}, 7.8, d.outfit, kOutline);
    // cuff
    const double cx = ex + side * std::sin(a2) * 9.5;
    // The cuff is a very short limb on the forearm, from 9.5 to 10.7 of its 12.5 length, and
    // slightly wider than the sleeve so that it shows as a band.
    const double cy = ey + std::cos(a2) * 9.5;
    limb(cr, {{cx, cy}, {cx + side * std::sin(a2) * 1.2, cy + std::cos(a2) * 1.2}}, 8.2,
         lighten(d.outfit, 0.3), kOutline * 0.6);
    if (with_mic) {
        // Held low, the microphone points at the mouth; raised, it follows the arm.
        double dx = 0.0;
        double dy = 0.0;
        if (hy > f.shoulder_y) {
            // The target (0, head_y + 10) is where draw_face centres the mouth. Lean needs no
            // correction because arm and head share it, but head tilt is not counted, so a tilted
            // mouth moves a little off the aim.
            dx = 0.0 - hx;
            dy = f.head_y + 10 - hy;
        } else {
            dx = side * std::sin(a2);
            dy = std::cos(a2);
        }
        // Rotating the upright direction (0, -1) by an angle gives (sin, -cos), hence atan2(dx,
        // -dy). With the hand at x = 4.6 and the mouth 24.7 above it, the result is about -10.6
        // degrees, leaning in towards the face.
        draw_microphone(cr, hx, hy, std::atan2(dx, -dy));
    }
    // The hand comes last so that it covers the end of the sleeve and the microphone's handle,
    // which makes it look gripped.
    cairo_new_path(cr);
    cairo_arc(cr, hx, hy, 4.6, 0, 2 * std::numbers::pi);
    fill_outline_pattern(cr, sphere_gradient(hx, hy, 4.6, d.skin), kOutline);
}

// The headphones rest round the neck. With y pointing down, an arc from 20 to 160 degrees passes
// through the bottom, so the band hangs below its centre. It is stroked twice, 4.4 wide in ink and
// then 2.2 in grey, which leaves an ink edge of 1.1 on either side.
void draw_headphones(cairo_t* cr, const Frame& f) {
    const double y = f.shoulder_y - 1;
    cairo_new_path(cr);
    cairo_arc(cr, 0, y - 3, 11, rad(20), rad(160));
    set_color(cr, palette::ink);
    cairo_set_line_width(cr, 4.4);
    cairo_stroke(cr);
    cairo_new_path(cr);
    cairo_arc(cr, 0, y - 3, 11, rad(20), rad(160));
    set_color(cr, hex(0x4a4560));
    cairo_set_line_width(cr, 2.2);
    cairo_stroke(cr);
    for (int side : {-1, 1}) {
        cairo_new_path(cr);
        ellipse(cr, side * 10.5, y + 1, 4.2, 5.2);
        fill_outline_pattern(cr, sphere_gradient(side * 10.5, y + 1, 5.2, palette::coral),
                             kOutline);
    }
}

// The hair behind the head. It must be painted before the head, and long_wavy even before the
// torso, as it falls about 46 below the head centre, close to the hips. draw_impl handles that
// difference in order; a new style reaching below the shoulders would need the same treatment.
void back_hair(cairo_t* cr, const Design& d, double hy) {
    const Rgb c = d.hair;
    cairo_new_path(cr);
    switch (d.hair_style) {
        case Hair::bob_bun:
            ellipse(cr, 0, hy + 1, 21.5, 20.5);
            fill_outline_pattern(cr, sphere_gradient(0, hy, 22, c), kOutline);
            cairo_new_path(cr);
            cairo_arc(cr, 15, hy - 16, 8.5, 0, 2 * std::numbers::pi);
            fill_outline_pattern(cr, sphere_gradient(15, hy - 16, 8.5, c), kOutline);
            break;
        case Hair::long_wavy:
            cairo_move_to(cr, -19, hy - 6);
            cairo_curve_to(cr, -26, hy + 10, -22, hy + 30, -25, hy + 44);
            cairo_curve_to(cr, -18, hy + 48, -12, hy + 42, -8, hy + 46);
            cairo_curve_to(cr, -2, hy + 40, 4, hy + 47, 9, hy + 44);
            cairo_curve_to(cr, 14, hy + 48, 20, hy + 45, 25, hy + 44);
            cairo_curve_to(cr, 22, hy + 30, 26, hy + 10, 19, hy - 6);
            cairo_close_path(cr);
            fill_outline_pattern(
                cr, vertical_gradient(hy - 10, hy + 46, {lighten(c, 0.15), c, darken(c, 0.2)}),
                kOutline);
            break;
        case Hair::ponytail:
            cairo_move_to(cr, 14, hy - 14);
            cairo_curve_to(cr, 34, hy - 18, 36, hy + 4, 30, hy + 22);
            cairo_curve_to(cr, 28, hy + 10, 24, hy + 2, 16, hy - 2);
            cairo_close_path(cr);
            fill_outline_pattern(cr, sphere_gradient(26, hy, 18, c), kOutline);
            cairo_new_path(cr);
            ellipse(cr, 0, hy - 1, 19, 18.5);
            fill_outline_pattern(cr, sphere_gradient(0, hy - 1, 19, c), kOutline);
            break;
        case Hair::spiky:
        case Hair::captain:
        case Hair::straw_hat:
            ellipse(cr, 0, hy - 1, 18.5, 18.5);
            fill_outline_pattern(cr, sphere_gradient(0, hy - 1, 19, c), kOutline);
            break;
    }
}

// The fringe or hat, painted over the finished head and beard but before the face, so brows and
// eyes stay visible where they meet the hair.
void front_hair(cairo_t* cr, const Design& d, double hy) {
    const Rgb c = d.hair;
    cairo_new_path(cr);
    switch (d.hair_style) {
        case Hair::bob_bun:
        case Hair::ponytail:
            // Angles 180 to 360 go over the top of the head from left to right, since y points
            // down; the lines then zigzag back to the left as the fringe.
            cairo_arc(cr, 0, hy - 1, 18.5, rad(180), rad(360));
            cairo_line_to(cr, 18, hy + 3);
            cairo_line_to(cr, 13, hy - 6);
            cairo_line_to(cr, 8, hy - 9);
            cairo_line_to(cr, 4, hy - 4);
            cairo_line_to(cr, -2, hy - 10);
            cairo_line_to(cr, -8, hy - 5);
            cairo_line_to(cr, -13, hy - 9);
            cairo_line_to(cr, -18, hy + 3);
            cairo_close_path(cr);
            fill_outline_pattern(cr, sphere_gradient(0, hy - 6, 20, c), kOutline);
            // a star clip
            cairo_new_path(cr);
            star(cr, -12, hy - 11, 4.2, 1.9, 5, 0.2);
            fill_outline(cr, palette::sun, kOutline * 0.7);
            break;
        case Hair::long_wavy: {
            cairo_arc(cr, 0, hy - 1, 18.8, rad(180), rad(360));
            cairo_line_to(cr, 19, hy + 6);
            cairo_curve_to(cr, 12, hy - 2, 4, hy - 8, -6, hy - 9);
            cairo_curve_to(cr, -12, hy - 6, -16, hy - 1, -19, hy + 6);
            cairo_close_path(cr);
            fill_outline_pattern(cr, sphere_gradient(0, hy - 6, 20, c), kOutline);
            // ribbon
            for (int side : {-1, 1}) {
                cairo_new_path(cr);
                cairo_move_to(cr, 8, hy - 17);
                cairo_line_to(cr, 8 + side * 8, hy - 23);
                cairo_line_to(cr, 8 + side * 8, hy - 11);
                cairo_close_path(cr);
                fill_outline(cr, palette::rose, kOutline * 0.8);
            }
            cairo_new_path(cr);
            cairo_arc(cr, 8, hy - 17, 2.6, 0, 2 * std::numbers::pi);
            fill_outline(cr, lighten(palette::rose, 0.2), kOutline * 0.8);
            break;
        }
        case Hair::spiky: {
            // The first eleven points climb over the crown from left to right as spikes, and the
            // last five return across the forehead. The path is empty at this point, so the first
            // cairo_line_to acts as a move.
            const double pts[][2] = {{-19, hy + 2}, {-24, hy - 12}, {-14, hy - 12}, {-16, hy - 26},
                                     {-5, hy - 18}, {-2, hy - 31},  {5, hy - 19},   {14, hy - 28},
                                     {14, hy - 14}, {25, hy - 14},  {19, hy + 2},   {13, hy - 7},
                                     {6, hy - 4},   {1, hy - 9},    {-6, hy - 4},   {-12, hy - 8}};
            for (const auto& pt : pts) {
                cairo_line_to(cr, pt[0], pt[1]);
            }
            cairo_close_path(cr);
            fill_outline_pattern(cr, sphere_gradient(0, hy - 12, 24, c), kOutline);
            break;
        }
        case Hair::captain: {
            // captain's cap: crown, band and peak, worn high enough to show the eyes
            const double cy = hy - 5;
            cairo_move_to(cr, -19, cy - 8);
            cairo_curve_to(cr, -24, cy - 26, 24, cy - 26, 19, cy - 8);
            cairo_close_path(cr);
            fill_outline_pattern(cr, sphere_gradient(0, cy - 16, 22, palette::white), kOutline);
            cairo_new_path(cr);
            // The band overlaps the crown's flat lower edge, and the peak starts exactly at the
            // band's bottom, so the three pieces read as one cap. The peak's curve gets no lower
            // than about hy - 5.5, above the eyes, whose tops are near hy - 3.
            rounded_rect(cr, -19.5, cy - 11, 39, 6, 2);
            fill_outline(cr, palette::navy, kOutline);
            cairo_new_path(cr);
            cairo_move_to(cr, -17, cy - 5);
            cairo_curve_to(cr, -8, cy + 1, 8, cy + 1, 17, cy - 5);
            cairo_close_path(cr);
            fill_outline(cr, darken(palette::navy, 0.3), kOutline);
            cairo_new_path(cr);
            star(cr, 0, cy - 16, 3.6, 1.6, 5);
            fill_outline(cr, palette::sun, kOutline * 0.6);
            break;
        }
        case Hair::straw_hat: {
            cairo_new_path(cr);
            ellipse(cr, 0, hy - 9, 30, 7);
            fill_outline_pattern(cr, sphere_gradient(0, hy - 9, 30, hex(0xf2d27a)), kOutline);
            cairo_new_path(cr);
            // The crown's flat base lies inside the brim's ellipse, so the brim has to be painted
            // first.
            cairo_move_to(cr, -15, hy - 10);
            cairo_curve_to(cr, -16, hy - 30, 16, hy - 30, 15, hy - 10);
            cairo_close_path(cr);
            fill_outline_pattern(cr, sphere_gradient(0, hy - 18, 18, hex(0xf2d27a)), kOutline);
            cairo_new_path(cr);
            rounded_rect(cr, -15.5, hy - 16, 31, 5, 1.5);
            fill_outline(cr, palette::coral, kOutline * 0.8);
            break;
        }
    }
}

// Covers the jaw and hangs below the chin. Its upper edge dips to about hy + 10.75 in the middle,
// close to the mouth at hy + 10, which stays visible because the face is painted later.
void draw_beard(cairo_t* cr, const Design& d, double hy) {
    cairo_new_path(cr);
    cairo_move_to(cr, -17, hy + 4);
    cairo_curve_to(cr, -19, hy + 22, -8, hy + 30, 0, hy + 30);
    cairo_curve_to(cr, 8, hy + 30, 19, hy + 22, 17, hy + 4);
    cairo_curve_to(cr, 10, hy + 13, -10, hy + 13, -17, hy + 4);
    cairo_close_path(cr);
    fill_outline_pattern(cr, sphere_gradient(0, hy + 14, 20, d.hair), kOutline);
}

void draw_eye(cairo_t* cr, const Design& d, const Pose& p, Eyes style, double x, double y,
              int side) {
    // Only the iris, pupil and highlights follow the gaze. Lashes, lids and the white of the wide
    // eye stay at (x, y), so looking aside moves the eye within its socket.
    const double px = x + p.look_x * 1.3;
    const double py = y + p.look_y * 1.0;
    auto open_eye = [&](double scale) {
        cairo_new_path(cr);
        ellipse(cr, px, py, 3.3 * scale, 4.5 * scale);
        cairo_pattern_t* g = vertical_gradient(py - 4.5, py + 4.5,
                                               {darken(d.eye, 0.5), d.eye, lighten(d.eye, 0.35)});
        // The context takes its own reference to the pattern, so ours can be released before the
        // fill.
        cairo_set_source(cr, g);
        cairo_pattern_destroy(g);
        cairo_fill(cr);
        cairo_new_path(cr);
        cairo_arc(cr, px - 1.1 * scale, py - 1.7 * scale, 1.35 * scale, 0, 2 * std::numbers::pi);
        // Both highlights share one path. The line Cairo adds from the first circle to the second
        // is retraced when the path closes, so it encloses no area and does not show.
        cairo_arc(cr, px + 1.1 * scale, py + 1.6 * scale, 0.6 * scale, 0, 2 * std::numbers::pi);
        set_color(cr, palette::white);
        cairo_fill(cr);
        // upper lash
        cairo_new_path(cr);
        cairo_arc(cr, x, y + 0.6, 4.3 * scale, rad(200), rad(340));
        set_color(cr, palette::ink);
        cairo_set_line_width(cr, 1.4);
        cairo_stroke(cr);
    };
    switch (style) {
        case Eyes::open:
            open_eye(1.0);
            break;
        case Eyes::wide:
            cairo_new_path(cr);
            ellipse(cr, x, y, 4.4, 5.4);
            fill_outline(cr, palette::white, 1.2);
            cairo_new_path(cr);
            cairo_arc(cr, px, py, 2.0, 0, 2 * std::numbers::pi);
            set_color(cr, d.eye);
            cairo_fill(cr);
            cairo_new_path(cr);
            cairo_arc(cr, px - 0.7, py - 0.8, 0.7, 0, 2 * std::numbers::pi);
            set_color(cr, palette::white);
            cairo_fill(cr);
            break;
        case Eyes::happy:
            cairo_new_path(cr);
            // This arc passes through the top and gives an arched, smiling eye; the closed eye
            // below uses 20 to 160 degrees and curves downwards instead.
            cairo_arc(cr, x, y + 2, 3.6, rad(200), rad(340));
            set_color(cr, palette::ink);
            cairo_set_line_width(cr, 1.7);
            cairo_stroke(cr);
            break;
        case Eyes::closed:
            cairo_new_path(cr);
            cairo_arc(cr, x, y - 1, 3.6, rad(20), rad(160));
            set_color(cr, palette::ink);
            cairo_set_line_width(cr, 1.7);
            cairo_stroke(cr);
            break;
        case Eyes::wink:
            // Only the eye on the right of the picture winks, drawn as a sideways V; the other
            // stays open.
            if (side < 0) {
                open_eye(1.0);
            } else {
                cairo_new_path(cr);
                cairo_move_to(cr, x - 3.5, y - 1.5);
                cairo_line_to(cr, x + 3, y + 0.5);
                cairo_line_to(cr, x - 3.5, y + 2.5);
                set_color(cr, palette::ink);
                cairo_set_line_width(cr, 1.6);
                cairo_stroke(cr);
            }
            break;
        case Eyes::determined:
            open_eye(1.0);
            cairo_new_path(cr);
            // A skin-coloured lid hides the top of the open eye and an ink line follows its lower
            // edge. The edge slopes down towards the nose: for the left eye it runs from y - 6.5
            // outside to y - 3.1 inside, so it cuts into the eye, which starts at y - 4.5, on the
            // inner side.
            cairo_move_to(cr, x - 4.6, y - 5.5 + (side < 0 ? -1.0 : 2.4));
            cairo_line_to(cr, x + 4.6, y - 5.5 + (side < 0 ? 2.4 : -1.0));
            cairo_line_to(cr, x + 4.6, y - 7.5);
            cairo_line_to(cr, x - 4.6, y - 7.5);
            cairo_close_path(cr);
            set_color(cr, d.skin);
            cairo_fill_preserve(cr);
            cairo_new_path(cr);
            cairo_move_to(cr, x - 4.6, y - 5.5 + (side < 0 ? -1.0 : 2.4));
            cairo_line_to(cr, x + 4.6, y - 5.5 + (side < 0 ? 2.4 : -1.0));
            set_color(cr, palette::ink);
            cairo_set_line_width(cr, 1.5);
            cairo_stroke(cr);
            break;
    }
}

// Each feature has its own layer bit, so features can be painted separately and still line up as
// long as design and pose agree. Runs inside the head's rotation set up by draw_impl. The blush
// needs both its layer and the pose's flag.
void draw_face(cairo_t* cr, const Design& d, const Pose& p, double hy, unsigned layers) {
    if (layers & layer_face_base && p.blush) {
        for (int side : {-1, 1}) {
            cairo_new_path(cr);
            ellipse(cr, side * 11, hy + 6.8, 3.4, 1.9);
            set_color(cr, palette::rose, 0.55);
            cairo_fill(cr);
        }
    }
    if (layers & layer_eyes) {
        Eyes right_style = p.eyes;
        draw_eye(cr, d, p, p.eyes, -6.8, hy + 1.5, -1);
        draw_eye(cr, d, p, right_style, 6.8, hy + 1.5, 1);
    }
    if (layers & layer_brows) {
        const Rgb c = darken(d.hair, 0.35);
        for (int side : {-1, 1}) {
            // Inner is the end by the nose, and a smaller y is higher. Angry gives inner hy - 3.9
            // and outer hy - 8.9, a frown; worried reverses the slope with hy - 8.1 and hy - 5.9.
            double inner_y = hy - 5.5;
            double outer_y = hy - 6.5;
            switch (p.brows) {
                case Brows::neutral:
                    break;
                case Brows::raised:
                    inner_y -= 2.5;
                    outer_y -= 2.0;
                    break;
                case Brows::angry:
                    inner_y += 1.6;
                    outer_y -= 2.4;
                    break;
                case Brows::worried:
                    inner_y -= 2.6;
                    outer_y += 0.6;
                    break;
            }
            cairo_new_path(cr);
            cairo_move_to(cr, side * 3.4, inner_y);
            cairo_curve_to(cr, side * 6, inner_y - 1.2, side * 8.5, outer_y - 0.8, side * 10.2,
                           outer_y);
            set_color(cr, c);
            cairo_set_line_width(cr, 1.8);
            cairo_stroke(cr);
        }
    }
    if (layers & layer_nose) {
        cairo_new_path(cr);
        if (p.nose == Nose::button) {
            cairo_arc(cr, 0.4, hy + 5.2, 1.5, rad(20), rad(160));
            set_color(cr, darken(d.skin, 0.35));
            cairo_set_line_width(cr, 1.1);
            cairo_stroke(cr);
        } else {
            cairo_arc(cr, 0, hy + 5.6, 0.9, 0, 2 * std::numbers::pi);
            set_color(cr, darken(d.skin, 0.3));
            cairo_fill(cr);
        }
    }
    if (layers & layer_mouth) {
        const double my = hy + 10;
        const Rgb dark = hex(0x7a2740);
        const Rgb tongue = hex(0xff7f8f);
        cairo_new_path(cr);
        switch (p.mouth) {
            case Mouth::smile:
                cairo_arc(cr, 0, my - 3, 4.2, rad(35), rad(145));
                set_color(cr, palette::ink);
                cairo_set_line_width(cr, 1.5);
                cairo_stroke(cr);
                break;
            case Mouth::smirk:
                cairo_move_to(cr, -3.5, my);
                cairo_curve_to(cr, -1, my + 1.2, 2.5, my + 0.6, 4.5, my - 2);
                set_color(cr, palette::ink);
                cairo_set_line_width(cr, 1.5);
                cairo_stroke(cr);
                break;
            case Mouth::flat:
                cairo_move_to(cr, -3, my);
                cairo_line_to(cr, 3, my);
                set_color(cr, palette::ink);
                cairo_set_line_width(cr, 1.5);
                cairo_stroke(cr);
                break;
            case Mouth::o:
                ellipse(cr, 0, my, 2.3, 2.8);
                fill_outline(cr, dark, 1.2);
                break;
            case Mouth::open:
            case Mouth::grin: {
                const double w = p.mouth == Mouth::grin ? 6.2 : 4.6;
                cairo_move_to(cr, -w, my - 2);
                cairo_line_to(cr, w, my - 2);
                cairo_curve_to(cr, w, my + 4.5, -w, my + 4.5, -w, my - 2);
                cairo_close_path(cr);
                fill_outline(cr, dark, 1.3);
                cairo_save(cr);
                cairo_move_to(cr, -w, my - 2);
                cairo_line_to(cr, w, my - 2);
                cairo_curve_to(cr, w, my + 4.5, -w, my + 4.5, -w, my - 2);
                cairo_close_path(cr);
                // The tongue's ellipse reaches to my + 5.3, but the mouth ends near my + 2.9, so
                // the mouth's own shape is laid again as a clip. The grin's teeth use the same
                // clip. The singing mouth needs none, as its tongue fits inside.
                cairo_clip(cr);
                cairo_new_path(cr);
                ellipse(cr, 0, my + 3.4, w * 0.55, 1.9);
                set_color(cr, tongue);
                cairo_fill(cr);
                if (p.mouth == Mouth::grin) {
                    cairo_new_path(cr);
                    cairo_rectangle(cr, -w, my - 2.2, 2 * w, 1.6);
                    set_color(cr, palette::white);
                    cairo_fill(cr);
                }
                cairo_restore(cr);
                break;
            }
            case Mouth::sing:
                ellipse(cr, 0, my + 0.5, 3.2, 4.0);
                fill_outline(cr, dark, 1.3);
                cairo_new_path(cr);
                ellipse(cr, 0, my + 2.6, 2.0, 1.3);
                set_color(cr, tongue);
                cairo_fill(cr);
                break;
        }
    }
}

void draw_impl(cairo_t* cr, const Design& d, const Pose& p, unsigned layers, Parts parts) {
    const Frame f = frame_of(d, p);
    cairo_save(cr);
    if (layers & layer_body) {
        if (parts.trunk) {
            // The legs go before the lean is applied, so the feet stay on the ground while the
            // upper body tips.
            draw_legs(cr, d, p, f);
        }
    }
    // everything above the hips leans around the hips
    cairo_translate(cr, 0, f.hip_y);
    cairo_rotate(cr, rad(p.lean));
    cairo_translate(cr, 0, -f.hip_y);
    if (layers & layer_body) {
        if (parts.trunk) {
            if (d.hair_style == Hair::long_wavy) {
                // The long hair needs its own copy of the head's tilt: it goes behind the torso,
                // before the head's transform is set, yet has to move with the head.
                cairo_save(cr);
                cairo_translate(cr, 0, f.shoulder_y - 3);
                cairo_rotate(cr, rad(p.head_tilt));
                cairo_translate(cr, 0, -(f.shoulder_y - 3));
                back_hair(cr, d, f.head_y);
                cairo_restore(cr);
            }
            draw_torso(cr, d, p, f);
            if (d.headphones) {
                draw_headphones(cr, f);
            }
        }
    }
    // The tilt is applied on top of the lean and turns about the neck, 3 above the shoulders. The
    // matching restore ends it before the arms are drawn.
    cairo_save(cr);
    cairo_translate(cr, 0, f.shoulder_y - 3);
    cairo_rotate(cr, rad(p.head_tilt));
    cairo_translate(cr, 0, -(f.shoulder_y - 3));
    const double hy = f.head_y;
    if (layers & layer_body && parts.trunk) {
        if (d.hair_style != Hair::long_wavy) {
            back_hair(cr, d, hy);
        }
        // neck and head
        cairo_new_path(cr);
        rounded_rect(cr, -4, hy + 12, 8, 9, 2);
        fill_outline(cr, darken(d.skin, 0.12), kOutline);
        for (int side : {-1, 1}) {
            cairo_new_path(cr);
            // The ears are laid before the face shape, which hides their inner halves; the neck
            // likewise tucks under the chin.
            cairo_arc(cr, side * 16.5, hy + 3, 3.6, 0, 2 * std::numbers::pi);
            fill_outline(cr, d.skin, kOutline);
        }
        cairo_new_path(cr);
        cairo_move_to(cr, -16.5, hy - 4);
        cairo_curve_to(cr, -17.5, hy + 10, -9, hy + 17.5, 0, hy + 17.5);
        cairo_curve_to(cr, 9, hy + 17.5, 17.5, hy + 10, 16.5, hy - 4);
        cairo_curve_to(cr, 15, hy - 20, -15, hy - 20, -16.5, hy - 4);
        cairo_close_path(cr);
        fill_outline_pattern(cr, sphere_gradient(0, hy, 18, d.skin), kOutline);
        if (d.beard) {
            draw_beard(cr, d, hy);
        }
        front_hair(cr, d, hy);
    }
    draw_face(cr, d, p, hy, layers);
    cairo_restore(cr);
    // The arms come after the face, so a raised hand or the microphone passes in front of it.
    if (layers & layer_body) {
        if (parts.arm_left) {
            draw_arm(cr, d, p.left, -1, f, false);
        }
        if (parts.arm_right) {
            draw_arm(cr, d, p.right, 1, f, d.mic);
        }
    }
    cairo_restore(cr);
}

}  // namespace

void draw_figure(cairo_t* cr, const Design& design, const Pose& pose, unsigned layers) {
    draw_impl(cr, design, pose, layers, Parts{});
}

// Splits the body, without a face, in two: the left half carries the trunk and left arm, the right
// half just the right arm and any microphone. Painting left and then right with the same design
// and pose repeats the body order of draw_figure.
void draw_half_figure(cairo_t* cr, const Design& design, const Pose& pose, Half half) {
    if (half == Half::left) {
        draw_impl(cr, design, pose, layer_body, Parts{true, true, false});
    } else {
        draw_impl(cr, design, pose, layer_body, Parts{false, false, true});
    }
}

}  // namespace pelmarino::demo
