// Pieces of scenery shared by the story backgrounds, the title art and the
// stage backdrops: skies, sea, hills, houses, bunting and lights.
#pragma once

#include <cairo.h>

#include <initializer_list>
#include <vector>

#include "canvas.hpp"

namespace pelmarino::demo {

void sky(cairo_t* cr, double w, double h, std::initializer_list<Rgb> stops);
void sun_disc(cairo_t* cr, double x, double y, double r, Rgb core, Rgb halo);
void cloud(cairo_t* cr, double x, double y, double s, Rgb c, double alpha);
void starfield(cairo_t* cr, Rng& rng, double w, double h, int count);
void sea(cairo_t* cr, Rng& rng, double y0, double w, double h, Rgb top, Rgb bottom, Rgb sparkle);
// A rolling hill line across the width, filled down to `bottom`.
void hills(cairo_t* cr, double w, double base_y, double amplitude, double phase, double bottom,
           Rgb top, Rgb low, double outline);
void house(cairo_t* cr, double x, double base_y, double w, double h, Rgb wall, Rgb roof,
           bool lit = false);
void bunting(cairo_t* cr, double x0, double y0, double x1, double y1, double sag,
             const std::vector<Rgb>& colours, double flag = 22);
void string_lights(cairo_t* cr, double x0, double y0, double x1, double y1, double sag, int bulbs,
                   const std::vector<Rgb>& colours);
void lighthouse(cairo_t* cr, double x, double base_y, double s, bool beam);
void sailboat(cairo_t* cr, double x, double y, double s, Rgb hull, Rgb sail);
// A wooden stage floor with a front edge, drawn from `top` down to `bottom`.
void stage_floor(cairo_t* cr, double x0, double x1, double top, double bottom);
void speaker_box(cairo_t* cr, double x, double y, double w, double h);

// Pixel effects on an image surface (RGB24 or ARGB32).
void add_grain(cairo_surface_t* s, Rng& rng, int amount);
// Breaks a picture the way a damaged save file would show it: torn rows, split
// colour channels, dead blocks and scan lines, drained towards red.
void corrupt_image(cairo_surface_t* s, Rng& rng);
void vignette(cairo_t* cr, double w, double h, double strength);

}  // namespace pelmarino::demo
