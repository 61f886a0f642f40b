/*
 * Paints option boxes, prompts, the dialogue box and character images with plain blits and fills,
 * and edits the prompts' text. The larger widgets build on the smaller: a labelled option draws
 * its frame first, and a prompt writes its text through the one-line text call. Whatever is drawn
 * later covers what is already there, so callers work from back to front. Key handling touches no
 * surface; it changes only the caller's strings.
 */
#include "gui/widgets.hpp"
#include "content/asset_paths.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/numeric.hpp"
#include "platform/text.hpp"
#include "rendering/utf8.hpp"

namespace pelmarino::gui {

void draw_text(SDL_Surface& screen, FontFileCache& fonts, std::string_view text, Point pos,
               Color color, int font_size) {
    auto line = render_text(fonts.get(kGameFontPath, font_size), text, color);
    blit(screen, *line, pos.x, pos.y);
}

void draw_option_frame(SDL_Surface& screen, const Rect& box, bool selected) {
    // The fill goes first, since it would cover the inner part of the outline; both use radius 12
    // so that their corners match.
    fill_rounded_rect(screen, box, {255, 182, 193, 255}, 12);
    if (selected) {
        outline_rounded_rect(screen, box, {255, 105, 180, 255}, 12, 3);
    } else {
        outline_rounded_rect(screen, box, {200, 100, 120, 255}, 12, 1);
    }
}

void draw_option_box(SDL_Surface& screen, FontFileCache& fonts, std::string_view text, int x, int y,
                     int width, int height, bool selected) {
    draw_option_frame(screen, {x, y, width, height}, selected);
    auto label = render_text(fonts.get_default(32), text, {0, 0, 0, 255});
    // Centres the label by halves rounded down: x 100 and width 300 give cx 250, and a label 81
    // wide starts at 250 - 40 = 210.
    const auto cx = x + static_cast<int>(floor_div(width, 2));
    const auto cy = y + static_cast<int>(floor_div(height, 2));
    blit(screen, *label, cx - static_cast<int>(floor_div(label->w, 2)),
         cy - static_cast<int>(floor_div(label->h, 2)));
}

void draw_input_box(SDL_Surface& screen, FontFileCache& fonts, Point pos, int width, int height,
                    std::string_view text, bool selected) {
    const Color frame = selected ? Color{255, 0, 0, 255} : Color{0, 0, 0, 255};
    outline_rect(screen, {pos.x, pos.y, width, height}, frame, 3);
    draw_text(screen, fonts, text, {pos.x + 5, pos.y + 5});
}

void draw_textbox(SDL_Surface& screen, ImageFileCache& images) {
    blit(screen,
         images.get(content::kTextBoxPath, Alpha::per_pixel, TEXTBOX_WIDTH, TEXTBOX_HEIGHT,
                    Filter::smooth),
         TEXTBOX_X, TEXTBOX_Y);
}

// Loads the file anew on every call, outside the image cache. Catching the failure here lets the
// rest of the frame be drawn, but a missing file is logged on each call.
void draw_character(SDL_Surface& screen, const std::string& image_path, Point pos,
                    std::optional<Size> size) {
    try {
        auto image = load_image(image_path, Alpha::per_pixel);
        if (size) {
            image = scale(*image, size->w, size->h, Filter::smooth);
        }
        blit(screen, *image, pos.x, pos.y);
    } catch (const std::exception& e) {
        log_line("Error loading character image '" + image_path + "': " + e.what());
    }
}

bool handle_input_event(const Event& event, std::vector<std::string>& input_texts,
                        std::size_t selected) {
    if (event.key == SDLK_RETURN) {
        return true;
    }
    // Return has already left above, so only an editing key with a bad index throws here.
    std::string& buffer = input_texts.at(selected);
    if (event.key == SDLK_BACKSPACE) {
        // What reads as the last character goes whole: never half of its UTF-8
        // bytes, an accent without its letter or part of an emoji sequence.
        const auto starts = grapheme_starts(buffer);
        // Indexing by size - 2 relies on the list ending with the buffer's length: "ab" gives 0,
        // 1, 2, and erasing from 1 leaves "a". An empty buffer has no such pair and stays as it
        // is.
        if (starts.size() > 1) {
            buffer.erase(starts[starts.size() - 2]);
        }
    } else {
        buffer += event.text;
    }
    return false;
}

}  // namespace pelmarino::gui
