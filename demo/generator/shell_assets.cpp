// The start screen's pictures: the window icon, the dialogue box, the title
// backdrop and the corrupted menu.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cast.hpp"
#include "generate.hpp"
#include "scenery.hpp"

namespace pelmarino::demo {
namespace {

// The scene's coordinates below are written for this size, so changing it would not move or
// rescale most of the picture.
constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// The game's icon, a coral disc with a music note, drawn `size` pixels across
// (the design is 32 units across).
void draw_icon(int size, const std::filesystem::path& file) {
    Canvas c(size, size);
    cairo_t* cr = c.cr();
    // Everything after this is in design units, line widths included, so a 64 pixel icon is the 32
    // pixel one at twice the scale. The disc's outline reaches 14.5 + 0.8 units from the centre
    // and stays inside the 16 available.
    cairo_scale(cr, size / 32.0, size / 32.0);
    cairo_new_path(cr);
    cairo_arc(cr, 16, 16, 14.5, 0, 2 * std::numbers::pi);
    fill_outline_pattern(cr, sphere_gradient(16, 16, 15, palette::coral), 1.6);
    cairo_new_path(cr);
    cairo_arc(cr, 16, 16, 11.5, 0, 2 * std::numbers::pi);
    set_color(cr, palette::sun, 0.9);
    cairo_set_line_width(cr, 1.2);
    cairo_stroke(cr);
    music_note(cr, 10.5, 14, 14, palette::cream);
    c.save_png(file);
}

void icon(const Output& out) {
    draw_icon(32, out.asset("icons/icon32.png"));
}

void text_box(const Output& out) {
    Canvas c(1200, 200);
    cairo_t* cr = c.cr();
    // soft drop shadow
    cairo_new_path(cr);
    // The shadow is the panel's own shape moved 4 right and 8 down, ending at (1194, 196), which
    // still fits the 1200 by 200 canvas.
    rounded_rect(cr, 8, 12, 1186, 184, 30);
    set_color(cr, palette::ink, 0.18);
    cairo_fill(cr);
    cairo_new_path(cr);
    rounded_rect(cr, 4, 4, 1186, 184, 30);
    cairo_pattern_t* g = vertical_gradient(4, 188, {hex(0xfffaf0), hex(0xffeef0)});
    cairo_set_source(cr, g);
    cairo_pattern_destroy(g);
    // The gradient has no alpha of its own, so the panel is filled in a group and the group is
    // painted at 0.86. The shadow beneath shows through slightly.
    cairo_push_group(cr);
    cairo_fill_preserve(cr);
    cairo_pop_group_to_source(cr);
    cairo_paint_with_alpha(cr, 0.86);
    cairo_new_path(cr);
    rounded_rect(cr, 4, 4, 1186, 184, 30);
    set_color(cr, palette::coral);
    cairo_set_line_width(cr, 5);
    cairo_stroke(cr);
    cairo_new_path(cr);
    rounded_rect(cr, 13, 13, 1168, 166, 22);
    set_color(cr, palette::rose, 0.8);
    cairo_set_line_width(cr, 1.6);
    // Cairo copies the dash lengths during the call, so a temporary array is enough.
    cairo_set_dash(cr, std::array<double, 2>{10, 7}.data(), 2, 0);
    cairo_stroke(cr);
    // The dash pattern is part of the context's state and would otherwise break up the outlines of
    // the ornaments.
    cairo_set_dash(cr, nullptr, 0, 0);
    // little ornaments in the corners, clear of the text
    for (const auto& [x, y] : {std::pair{1165.0, 26.0}, std::pair{1150.0, 168.0}}) {
        cairo_new_path(cr);
        star(cr, x, y, 9, 4, 5, 0.1);
        fill_outline(cr, palette::sun, 1.5);
    }
    cairo_new_path(cr);
    heart(cr, 1172, 150, 6);
    fill_outline(cr, palette::rose, 1.3);
    c.save_png(out.asset("icons/text_box.png"));
}

// The title art's world: a harbour festival at sunset with the three singers.
void title_scene(cairo_t* cr, Rng& rng) {
    // The sky ends at 470 while the sea begins at 440, so the overlap leaves no gap at the
    // horizon. The sun reaches down to 500 and is drawn before the sea, which makes it look half
    // sunk.
    sky(cr, kWidth, 470,
        {hex(0x6a5acd), hex(0xb58ad8), hex(0xff9fb0), hex(0xffc58a), hex(0xffe29a)});
    sun_disc(cr, 930, 430, 70, hex(0xfff0a0), hex(0xffb36b));
    cloud(cr, 230, 120, 60, hex(0xffd9e6), 0.85);
    cloud(cr, 700, 70, 45, hex(0xffe4ef), 0.7);
    cloud(cr, 1150, 160, 55, hex(0xffd0dc), 0.8);
    // This is the scene's only use of rng, so the caller's seed changes nothing but the glints,
    // and the generator is left advanced for whatever the caller does next.
    sea(cr, rng, 440, kWidth, kHeight, hex(0xff9f8a), hex(0x4a5fa8), hex(0xfff1c2));
    // far hill with the town on the left
    hills(cr, kWidth, 450, 30, 0.4, 480, hex(0x8f6fb8), hex(0x6e58a0), 0);
    lighthouse(cr, 90, 470, 1.3, false);
    sailboat(cr, 1150, 500, 0.9, palette::coral, palette::cream);
    sailboat(cr, 380, 470, 0.45, palette::teal, palette::cream);
    // the pier stage
    cairo_new_path(cr);
    cairo_rectangle(cr, 430, 600, 850, 130);
    fill_vertical(cr, 600, 720, {hex(0x8c5433), hex(0x5c3320)});
    for (int i = 0; i < 9; ++i) {
        cairo_new_path(cr);
        rounded_rect(cr, 450 + i * 100, 610, 16, 110, 4);
        fill_outline(cr, hex(0x6b3c22), 2);
    }
    // The floor is drawn after the pier and covers its top edge down to 610, where the posts
    // begin.
    stage_floor(cr, 420, 1290, 560, 610);
    string_lights(cr, 420, 250, 1290, 230, 90, 16,
                  {palette::sun, palette::rose, palette::mint, palette::sky});
    bunting(cr, 430, 300, 1290, 290, 70,
            {palette::coral, palette::sun, palette::teal, palette::rose, palette::sky}, 20);
    // the singers, a little overlapping
    const struct {
        // The array's order is the painting order: the last singer stands between the other two,
        // is slightly larger and overlaps them in front.
        Design d;
        cast::Move move;
        double x;
        double scale;
    } singers[] = {{cast::mirelle(), cast::Move::up, 610, 3.3},
                   {cast::grelwick(), cast::Move::down, 1150, 3.3},
                   {cast::tamsorel(), cast::Move::right, 860, 3.6}};
    for (const auto& s : singers) {
        cairo_save(cr);
        cairo_new_path(cr);
        // The shadow uses scene coordinates, so it has to come before the translate and scale that
        // put the figure's origin at (x, 590).
        ellipse(cr, s.x, 588, 60, 10);
        set_color(cr, palette::ink, 0.25);
        cairo_fill(cr);
        cairo_translate(cr, s.x, 590);
        cairo_scale(cr, s.scale, s.scale);
        Pose p = cast::sing_pose(s.move, 0, 3);
        // Only the first singer has the up move, so this changes just that face.
        if (s.move == cast::Move::up) {
            p.eyes = Eyes::happy;
        }
        draw_figure(cr, s.d, p);
        cairo_restore(cr);
    }
    const Rgb notes[] = {palette::coral, palette::teal, palette::sun, palette::lavender,
                         palette::rose};
    const double spots[][3] = {{520, 250, 38},  {760, 170, 30}, {990, 130, 42},
                               {1210, 330, 30}, {700, 330, 26}, {460, 420, 28}};
    int i = 0;
    for (const auto& s : spots) {
        // There are six spots and five colours, so the remainder gives the last note the first
        // colour again.
        music_note(cr, s[0], s[1], s[2], notes[i++ % 5]);
    }
}

void title_logo(cairo_t* cr, const Font& font) {
    cairo_save(cr);
    cairo_translate(cr, 300, 150);
    cairo_rotate(cr, -0.06);
    // The dark copy, offset by 6 and 10, goes down first and serves as a drop shadow for the
    // outlined cream lettering.
    text(cr, font, "Pelmarino", 6, 10, 100, palette::ink, Align::centre, 0);
    text(cr, font, "Pelmarino", 0, 0, 100, palette::cream, Align::centre, 7, palette::plum);
    cairo_restore(cr);
    cairo_save(cr);
    cairo_translate(cr, 300, 150);
    // The same origin and angle as the name, so the ribbon tilts along with it. The negative angle
    // lifts the right-hand end.
    cairo_rotate(cr, -0.06);
    cairo_new_path(cr);
    rounded_rect(cr, -150, 22, 300, 40, 20);
    fill_outline(cr, palette::coral, 3);
    text(cr, font, "a seaside song story", 0, 50, 24, palette::cream, Align::centre);
    cairo_restore(cr);
    // The stars are placed after the restore, in untilted canvas coordinates.
    for (const auto& [x, y, r] : {std::tuple{50.0, 60.0, 14.0}, std::tuple{560.0, 60.0, 10.0},
                                  std::tuple{490.0, 215.0, 12.0}}) {
        cairo_new_path(cr);
        star(cr, x, y, r, r * 0.45, 5, 0.2);
        fill_outline(cr, palette::sun, 2.5);
    }
}

void title_screen(const Output& out) {
    Canvas c(kWidth, kHeight, true);
    // A generator of its own with a constant seed keeps this picture independent of the others.
    Rng rng(11);
    title_scene(c.cr(), rng);
    title_logo(c.cr(), out.font);
    // The vignette comes after the logo, so the lettering near the edges is darkened along with
    // the scene.
    vignette(c.cr(), kWidth, kHeight, 0.25);
    c.save_png(out.asset("screens/all_singers.png"));
}

void corrupted_menu(const Output& out) {
    Canvas c(kWidth, kHeight, true);
    cairo_t* cr = c.cr();
    Rng rng(66);
    title_scene(cr, rng);
    cairo_new_path(cr);
    cairo_rectangle(cr, 0, 0, kWidth, kHeight);
    set_color(cr, hex(0x200008), 0.55);
    cairo_fill(cr);
    // Both texts are written before the corruption so that they are torn along with the scene. The
    // slots and frame come after it and keep clean edges.
    text(cr, out.font, "ERR 0x0F: save data unreadable", 40, 690, 22, hex(0xff3050));
    text(cr, out.font, "Pelmarino", 880, 120, 70, hex(0x501020), Align::centre);
    // The generator continues from where the sea left it, so a change in the number of glints
    // would also move the damage.
    corrupt_image(c.surface(), rng);
    // what is left of the menu: dark slots where the options were
    for (int i = 0; i < 3; ++i) {
        cairo_new_path(cr);
        // The slots start at 243, 293 and 343 and are 46 high, leaving gaps of 4. The middle one
        // is pushed 7 to the right to look knocked out of line.
        rounded_rect(cr, 525 + (i == 1 ? 7 : 0), 243 + 50 * i, 330, 46, 12);
        set_color(cr, hex(0x0c0408), 0.88);
        cairo_fill_preserve(cr);
        set_color(cr, hex(0x8a1030), 0.8);
        cairo_set_line_width(cr, 1.5);
        cairo_stroke(cr);
    }
    // and the title's frame, outlined in warning red
    cairo_new_path(cr);
    rounded_rect(cr, 470, 90, 380, 70, 10);
    set_color(cr, hex(0xff2040), 0.9);
    cairo_set_line_width(cr, 3);
    cairo_stroke(cr);
    vignette(cr, kWidth, kHeight, 0.7);
    c.save_png(out.asset("screens/gmenu.png"));
}

}  // namespace

void generate_desktop_icons(const std::filesystem::path& root) {
    for (const int size : DESKTOP_ICON_SIZES) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        // Size 48 goes to hicolor/48x48/apps/pelmarino.png, the layout in which Linux desktops
        // look up icons by size.
        const std::filesystem::path folder = root / "hicolor" / name / "apps";
        // Folders that already exist are accepted, so the icons can be generated again over an
        // earlier run; a real failure throws.
        std::filesystem::create_directories(folder);
        draw_icon(size, folder / "pelmarino.png");
    }
}

void generate_shell_assets(const Output& out) {
    // The four steps share only the output settings, with separate canvases and generators, so
    // their order does not affect the pictures.
    icon(out);
    text_box(out);
    title_screen(out);
    corrupted_menu(out);
}

}  // namespace pelmarino::demo
