// The short video a chart event lays over the stage: fireworks over the
// harbour, three seconds at 30 frames per second.
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include <cmath>
#include <numbers>
#include <vector>

#include "generate.hpp"
#include "core/error.hpp"
#include "scenery.hpp"

namespace pelmarino::demo {
namespace {

// Draws an animated harbour scene with cairo, encodes it through OpenCV and then decodes the
// result to prove it is playable. generate_video holds the firework list and one canvas, and for
// each frame it calls draw_frame with the time in seconds, converts the pixels and hands them to
// the writer. Nothing carries over between frames except the canvas, since every position and fade
// is computed from that time alone. The writer must be released before the file is read back.
constexpr int kWidth = 640;
constexpr int kHeight = 360;
constexpr int kFps = 30;
constexpr int kFrames = 90;

// One rocket: it climbs for 0.7 s from launch, then bursts at (x, peak_y) and fades over 1.4 s. A
// launch at 0.35 bursts at 1.05 and is gone by 2.45.
struct Firework {
    double launch;  // seconds
    double x;
    double peak_y;
    Rgb colour;
    int sparks;
};

void draw_frame(cairo_t* cr, const Font& font, const std::vector<Firework>& shows, double t,
                Rng seed_rng) {
    Rng rng = seed_rng;  // the same town and stars in every frame
    sky(cr, kWidth, kHeight, {hex(0x0e1233), hex(0x2a2566), hex(0x4a3a7e)});
    starfield(cr, rng, kWidth, 200, 40);
    sea(cr, rng, 270, kWidth, kHeight, hex(0x2f3a78), hex(0x141a3d), hex(0x8fa0ff));
    for (int i = 0; i < 6; ++i) {
        house(cr, 10 + i * 58, 272, 50, 40 + (i % 3) * 10, hex(0x3a3466), hex(0x2a244f), true);
    }
    lighthouse(cr, 560, 272, 0.8, true);
    for (const Firework& f : shows) {
        const double age = t - f.launch;
        if (age < 0) {
            continue;
        }
        const double rise = 0.7;
        if (age < rise) {
            // 1.57 is about a quarter turn, so the climb starts fast and slows at the top. With
            // peak_y 90, y goes from 270 through about 143 at half time to 90.
            const double y = kHeight - 90 - (kHeight - 90 - f.peak_y) * std::sin(age / rise * 1.57);
            glow(cr, f.x, y, 10, palette::sun, 0.9);
            limb(cr, {{f.x, y}, {f.x, y + 24}}, 2, hex(0xffe9a8), 0);
            continue;
        }
        const double b = age - rise;
        const double fade = std::max(0.0, 1.0 - b / 1.4);
        if (fade <= 0) {
            continue;
        }
        if (b < 0.2) {
            glow(cr, f.x, f.peak_y, 90 * (1 - b / 0.2), palette::white, 0.5);
        }
        for (int k = 0; k < f.sparks; ++k) {
            const double a = 2 * std::numbers::pi * k / f.sparks;
            // Neighbouring sparks get speeds 95, 113 and 131, which spreads the burst into three
            // rings.
            const double speed = 95 + (k % 3) * 18;
            // The exponential acts as drag: sparks shoot out, then settle near speed * 2.2 / 2.8,
            // about 75 pixels for speed 95.
            const double r = speed * (1 - std::exp(-b * 2.8)) / 2.8 * 2.2;
            const double sx = f.x + std::cos(a) * r;
            // The squared term is gravity, since y grows downwards; it adds about 59 pixels by the
            // end of the fade.
            const double sy = f.peak_y + std::sin(a) * r + 30 * b * b;
            glow(cr, sx, sy, 9, f.colour, 0.8 * fade);
            cairo_new_path(cr);
            cairo_arc(cr, sx, sy, 2.2, 0, 2 * std::numbers::pi);
            set_color(cr, lighten(f.colour, 0.6), fade);
            cairo_fill(cr);
        }
    }
    // the caption fades in for the second half
    const double caption = std::clamp((t - 1.2) / 0.5, 0.0, 1.0);
    if (caption > 0) {
        cairo_save(cr);
        // The text and its outline are drawn opaque into a group and faded as one, so the outline
        // does not show through half-transparent letters.
        cairo_push_group(cr);
        text(cr, font, "Happy Lantern Festival!", kWidth / 2.0, 330, 34, palette::cream,
             Align::centre, 4, palette::plum);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, caption);
        cairo_restore(cr);
    }
}

}  // namespace

void generate_video(const Output& out) {
    const std::filesystem::path path = out.asset("video/default.mp4");
    std::filesystem::create_directories(path.parent_path());
    const std::vector<Firework> shows = {
        {0.0, 160, 90, palette::coral, 24}, {0.35, 470, 70, palette::mint, 28},
        {0.8, 320, 110, palette::sun, 32},  {1.3, 120, 80, palette::lavender, 24},
        {1.6, 520, 100, palette::rose, 28}, {2.0, 330, 60, palette::sky, 36},
    };
    cv::VideoWriter writer(path.string(), cv::VideoWriter::fourcc('m', 'p', '4', 'v'), kFps,
                           cv::Size(kWidth, kHeight));
    if (!writer.isOpened()) {
        throw Error(path.string() + ": the video encoder cannot be opened");
    }
    Canvas canvas(kWidth, kHeight, true);
    const Rng scenery_seed(77);
    for (int i = 0; i < kFrames; ++i) {
        draw_frame(canvas.cr(), out.font, shows, static_cast<double>(i) / kFps, scenery_seed);
        // Cairo must finish pending drawing before its memory is read directly; the Mat below
        // wraps that memory without copying it.
        cairo_surface_flush(canvas.surface());
        // Cairo's RGB24 pixels lie in memory as blue, green, red, unused.
        const cv::Mat bgrx(
            kHeight, kWidth, CV_8UC4, cairo_image_surface_get_data(canvas.surface()),
            static_cast<std::size_t>(cairo_image_surface_get_stride(canvas.surface())));
        cv::Mat bgr;
        cv::cvtColor(bgrx, bgr, cv::COLOR_BGRA2BGR);
        writer.write(bgr);
    }
    // Releasing finishes the file; until then it may be incomplete for the reader below.
    writer.release();
    // Read it back: a video the game cannot open would only show as a silent no-op.
    cv::VideoCapture check(path.string());
    cv::Mat frame;
    int frames = 0;
    cv::Size size;
    // A file that cannot be opened makes the first read fail, so it ends as zero frames and is
    // rejected below.
    while (check.read(frame)) {
        ++frames;
        size = frame.size();
    }
    if (frames != kFrames || size != cv::Size(kWidth, kHeight)) {
        throw Error(path.string() + ": reads back " + std::to_string(frames) +
                    " frames instead of " + std::to_string(kFrames));
    }
}

}  // namespace pelmarino::demo
