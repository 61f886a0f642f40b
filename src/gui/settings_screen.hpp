// The settings screen: every setting of the table of settings
// (settings/table.hpp) on one screen, changed with the keyboard alone, a
// gamepad alone or the mouse. SettingsScreen is its state, driven by events
// and drawn by SettingsView; it neither reads nor writes files.
//
// Its input is the menus' (platform/menu_command.hpp): Up and Down choose a
// row (or point at it), Left and Right change a value or pick a bind's slot
// (or click the < and > beside it, or the slot), Return acts on the row (or
// click it), and Escape leaves without saving, as closing the window does;
// "Save and leave" saves. Binding waits for the next key (or button, on a pad
// row): Escape (back) cancels, Delete clears the slot, a key bound elsewhere
// is refused with a notice saying where.
#pragma once

#include "gui/widgets.hpp"
#include "platform/events.hpp"
#include "settings/settings.hpp"
#include "settings/table.hpp"

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace pelmarino::gui {

// One row of the screen.
struct SettingsRow {
    enum class Kind { calibrate, bind, value, reset, save };
    Kind kind = Kind::calibrate;
    // A setting's key ("downscroll", "volume.music"), a bind lane's
    // ("keys.left"), or "calibrate", "reset" or "save".
    std::string key;
    std::string label;
    const settings::Setting* setting = nullptr;  // bind and value rows
    std::size_t lane = 0;                        // bind rows
};

// "Calibrate", a row for each setting of the table (one for each lane of a
// bind setting), then "Reset to defaults" and "Save and leave".
const std::vector<SettingsRow>& settings_rows();
int settings_row_count();
// The index of the row of `key`; -1 when there is none.
int settings_row(std::string_view key);

// Where a row's box stands on the 1280×720 canvas, and the parts of it a
// click can hit: a bind row's two slots, a value row's < (direction -1) and
// > (1) with the value between them. The rows above the two actions fill two
// columns, closer together as there are more of them.
Rect settings_row_box(int row);
Rect settings_slot_box(int row, int slot);
Rect settings_arrow_box(int row, int direction);
Rect settings_value_box(int row);
// The line under the rows that says what the keys do, or what just happened.
inline constexpr Rect kSettingsStatusBox{40, 662, 1200, 44};

class SettingsScreen {
  public:
    enum class Outcome { stay, calibrate, save_and_leave, leave };

    explicit SettingsScreen(settings::Settings initial);

    // One event; mouse positions are on the canvas.
    Outcome handle(const Event& event);

    const settings::Settings& settings() const { return settings_; }
    // Puts the offsets a calibration measured among the screen's edits.
    void set_offsets(int audio_offset_ms, int visual_offset_ms);

    int selected_row() const { return selected_; }
    // The bind slot (0 or 1) chosen on a bind row.
    int selected_slot() const { return slot_; }
    // Waiting for the key or button to bind to the selected slot.
    bool binding() const { return binding_; }
    const std::string& notice() const { return notice_; }
    // Moves on every change of what the screen shows.
    std::uint64_t revision() const { return revision_; }

    static std::string_view row_label(int row);
    // The row's value as shown ("80", "On", "+37 ms"); empty for a plain action.
    std::string row_value(int row) const;
    // The binds of a bind row, two slots, empty where unbound.
    std::array<std::string, 2> row_binds(int row) const;

  private:
    const SettingsRow& row() const { return settings_rows()[static_cast<std::size_t>(selected_)]; }
    Outcome handle_binding(const Event& event);
    Outcome activate();
    void step(int direction);
    void move_selection(int delta);
    void select(int row);
    void bind_key(SDL_Keycode key);
    void bind_button(SDL_GameControllerButton button);
    // Puts `name` in the chosen slot of the selected lane, unless another
    // slot holds it (then says where).
    void place_bind(const std::string& name);
    void clear_slot();
    void end_binding(std::string notice = {});
    Outcome click(int x, int y);
    void changed() { ++revision_; }

    settings::Settings settings_;
    int selected_ = 0;
    int slot_ = 0;
    bool binding_ = false;
    std::string notice_;
    std::uint64_t revision_ = 0;
};

// Keeps the drawn screen between frames: it is drawn again only when the
// screen's revision moves, and otherwise left on the canvas as it is.
class SettingsView {
  public:
    // Draws into `canvas` when anything changed since the last call; true when it drew.
    bool draw(SDL_Surface& canvas, const SettingsScreen& screen, DrawCache& cache);
    // The next draw draws whatever the revision (the canvas was drawn over).
    void invalidate() { drawn_ = false; }

    // A line of text in the default font, rendered once and kept: a redraw
    // blits what it drew before.
    const SDL_Surface& text(FontFileCache& fonts, int size, std::string_view line, Color color);

  private:
    bool drawn_ = false;
    std::uint64_t revision_ = 0;
    std::map<std::string, SurfacePtr, std::less<>> texts_;
    // What each row, then the status line, looked like when last drawn.
    std::vector<std::string> shown_;
};

}  // namespace pelmarino::gui
