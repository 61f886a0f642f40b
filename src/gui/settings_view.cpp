// Drawing of the settings screen, in the start menu's look: its backdrop,
// its pink option boxes and the default font.
#include "gui/settings_screen.hpp"
#include "gui/shell.hpp"
#include "platform/image.hpp"
#include "platform/text.hpp"

namespace pelmarino::gui {

namespace {

constexpr Color kInk{0, 0, 0, 255};
constexpr Color kFaint{110, 60, 75, 255};
constexpr Color kSlotFill{255, 235, 240, 255};
constexpr Color kChosen{255, 0, 0, 255};

enum class Align { left, centre };

void draw_label(SDL_Surface& screen, TTF_Font& font, std::string_view text, const Rect& box,
                Align align, Color color = kInk) {
    if (text.empty()) {
        return;
    }
    auto line = render_text(font, text, color);
    const int x = align == Align::left ? box.x : box.x + (box.w - line->w) / 2;
    blit(screen, *line, x, box.y + (box.h - line->h) / 2);
}

bool is_bind(int row) {
    return row >= static_cast<int>(SettingsRow::keys_left) &&
           row <= static_cast<int>(SettingsRow::pad_right);
}
bool is_pad(int row) {
    return row >= static_cast<int>(SettingsRow::pad_left) &&
           row <= static_cast<int>(SettingsRow::pad_right);
}

std::string status_text(const SettingsScreen& screen) {
    const int row = screen.selected_row();
    if (screen.binding()) {
        const std::string label(SettingsScreen::row_label(row));
        const std::string waiting =
            is_pad(row) ? "Press a button for " + label + " (Back or Escape cancels, Delete clears)"
                        : "Press a key for " + label + " (Escape cancels, Delete clears)";
        return screen.notice().empty() ? waiting : screen.notice() + ". " + waiting;
    }
    if (!screen.notice().empty()) {
        return screen.notice();
    }
    return "Up/Down choose, Left/Right change, Return selects, Escape leaves without saving";
}

void draw_row(SDL_Surface& screen, const SettingsScreen& settings, int row, TTF_Font& font) {
    const Rect box = settings_row_box(row);
    const bool selected = row == settings.selected_row();
    draw_option_frame(screen, box, selected);
    const bool action = row == static_cast<int>(SettingsRow::calibrate) ||
                        row == static_cast<int>(SettingsRow::reset) ||
                        row == static_cast<int>(SettingsRow::save);
    if (action) {
        draw_label(screen, font, SettingsScreen::row_label(row), box, Align::centre);
        return;
    }
    draw_label(screen, font, SettingsScreen::row_label(row), {box.x + 16, box.y, box.w, box.h},
               Align::left);
    if (is_bind(row)) {
        const auto binds = settings.row_binds(row);
        for (int slot = 0; slot < 2; ++slot) {
            const Rect slot_box = settings_slot_box(row, slot);
            const bool chosen = selected && slot == settings.selected_slot();
            fill_rect(screen, slot_box, kSlotFill);
            outline_rect(screen, slot_box, chosen ? kChosen : kFaint, chosen ? 3 : 1);
            const bool waiting = chosen && settings.binding();
            const std::string& bind = binds[static_cast<std::size_t>(slot)];
            draw_label(screen, font,
                       waiting        ? "..."
                       : bind.empty() ? "none"
                                      : bind,
                       slot_box, Align::centre, waiting || !bind.empty() ? kInk : kFaint);
        }
        return;
    }
    draw_label(screen, font, "<", settings_arrow_box(row, -1), Align::centre);
    draw_label(screen, font, settings.row_value(row), settings_value_box(row), Align::centre);
    draw_label(screen, font, ">", settings_arrow_box(row, 1), Align::centre);
}

}  // namespace

bool SettingsView::draw(SDL_Surface& canvas, const SettingsScreen& screen, DrawCache& cache) {
    if (drawn_ && revision_ == screen.revision()) {
        return false;
    }
    blit(canvas,
         cache.images.get(kStartScreenPath, Alpha::opaque, SCREEN_WIDTH, SCREEN_HEIGHT,
                          Filter::plain),
         0, 0);
    draw_option_box(canvas, cache.fonts, "Settings", 40, 22, 300, 52, false);
    TTF_Font& font = cache.fonts.get_default(32);
    for (int row = 0; row < kSettingsRowCount; ++row) {
        draw_row(canvas, screen, row, font);
    }
    draw_option_frame(canvas, kSettingsStatusBox, false);
    const Rect status = kSettingsStatusBox;
    draw_label(canvas, cache.fonts.get_default(28), status_text(screen),
               {status.x + 16, status.y, status.w - 32, status.h}, Align::left);
    drawn_ = true;
    revision_ = screen.revision();
    return true;
}

}  // namespace pelmarino::gui
