// The one character painter behind every person in the demo: story sprites,
// stage singers and the title art. A figure is drawn in a unit frame whose
// origin is the middle point between the feet; it stands about 100 units tall.
#pragma once

#include <cairo.h>

#include "canvas.hpp"

namespace pelmarino::demo {

enum class Hair { bob_bun, spiky, long_wavy, captain, ponytail, straw_hat };
enum class Eyes { open, happy, closed, wink, wide, determined };
enum class Brows { neutral, raised, angry, worried };
enum class Mouth { smile, open, o, flat, grin, sing, smirk };
enum class Nose { button, dot };

struct Design {
    Rgb skin = palette::peach;
    Rgb hair = palette::coral;
    Rgb outfit = palette::teal;
    Rgb accent = palette::sun;
    Rgb legs = palette::navy;
    Rgb shoes = palette::ink;
    Rgb eye = palette::navy;
    Hair hair_style = Hair::bob_bun;
    double height = 1.0;  // leg length factor
    bool long_coat = false;
    bool mic = false;
    bool headphones = false;
    bool beard = false;
};

struct Arm {
    double shoulder = 12;  // degrees away from hanging straight down, outwards
    double elbow = 10;     // further bend at the elbow, outwards
};

struct Pose {
    Arm left;
    Arm right;
    double lean = 0;       // degrees, positive leans to the right of the picture
    double crouch = 0;     // 0 standing .. 1 deep knee bend
    double head_tilt = 0;  // degrees
    double bounce = 0;     // units, negative lifts the whole body
    double look_x = 0;     // pupils, -1 .. 1
    double look_y = 0;
    double leg_spread = 0;
    Eyes eyes = Eyes::open;
    Brows brows = Brows::neutral;
    Mouth mouth = Mouth::smile;
    Nose nose = Nose::button;
    bool blush = true;
};

enum Layer : unsigned {
    layer_body = 1,       // everything but the face
    layer_face_base = 2,  // cheeks
    layer_eyes = 4,
    layer_brows = 8,
    layer_mouth = 16,
    layer_nose = 32,
    layer_face = 2 | 4 | 8 | 16 | 32,
    layer_all = 63,
};

// Draws the figure at the current transformation (origin between the feet).
void draw_figure(cairo_t* cr, const Design& design, const Pose& pose, unsigned layers = layer_all);

// The left or right half of a figure's body (arm and shoulder side included),
// for characters composed from two half poses.
enum class Half { left, right };
void draw_half_figure(cairo_t* cr, const Design& design, const Pose& pose, Half half);

}  // namespace pelmarino::demo
