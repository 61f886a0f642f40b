// Drawing of the settings screen, in the start menu's look: its backdrop,
// its pink option boxes and the default font.
#include "content/asset_paths.hpp"
#include "gui/settings_screen.hpp"
#include "gui/shell.hpp"
#include "platform/image.hpp"
#include "platform/text.hpp"

#include <algorithm>

namespace pelmarino::gui {

namespace {

constexpr Color kInk{0, 0, 0, 255};
constexpr Color kFaint{110, 60, 75, 255};
constexpr Color kSlotFill{255, 235, 240, 255};
constexpr Color kChosen{255, 0, 0, 255};

enum class Align { left, centre };

// Lines kept at most; past this the screen has shown many values, and they all go.
constexpr std::size_t kKeptTexts = 512;
constexpr int kTextSize = 32;  // in a row of its full height
// The height settings_row_box gives at full pitch, 56 - 10; it has to follow those two numbers.
// Text shrinks in proportion to it: rows 41 high get 32 * 41 / 46 = 28.
constexpr int kFullRowHeight = 46;

// Text in the default font at `size` (asked size, as get_default takes it).
struct Writer {
    SettingsView& view;
    FontFileCache& fonts;
    int size;

    void draw(SDL_Surface& screen, std::string_view text, const Rect& box, Align align,
              Color color = kInk) const {
        if (text.empty()) {
            return;
        }
        // The surface belongs to the view and is blitted at once, since a later call to text may
        // empty the store and free it.
        const SDL_Surface& line = view.text(fonts, size, text, color);
        const int x = align == Align::left ? box.x : box.x + (box.w - line.w) / 2;
        blit(screen, line, x, box.y + (box.h - line.h) / 2);
    }
};

const SettingsRow& row_at(int row) {
    return settings_rows().at(static_cast<std::size_t>(row));
}

bool is_pad(int row) {
    const SettingsRow& at = row_at(row);
    return at.kind == SettingsRow::Kind::bind &&
           at.setting->type == settings::Setting::Type::pad_binds;
}

// While binding, a notice stands before the instruction, so a refused key shows both the reason
// and that the screen still waits.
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

// The frame goes down first and the label and parts over it. Whatever this draws that can change
// must also be in the look string built in SettingsView::draw, or the change stays off the screen.
void draw_row(SDL_Surface& screen, const SettingsScreen& settings, int row, const Writer& font) {
    const Rect box = settings_row_box(row);
    const bool selected = row == settings.selected_row();
    draw_option_frame(screen, box, selected);
    const SettingsRow::Kind kind = row_at(row).kind;
    if (kind != SettingsRow::Kind::bind && kind != SettingsRow::Kind::value) {
        font.draw(screen, SettingsScreen::row_label(row), box, Align::centre);
        return;
    }
    font.draw(screen, SettingsScreen::row_label(row), {box.x + 16, box.y, box.w, box.h},
              Align::left);
    if (kind == SettingsRow::Kind::bind) {
        const auto binds = settings.row_binds(row);
        for (int slot = 0; slot < 2; ++slot) {
            const Rect slot_box = settings_slot_box(row, slot);
            // Every bind row has two slots, but only the selected row marks one as chosen.
            const bool chosen = selected && slot == settings.selected_slot();
            fill_rect(screen, slot_box, kSlotFill);
            outline_rect(screen, slot_box, chosen ? kChosen : kFaint, chosen ? 3 : 1);
            const bool waiting = chosen && settings.binding();
            const std::string& bind = binds[static_cast<std::size_t>(slot)];
            // While waiting, the dots cover the old bind, which is still in the settings and shows
            // again if the player cancels.
            font.draw(screen,
                      waiting        ? "..."
                      : bind.empty() ? "none"
                                     : bind,
                      slot_box, Align::centre, waiting || !bind.empty() ? kInk : kFaint);
        }
        return;
    }
    font.draw(screen, "<", settings_arrow_box(row, -1), Align::centre);
    font.draw(screen, settings.row_value(row), settings_value_box(row), Align::centre);
    font.draw(screen, ">", settings_arrow_box(row, 1), Align::centre);
}

}  // namespace

// The reference stays good until the store is emptied, which any later call with a new line may
// do, so callers must not keep it.
const SDL_Surface& SettingsView::text(FontFileCache& fonts, int size, std::string_view line,
                                      Color color) {
    // Size and colour are part of the key, as the same words in another colour are another
    // surface; black "Settings" at 32 is kept under "32 0 0 0 255 Settings". The text comes last,
    // so spaces in it cannot be confused with the separators.
    std::string key = std::to_string(size) + ' ' + std::to_string(color.r) + ' ' +
                      std::to_string(color.g) + ' ' + std::to_string(color.b) + ' ' +
                      std::to_string(color.a) + ' ';
    key += line;
    if (const auto found = texts_.find(key); found != texts_.end()) {
        return *found->second;
    }
    if (texts_.size() >= kKeptTexts) {
        texts_.clear();
    }
    return *texts_.emplace(std::move(key), render_text(fonts.get_default(size), line, color))
                .first->second;
}

bool SettingsView::draw(SDL_Surface& canvas, const SettingsScreen& screen, DrawCache& cache) {
    // Skipping relies on the canvas still holding the last drawing; code that draws over it must
    // call invalidate first.
    if (drawn_ && revision_ == screen.revision()) {
        return false;
    }
    const SDL_Surface& backdrop = cache.images.get(content::kStartScreenPath, Alpha::opaque,
                                                   SCREEN_WIDTH, SCREEN_HEIGHT, Filter::plain);
    // Rows closer together than they stand with few of them take smaller text.
    const Writer rows{*this, cache.fonts,
                      std::min(kTextSize, kTextSize * settings_row_box(0).h / kFullRowHeight)};
    const int count = settings_row_count();
    // The first draw, and the one after invalidate, lays the whole backdrop and title and forgets
    // every look. The extra entry at the end is the status line's.
    if (!drawn_) {
        blit(canvas, backdrop, 0, 0);
        const Rect title{40, 22, 300, 52};
        draw_option_frame(canvas, title, false);
        Writer{*this, cache.fonts, kTextSize}.draw(canvas, "Settings", title, Align::centre);
        shown_.assign(static_cast<std::size_t>(count) + 1, std::string());
    }
    // Only the rows that look different now are drawn again, over their
    // piece of the backdrop: moving the selection redraws two rows.
    auto redraw = [&](std::size_t slot, const Rect& box, std::string look, auto&& draw_part) {
        // While drawn_ is false every part is drawn, whatever its look.
        if (drawn_ && shown_[slot] == look) {
            return;
        }
        // Putting the backdrop back first wipes the old text, which would otherwise show around
        // the new.
        blit(canvas, *copy_rect(backdrop, box), box.x, box.y);
        draw_part();
        shown_[slot] = std::move(look);
    };
    for (int row = 0; row < count; ++row) {
        const bool selected = row == screen.selected_row();
        const auto binds = screen.row_binds(row);
        // The look gathers what can change in a row; the label is left out because it is fixed.
        // Newlines keep the parts separate, so a bind moving from one slot to the other gives a
        // different look.
        std::string look = screen.row_value(row) + '\n' + binds[0] + '\n' + binds[1];
        // Slot and binding state count only on the selected row, so a change of slot redraws that
        // row alone.
        if (selected) {
            look += "\nselected " + std::to_string(screen.selected_slot()) +
                    (screen.binding() ? " binding" : "");
        }
        redraw(static_cast<std::size_t>(row), settings_row_box(row), std::move(look),
               [&] { draw_row(canvas, screen, row, rows); });
    }
    const Rect status = kSettingsStatusBox;
    const std::string line = status_text(screen);
    // The line itself serves as the look, since nothing else in the status box changes.
    redraw(static_cast<std::size_t>(count), status, line, [&] {
        draw_option_frame(canvas, status, false);
        const Writer status_line{*this, cache.fonts, 28};
        status_line.draw(canvas, line, {status.x + 16, status.y, status.w - 32, status.h},
                         Align::left);
    });
    // Set only after all parts are drawn, because redraw reads drawn_ to tell a full drawing from
    // a partial one.
    drawn_ = true;
    revision_ = screen.revision();
    return true;
}

}  // namespace pelmarino::gui
