/*
 * Holds the settings screen's rows, their geometry and the state that events change. The rows are
 * built once from the table of settings, and drawing and hit testing share the same box functions,
 * so a click lands on what is shown. Each event goes to handle, which sends it to the binding code
 * while a key or button is awaited and otherwise treats it as a menu command. Edits go through a
 * setting's get and set into a private copy of the settings, and changes of what is shown raise
 * the revision that the view compares. Saving and calibrating are only reported as outcomes, for
 * the caller to carry out.
 */
#include "gui/settings_screen.hpp"

#include "platform/input_names.hpp"
#include "platform/menu_command.hpp"

#include <SDL.h>

#include <algorithm>

namespace pelmarino::gui {

namespace {

using Kind = SettingsRow::Kind;

// Across the 1280 wide canvas the columns cover 40 to 620 and 660 to 1240, which leaves 40 at both
// edges and between them.
constexpr int kLeftX = 40;
constexpr int kRightX = 660;
constexpr int kRowWidth = 580;
constexpr int kTopY = 90;
constexpr int kRowPitch = 56;  // at most: more rows stand closer
constexpr int kRowGap = 10;
constexpr int kActionY = 600;
constexpr int kActionHeight = 50;
constexpr int kSlotWidth = 150;   // each of a bind row's two slots, at the right end
constexpr int kArrowWidth = 40;   // the < and > of a value row
constexpr int kValueWidth = 150;  // between them

// Rows keep pointers into the table, so its entries must stay where they are for as long as the
// rows live. Reset and save must come last: settings_row_box leaves the final two rows out when it
// shares the others between the columns.
std::vector<SettingsRow> make_rows() {
    std::vector<SettingsRow> rows;
    rows.push_back({.kind = Kind::calibrate, .key = "calibrate", .label = "Calibrate"});
    for (const settings::Setting& setting : settings::settings_table()) {
        if (!setting.is_binds()) {
            rows.push_back({.kind = Kind::value,
                            .key = std::string(setting.key),
                            .label = std::string(setting.label),
                            .setting = &setting});
            continue;
        }
        // A bind setting has no row of its own but one for each lane, with keys such as
        // "keys.left"; these rows share the setting pointer and differ in lane.
        for (std::size_t lane = 0; lane < settings::kLaneCount; ++lane) {
            const settings::LaneName& name = settings::kLanes[lane];
            rows.push_back({.kind = Kind::bind,
                            .key = std::string(setting.key) + "." + std::string(name.key),
                            .label = std::string(name.label) + " " + std::string(setting.label),
                            .setting = &setting,
                            .lane = lane});
        }
    }
    rows.push_back({.kind = Kind::reset, .key = "reset", .label = "Reset to defaults"});
    rows.push_back({.kind = Kind::save, .key = "save", .label = "Save and leave"});
    return rows;
}

// The right and bottom edges are outside: a box at 40 with width 580 holds 40 to 619, so boxes
// that touch never both claim a point.
bool inside(const Rect& box, int x, int y) {
    return x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
}

bool is_on_off(const SettingsRow& row) {
    return row.kind == Kind::value && row.setting->type == settings::Setting::Type::on_off;
}

bool is_pad_row(const SettingsRow& row) {
    return row.kind == Kind::bind && row.setting->type == settings::Setting::Type::pad_binds;
}

// Gives a copy, so an edit reaches the settings only when it is passed back through the setting's
// set. The row must be a bind row: another kind has no setting, or one whose value is no
// LaneBinds.
settings::LaneBinds binds_of(const SettingsRow& row, const settings::Settings& settings) {
    return std::get<settings::LaneBinds>(row.setting->get(settings));
}

}  // namespace

const std::vector<SettingsRow>& settings_rows() {
    // Built on the first call and never changed, so row indices, and references to rows, hold for
    // the whole run.
    static const std::vector<SettingsRow> rows = make_rows();
    return rows;
}

int settings_row_count() {
    return static_cast<int>(settings_rows().size());
}

int settings_row(std::string_view key) {
    const auto& rows = settings_rows();
    const auto found = std::find_if(rows.begin(), rows.end(),
                                    [key](const SettingsRow& row) { return row.key == key; });
    return found == rows.end() ? -1 : static_cast<int>(found - rows.begin());
}

// Counted from the right end, 6 inside the row. In the left column right is 40 + 580 - 6 = 614, so
// slot 0 covers 314 to 458 and slot 1 covers 464 to 608.
Rect settings_slot_box(int row, int slot) {
    const Rect box = settings_row_box(row);
    const int right = box.x + box.w - 6;
    return {right - (2 - slot) * kSlotWidth, box.y + 5, kSlotWidth - 6, box.h - 10};
}

// In the left column the < covers 384 to 424 and the > covers 574 to 614; settings_value_box fills
// exactly the 424 to 574 between them, so the three must change together.
Rect settings_arrow_box(int row, int direction) {
    const Rect box = settings_row_box(row);
    const int right = box.x + box.w - 6;
    const int x = direction > 0 ? right - kArrowWidth : right - 2 * kArrowWidth - kValueWidth;
    return {x, box.y + 5, kArrowWidth, box.h - 10};
}

Rect settings_value_box(int row) {
    const Rect box = settings_row_box(row);
    const int right = box.x + box.w - 6;
    return {right - kArrowWidth - kValueWidth, box.y + 5, kValueWidth, box.h - 10};
}

// A row index out of range, the -1 of settings_row included, throws from at().
Rect settings_row_box(int row) {
    switch (settings_rows().at(static_cast<std::size_t>(row)).kind) {
        case Kind::reset:
            return {kLeftX, kActionY, kRowWidth, kActionHeight};
        case Kind::save:
            return {kRightX, kActionY, kRowWidth, kActionHeight};
        default:
            break;
    }
    // Every row but the last two (the actions), half in each column.
    const int listed = settings_row_count() - 2;
    // Rounded up, so an odd count puts the extra row on the left. Up to nine rows in a column keep
    // the full pitch of 56, as 510 / 9 is 56; ten get 510 / 10 = 51, which makes boxes 41 high.
    const int per_column = (listed + 1) / 2;
    const int pitch = std::min(kRowPitch, (kActionY - kTopY) / per_column);
    const int x = row < per_column ? kLeftX : kRightX;
    return {x, kTopY + pitch * (row % per_column), kRowWidth, pitch - kRowGap};
}

SettingsScreen::SettingsScreen(settings::Settings initial) : settings_(std::move(initial)) {}

std::string_view SettingsScreen::row_label(int row) {
    return settings_rows().at(static_cast<std::size_t>(row)).label;
}

std::string SettingsScreen::row_value(int row) const {
    const SettingsRow& at = settings_rows().at(static_cast<std::size_t>(row));
    return at.kind == Kind::value ? settings::show_value(*at.setting, at.setting->get(settings_))
                                  : std::string();
}

std::array<std::string, 2> SettingsScreen::row_binds(int row) const {
    std::array<std::string, 2> slots;
    const SettingsRow& at = settings_rows().at(static_cast<std::size_t>(row));
    if (at.kind != Kind::bind) {
        return slots;
    }
    const auto binds = binds_of(at, settings_);
    const auto& lane = binds[at.lane];
    // Fills from the front: a lane with one bind leaves the second slot empty, and binds past the
    // second are not shown.
    for (std::size_t i = 0; i < lane.size() && i < slots.size(); ++i) {
        slots[i] = lane[i];
    }
    return slots;
}

void SettingsScreen::set_offsets(int audio_offset_ms, int visual_offset_ms) {
    settings_.audio_offset_ms = audio_offset_ms;
    settings_.visual_offset_ms = visual_offset_ms;
    changed();
}

SettingsScreen::Outcome SettingsScreen::handle(const Event& event) {
    // Checked before binding, so that closing the window works while a key is awaited. Binding
    // comes before the menu commands because keys that steer the menu, such as the arrows, can be
    // bound too.
    if (event.type == Event::Type::quit) {
        return Outcome::leave;
    }
    if (binding_) {
        return handle_binding(event);
    }
    switch (menu_command(event)) {
        case MenuCommand::up:
            move_selection(-1);
            return Outcome::stay;
        case MenuCommand::down:
            move_selection(1);
            return Outcome::stay;
        case MenuCommand::left:
            step(-1);
            return Outcome::stay;
        case MenuCommand::right:
            step(1);
            return Outcome::stay;
        case MenuCommand::confirm:
            return activate();
        case MenuCommand::back:
            return Outcome::leave;
        case MenuCommand::point:
            // A pointer over no row leaves the selection where it was.
            for (int row = 0; row < settings_row_count(); ++row) {
                if (inside(settings_row_box(row), event.x, event.y)) {
                    select(row);
                }
            }
            return Outcome::stay;
        case MenuCommand::click:
            return click(event.x, event.y);
        case MenuCommand::clear:
        case MenuCommand::none:
            return Outcome::stay;
    }
    return Outcome::stay;
}

// Whatever menu_command reads as back or clear is acted on here and so cannot be bound as a key. A
// refused key or button leaves binding on, and the next one is tried.
SettingsScreen::Outcome SettingsScreen::handle_binding(const Event& event) {
    switch (event.type) {
        case Event::Type::key_down:
            // The Return that began binding may still be held down; without this its repeat would
            // be taken as the new bind.
            if (event.repeat) {
                break;
            }
            switch (menu_command(event)) {
                case MenuCommand::back:
                    end_binding();
                    break;
                case MenuCommand::clear:
                    clear_slot();
                    break;
                default:
                    // A pad row ignores other keys and goes on waiting for a button.
                    if (!is_pad_row(row())) {
                        bind_key(event.key);
                    }
                    break;
            }
            break;
        case Event::Type::pad_down:
            if (event.button == SDL_CONTROLLER_BUTTON_BACK) {
                end_binding();  // a pad row takes every button but this one
            } else if (is_pad_row(row())) {
                bind_button(event.button);
            } else if (menu_command(event) == MenuCommand::back) {
                end_binding();  // a pad cannot give a key: b cancels as it does elsewhere
            }
            break;
        case Event::Type::mouse_down:
            end_binding();  // a pointer cannot give a key: it cancels
            break;
        default:
            break;
    }
    return Outcome::stay;
}

void SettingsScreen::move_selection(int delta) {
    const int count = settings_row_count();
    // Adding count keeps the left side of % from going negative, so the selection wraps: with 20
    // rows, up from row 0 gives (0 - 1 + 20) % 20 = 19.
    select((selected_ + delta + count) % count);
}

void SettingsScreen::select(int row) {
    // Pointer motion within the selected row ends here, which keeps its chosen slot and notice and
    // causes no redraw.
    if (row == selected_) {
        return;
    }
    selected_ = row;
    slot_ = 0;
    notice_.clear();
    changed();
}

// Binding only begins here; handle_binding finishes it. A value row reacts only when it is on or
// off, where one step switches it.
SettingsScreen::Outcome SettingsScreen::activate() {
    const SettingsRow& at = row();
    switch (at.kind) {
        case Kind::bind:
            binding_ = true;
            notice_.clear();
            changed();
            return Outcome::stay;
        case Kind::calibrate:
            return Outcome::calibrate;
        case Kind::value:
            if (is_on_off(at)) {
                step(1);
            }
            return Outcome::stay;
        case Kind::reset: {
            // The unknown entries are carried over before the settings are replaced, or the reset
            // would drop them. Measured offsets go back to their defaults with everything else,
            // and nothing is written until the player saves.
            settings::Settings defaults;
            defaults.unknown = settings_.unknown;
            settings_ = std::move(defaults);
            notice_ = "Defaults restored; \"Save and leave\" keeps them";
            changed();
            return Outcome::stay;
        }
        case Kind::save:
            return Outcome::save_and_leave;
    }
    return Outcome::stay;
}

// On a bind row left picks slot 0 and right slot 1, without wrapping; on a value row the table's
// stepped works out the new value. Other rows ignore it.
void SettingsScreen::step(int direction) {
    const SettingsRow& at = row();
    if (at.kind == Kind::bind) {
        const int slot = direction < 0 ? 0 : 1;
        if (slot != slot_) {
            slot_ = slot;
            changed();
        }
        return;
    }
    if (at.kind != Kind::value) {
        return;
    }
    at.setting->set(settings_,
                    settings::stepped(*at.setting, at.setting->get(settings_), direction));
    notice_.clear();
    changed();
}

// Called without a notice it clears the one shown, so a refusal does not outlive the binding it
// belonged to.
void SettingsScreen::end_binding(std::string notice) {
    binding_ = false;
    notice_ = std::move(notice);
    changed();
}

void SettingsScreen::clear_slot() {
    const SettingsRow& at = row();
    auto binds = binds_of(at, settings_);
    auto& lane = binds[at.lane];
    // Erasing closes the gap: clearing slot 0 of a lane with two binds moves the second into slot
    // 0. An empty slot has nothing to erase, and binding just ends.
    if (static_cast<std::size_t>(slot_) < lane.size()) {
        lane.erase(lane.begin() + slot_);
    }
    at.setting->set(settings_, binds);
    end_binding();
}

void SettingsScreen::bind_key(SDL_Keycode key) {
    const std::string name = key_name(key);
    if (name.empty()) {
        notice_ = "That key has no name and cannot be bound";
        changed();
        return;
    }
    // The window loops take F11 for full screen before the screen sees the event, so a lane bound
    // to it would also switch the window.
    if (key == SDLK_F11) {
        notice_ = "F11 switches full screen and cannot be bound";
        changed();
        return;
    }
    place_bind(name);
}

void SettingsScreen::bind_button(SDL_GameControllerButton button) {
    const std::string name = pad_button_name(button);
    if (name.empty() || button == SDL_CONTROLLER_BUTTON_GUIDE) {
        notice_ = "That button cannot be bound";
        changed();
        return;
    }
    place_bind(name);
}

// Looks for the name only among this setting's own binds. A refusal changes no bind and keeps
// waiting; success writes the edited copy back and ends binding.
void SettingsScreen::place_bind(const std::string& name) {
    const SettingsRow& at = row();
    auto binds = binds_of(at, settings_);
    const settings::BindSlot here{at.lane, static_cast<std::size_t>(slot_)};
    if (const auto held = binds.holder(name, here)) {
        const auto& rows = settings_rows();
        // This setting has a row for every lane, so the search finds the holder's row, whose label
        // goes into the notice.
        const auto holder = std::find_if(rows.begin(), rows.end(), [&](const SettingsRow& r) {
            return r.setting == at.setting && r.lane == held->lane;
        });
        notice_ = name + " is already bound to " + holder->label;
        changed();
        return;
    }
    auto& lane = binds[at.lane];
    // Binds are kept without gaps, so a name given for slot 1 of an empty lane is appended and
    // becomes slot 0.
    if (here.slot < lane.size()) {
        lane[here.slot] = name;
    } else {
        lane.push_back(name);
    }
    at.setting->set(settings_, binds);
    end_binding();
}

SettingsScreen::Outcome SettingsScreen::click(int x, int y) {
    for (int index = 0; index < settings_row_count(); ++index) {
        if (!inside(settings_row_box(index), x, y)) {
            continue;
        }
        // Must come before the slot is set below, because selecting another row puts the slot back
        // to 0.
        select(index);
        const SettingsRow& at = row();
        if (at.kind == Kind::bind) {
            for (int slot = 0; slot < 2; ++slot) {
                if (inside(settings_slot_box(index, slot), x, y)) {
                    slot_ = slot;
                    return activate();
                }
            }
            // Beside the slots a click only selects the row; binding starts on a slot alone.
            return Outcome::stay;
        }
        if (at.kind == Kind::value) {
            if (inside(settings_arrow_box(index, -1), x, y)) {
                step(-1);
            } else if (inside(settings_arrow_box(index, 1), x, y)) {
                step(1);
            } else if (inside(settings_value_box(index), x, y) && is_on_off(at)) {
                step(1);
            }
            return Outcome::stay;
        }
        // Calibrate, reset and save act on a click anywhere in their box.
        return activate();
    }
    return Outcome::stay;
}

}  // namespace pelmarino::gui
