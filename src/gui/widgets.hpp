// The screen widgets of the menus and story pages. Each draws at once into the
// surface it is given and never presents; the only things kept between calls
// are the images and fonts the caller's caches hold.
#pragma once

#include "platform/events.hpp"
#include "platform/font_cache.hpp"
#include "platform/image.hpp"
#include "platform/image_cache.hpp"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmarino::gui {

inline constexpr int SCREEN_WIDTH = 1280;
inline constexpr int SCREEN_HEIGHT = 720;
inline constexpr int TEXTBOX_X = 30;
inline constexpr int TEXTBOX_Y = 400;
inline constexpr int TEXTBOX_WIDTH = 1200;
inline constexpr int TEXTBOX_HEIGHT = 200;
inline constexpr int TEXT_MARGIN = 20;

struct Point {
    int x = 0, y = 0;
};
struct Size {
    int w = 0, h = 0;
};

// What the widgets keep between frames: decoded images and open fonts. Both
// caches look at their files on every use, so an edited file shows at once.
struct DrawCache {
    explicit DrawCache(FontChain& chain) : fonts(chain) {}
    ImageFileCache images;
    FontFileCache fonts;
};

// One anti-aliased line in the game's font, top-left corner at `pos`.
void draw_text(SDL_Surface& screen, FontFileCache& fonts, std::string_view text, Point pos,
               Color color = {0, 0, 0, 255}, int font_size = 24);

// The box of a start-menu option without its label: pink, rounded, its
// outline thick when selected.
void draw_option_frame(SDL_Surface& screen, const Rect& box, bool selected);

// A start-menu box with its label centred in the default font.
void draw_option_box(SDL_Surface& screen, FontFileCache& fonts, std::string_view text, int x, int y,
                     int width, int height, bool selected);

// A prompt's box: a square frame (red when selected) with its text inside.
void draw_input_box(SDL_Surface& screen, FontFileCache& fonts, Point pos, int width, int height,
                    std::string_view text = {}, bool selected = false);

// The dialogue text box image, stretched to the text box's place. The file is
// looked at on every call and decoded again only when it changed.
void draw_textbox(SDL_Surface& screen, ImageFileCache& images);

// A character image, optionally scaled; a failure is logged and draws nothing.
void draw_character(SDL_Surface& screen, const std::string& image_path, Point pos,
                    std::optional<Size> size = std::nullopt);

// Edits the selected prompt buffer by one key-down; true when Return ends the
// entry. `selected` must index an existing buffer.
bool handle_input_event(const Event& event, std::vector<std::string>& input_texts,
                        std::size_t selected);

}  // namespace pelmarino::gui
