// The settings screen's state, driven by keys, pad buttons and the mouse, and
// its loop: what it writes to the settings file and when it writes nothing.
#include "gui/settings_screen.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmarino::gui {
namespace {

using Outcome = SettingsScreen::Outcome;

// A negative index marks the test as failed and names the key, but EXPECT_GE does not stop the
// run, so the index is still returned to the caller.
int row(std::string_view key) {
    const int index = settings_row(key);
    EXPECT_GE(index, 0) << key;
    return index;
}

Event key(SDL_Keycode k) {
    return Event::key_down(k);
}
// Button events here come from pad 0 without a pad_added event before them.
Event pad(SDL_GameControllerButton button) {
    return Event::pad_down(0, button);
}
// A click in the middle of a box.
Event click(const Rect& box) {
    return Event::mouse_down(box.x + box.w / 2, box.y + box.h / 2, SDL_BUTTON_LEFT);
}

// Moves the selection to `target` with Down presses from the top.
void go_to(SettingsScreen& screen, std::string_view target) {
    // The loop ends only at the target's row, so the name must be one that row() finds and the
    // screen must not be waiting for a bind. Down wraps at the last row, which lets a target above
    // the current row be reached too. ASSERT_EQ returns from this helper alone, not from the test
    // that called it.
    while (screen.selected_row() != row(target)) {
        ASSERT_EQ(screen.handle(key(SDLK_DOWN)), Outcome::stay);
    }
}

// The call's parentheses let a braced list with commas pass through the EXPECT macros as one
// argument.
std::vector<std::string> binds(std::initializer_list<const char*> names) {
    return {names.begin(), names.end()};
}

TEST(SettingsScreenTest, KeysPadAndPointerAllMoveTheSelection) {
    SettingsScreen screen{settings::Settings{}};
    EXPECT_EQ(screen.selected_row(), row("calibrate"));
    screen.handle(key(SDLK_UP));  // wraps to the last row
    EXPECT_EQ(screen.selected_row(), row("save"));
    // Down on the last row wraps to "Calibrate", and the D-pad then goes one further, to the left
    // lane's keys.
    screen.handle(key(SDLK_DOWN));
    screen.handle(pad(SDL_CONTROLLER_BUTTON_DPAD_DOWN));
    EXPECT_EQ(screen.selected_row(), row("keys.left"));
    screen.handle(Event::key_repeat(SDLK_DOWN));  // a held arrow keeps moving
    EXPECT_EQ(screen.selected_row(), row("keys.down"));
    const Rect downscroll = settings_row_box(row("downscroll"));
    // Motion alone selects a row; no button is pressed.
    screen.handle(Event::mouse_motion(downscroll.x + 3, downscroll.y + 3));
    EXPECT_EQ(screen.selected_row(), row("downscroll"));
    // Between rows the selection stays.
    screen.handle(Event::mouse_motion(downscroll.x + 3, downscroll.y + downscroll.h + 2));
    EXPECT_EQ(screen.selected_row(), row("downscroll"));
}

TEST(SettingsScreenTest, ValuesChangeByKeysPadAndArrowsAndStayInRange) {
    struct Case {
        const char* row;
        std::vector<Event> events;
        std::string value;
    };
    // Volumes and offsets move by 5 a step: the master volume goes 100, 95, 90, and the audio
    // offset 0, +5, +10. On a switch Right flips the value just as "a" does, so downscroll goes On
    // and then Off again. Five steps down in typing speed end at a word, not a number.
    const std::vector<Case> cases = {
        {"volume.master", {key(SDLK_RIGHT)}, "100"},  // already at the top
        {"volume.master", {key(SDLK_LEFT), pad(SDL_CONTROLLER_BUTTON_DPAD_LEFT)}, "90"},
        {"volume.music", {Event::key_repeat(SDLK_LEFT), key(SDLK_LEFT)}, "90"},
        {"volume.voices", {click(settings_arrow_box(row("volume.voices"), -1))}, "95"},
        {"typing_speed", {key(SDLK_RIGHT), key(SDLK_RIGHT)}, "1.5x"},
        {"typing_speed",
         {key(SDLK_LEFT), key(SDLK_LEFT), key(SDLK_LEFT), key(SDLK_LEFT), key(SDLK_LEFT)},
         "whole page"},
        {"reduce_flashing", {key(SDLK_RETURN)}, "On"},
        {"downscroll", {pad(SDL_CONTROLLER_BUTTON_A), key(SDLK_RIGHT)}, "Off"},
        {"audio_offset_ms", {key(SDLK_RIGHT), key(SDLK_RIGHT)}, "+10 ms"},
        {"visual_offset_ms", {click(settings_arrow_box(row("visual_offset_ms"), -1))}, "-5 ms"},
    };
    for (const Case& c : cases) {
        // Each case gets a new screen with default settings, so its expected value counts from the
        // default and not from the case before.
        SettingsScreen screen{settings::Settings{}};
        go_to(screen, c.row);
        for (const Event& event : c.events) {
            EXPECT_EQ(screen.handle(event), Outcome::stay);
        }
        EXPECT_EQ(screen.row_value(row(c.row)), c.value) << SettingsScreen::row_label(row(c.row));
    }
    // These values stand at or just under a limit, so the presses below would carry them past it
    // if the screen did not hold them.
    settings::Settings at_limit;
    at_limit.audio_offset_ms = settings::kMaxOffsetMs;
    at_limit.volume.voices = 0;
    at_limit.typing_speed = 9.75;
    SettingsScreen screen{at_limit};
    // The screen takes a setting as far as the file does, and no further.
    go_to(screen, "typing_speed");
    // From 9.75 the press and the held key's repeat together end at 10x, the top of the range.
    screen.handle(key(SDLK_RIGHT));
    screen.handle(Event::key_repeat(SDLK_RIGHT));
    EXPECT_EQ(screen.row_value(row("typing_speed")), "10x");
    go_to(screen, "volume.voices");
    screen.handle(key(SDLK_LEFT));
    EXPECT_EQ(screen.settings().volume.voices, 0);
    go_to(screen, "audio_offset_ms");
    screen.handle(key(SDLK_RIGHT));
    EXPECT_EQ(screen.settings().audio_offset_ms, settings::kMaxOffsetMs);
}

// The expected labels are built from the settings table itself, so a setting added there must get
// its row, in table order, for this test to pass.
TEST(SettingsScreenTest, EverySettingOfTheTableHasItsRowsBetweenTheActions) {
    std::vector<std::string> labels;
    for (int i = 0; i < settings_row_count(); ++i) {
        labels.emplace_back(SettingsScreen::row_label(i));
    }
    std::vector<std::string> expected = {"Calibrate"};
    for (const settings::Setting& setting : settings::settings_table()) {
        if (!setting.is_binds()) {
            expected.emplace_back(setting.label);
            // The label was just added, so its index is the size less one. "Calibrate" holds index
            // 0, which puts the first table row at 1.
            EXPECT_EQ(row(setting.key), static_cast<int>(expected.size()) - 1) << setting.key;
            continue;
        }
        // A bind setting has no single row: it spreads into one per lane, with labels such as
        // "Left keys" made of the lane's label and the setting's.
        for (const settings::LaneName& lane : settings::kLanes) {
            expected.push_back(std::string(lane.label) + " " + std::string(setting.label));
        }
    }
    expected.insert(expected.end(), {"Reset to defaults", "Save and leave"});
    EXPECT_EQ(labels, expected);
    // No two boxes overlap, and all stand on the canvas above the status line.
    for (int a = 0; a < settings_row_count(); ++a) {
        const Rect box = settings_row_box(a);
        EXPECT_LE(box.y + box.h, kSettingsStatusBox.y) << labels[static_cast<std::size_t>(a)];
        // Starting at a + 1 compares each pair once and never a box with itself.
        for (int b = a + 1; b < settings_row_count(); ++b) {
            const Rect other = settings_row_box(b);
            // Boxes are apart if one ends, on either axis, where the other starts or before it.
            // Edges that touch pass: a box with y 10 and height 20 may have a neighbour at y 30.
            const bool apart = box.x + box.w <= other.x || other.x + other.w <= box.x ||
                               box.y + box.h <= other.y || other.y + other.h <= box.y;
            EXPECT_TRUE(apart) << labels[static_cast<std::size_t>(a)] << " and "
                               << labels[static_cast<std::size_t>(b)];
        }
    }
}

TEST(SettingsScreenTest, BindingRefusesAKeyBoundElsewhereAndTakesAFreeOne) {
    SettingsScreen screen{settings::Settings{}};
    go_to(screen, "keys.left");
    screen.handle(key(SDLK_RETURN));
    ASSERT_TRUE(screen.binding());
    // A refused key changes no bind and keeps the screen waiting, so the player can try another at
    // once.
    screen.handle(key(SDLK_d));  // the right lane's
    EXPECT_TRUE(screen.binding());
    EXPECT_EQ(screen.notice(), "D is already bound to Right keys");
    EXPECT_EQ(screen.settings().keys[0], binds({"A", "Left"}));
    // While binding, Left is a key to bind and does not move between slots. A duplicate within the
    // same lane is refused like one in another lane.
    screen.handle(key(SDLK_LEFT));  // the other slot of the same lane
    EXPECT_EQ(screen.notice(), "Left is already bound to Left keys");
    screen.handle(key(SDLK_j));
    EXPECT_FALSE(screen.binding());
    // The new key replaces only the selected slot, "A", and taking it also clears the old refusal
    // notice.
    EXPECT_EQ(screen.settings().keys[0], binds({"J", "Left"}));
    EXPECT_EQ(screen.notice(), "");
}

TEST(SettingsScreenTest, EscapeCancelsDeleteClearsAndTheSecondSlotIsReachable) {
    SettingsScreen screen{settings::Settings{}};
    go_to(screen, "keys.up");
    // On a bind row Right moves between the slots instead of changing a value.
    screen.handle(key(SDLK_RIGHT));  // the second slot
    EXPECT_EQ(screen.selected_slot(), 1);
    screen.handle(key(SDLK_RETURN));
    screen.handle(key(SDLK_ESCAPE));
    EXPECT_FALSE(screen.binding());
    EXPECT_EQ(screen.settings().keys[2], binds({"W", "Up"}));
    screen.handle(key(SDLK_RETURN));
    screen.handle(key(SDLK_DELETE));
    EXPECT_FALSE(screen.binding());
    // Clearing a slot shortens the lane's list to one name; no empty string is left in its place.
    EXPECT_EQ(screen.settings().keys[2], binds({"W"}));
    // The emptied slot takes a new key at the end.
    screen.handle(key(SDLK_RETURN));
    screen.handle(key(SDLK_i));
    EXPECT_EQ(screen.settings().keys[2], binds({"W", "I"}));
    // Escape while not binding leaves the screen.
    EXPECT_EQ(screen.handle(key(SDLK_ESCAPE)), Outcome::leave);
}

TEST(SettingsScreenTest, APadBindsItsButtonsAndCancelsWithBack) {
    SettingsScreen screen{settings::Settings{}};
    go_to(screen, "pad.left");
    screen.handle(pad(SDL_CONTROLLER_BUTTON_A));  // a = Return: starts binding
    ASSERT_TRUE(screen.binding());
    // The same button means "choose" outside binding and is a candidate during it, so here it is
    // checked against the other lanes.
    screen.handle(pad(SDL_CONTROLLER_BUTTON_A));  // now a button to bind: the down lane's
    EXPECT_EQ(screen.notice(), "a is already bound to Down pad");
    screen.handle(pad(SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
    EXPECT_FALSE(screen.binding());
    EXPECT_EQ(screen.settings().pad[0], binds({"leftshoulder", "x"}));
    screen.handle(pad(SDL_CONTROLLER_BUTTON_START));
    // Back ends a wait and is not itself taken as a bind, so the lane keeps both buttons.
    screen.handle(pad(SDL_CONTROLLER_BUTTON_BACK));
    EXPECT_FALSE(screen.binding());
    EXPECT_EQ(screen.settings().pad[0], binds({"leftshoulder", "x"}));
    // Keys do not bind a pad lane; a pad's b gives up waiting for a key.
    screen.handle(key(SDLK_RETURN));
    screen.handle(key(SDLK_k));
    EXPECT_TRUE(screen.binding());
    // The wait has to end before go_to, whose Down presses are meant to move the selection. The
    // key lanes stand above the pad lanes, so the way to "keys.right" wraps through the last row.
    screen.handle(key(SDLK_ESCAPE));
    go_to(screen, "keys.right");
    screen.handle(key(SDLK_RETURN));
    screen.handle(pad(SDL_CONTROLLER_BUTTON_B));
    EXPECT_FALSE(screen.binding());
    EXPECT_EQ(screen.settings().keys[3], binds({"D", "Right"}));
}

TEST(SettingsScreenTest, ClickingASlotBindsItAndAClickCancels) {
    SettingsScreen screen{settings::Settings{}};
    const int down_keys = row("keys.down");
    // One click selects the row and the slot and starts binding, with no Return needed.
    screen.handle(click(settings_slot_box(down_keys, 1)));
    EXPECT_EQ(screen.selected_row(), down_keys);
    EXPECT_EQ(screen.selected_slot(), 1);
    EXPECT_TRUE(screen.binding());
    // During binding a click only cancels, even on another slot: it does not start a new wait
    // there.
    screen.handle(click(settings_slot_box(down_keys, 0)));
    EXPECT_FALSE(screen.binding());
    // An action row answers the first click, though another row was selected until then.
    EXPECT_EQ(screen.handle(click(settings_row_box(row("calibrate")))), Outcome::calibrate);
    EXPECT_EQ(screen.handle(click(settings_row_box(row("save")))), Outcome::save_and_leave);
}

TEST(SettingsScreenTest, ResetRestoresTheDefaultsAndKeepsUnknownKeys) {
    // Binds, a volume, the speed, a switch and an offset all leave their defaults here, so a reset
    // that misses one of them fails the whole-object comparison below.
    settings::Settings changed;
    changed.keys[1] = binds({"K"});
    changed.volume.music = 10;
    changed.typing_speed = 3;
    changed.downscroll = true;
    changed.audio_offset_ms = 40;
    changed.unknown["theme"] = "night";
    SettingsScreen screen{changed};
    go_to(screen, "reset");
    EXPECT_EQ(screen.handle(key(SDLK_RETURN)), Outcome::stay);
    settings::Settings expected;
    expected.unknown["theme"] = "night";
    EXPECT_EQ(screen.settings(), expected);
    // Only the presence of a notice is checked, so its wording can change freely.
    EXPECT_NE(screen.notice(), "");
}

TEST(SettingsScreenTest, OutcomesOfTheLastRowsEscapeAndQuit) {
    SettingsScreen screen{settings::Settings{}};
    EXPECT_EQ(screen.handle(key(SDLK_RETURN)), Outcome::calibrate);
    // A Return that is still held down must not start calibration again, so its repeat does
    // nothing on an action row.
    EXPECT_EQ(screen.handle(Event::key_repeat(SDLK_RETURN)), Outcome::stay);
    EXPECT_EQ(screen.handle(pad(SDL_CONTROLLER_BUTTON_B)), Outcome::leave);
    // Closing the window gives the same outcome as Escape, not the saving one. The handler only
    // reports outcomes, which is why one screen can go on taking events after a leave.
    EXPECT_EQ(screen.handle(Event::quit()), Outcome::leave);
    go_to(screen, "save");
    EXPECT_EQ(screen.handle(pad(SDL_CONTROLLER_BUTTON_START)), Outcome::save_and_leave);
}

TEST(SettingsScreenTest, RevisionMovesOnlyWithAChange) {
    SettingsScreen screen{settings::Settings{}};
    const auto start = screen.revision();
    screen.handle(key(SDLK_a));  // nothing to do on the start row
    screen.handle(Event::key_up(SDLK_DOWN));
    EXPECT_EQ(screen.revision(), start);
    screen.handle(key(SDLK_DOWN));
    // The revision need only grow; how far one change moves it is left open.
    EXPECT_GT(screen.revision(), start);
}

}  // namespace
}  // namespace pelmarino::gui
