// The table of settings drives the reader, its warnings and the writer: each
// row is read from its own key, within its own values, into its own member.
#include "settings/table.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmarino::settings {
namespace {

// Checks the settings table by running every row through the real reader and writer, so a newly
// added row is covered without a new test. For each scalar row, a small JSON text is built with
// one accepted and then one refused value, and parse() returns the resulting settings along with
// the warnings raised. Comparing whole Settings objects catches a row that writes into another
// row's member. The later tests use fixed examples for stepping, display text, key lookup and the
// search for the slot that holds a key name.
struct Parsed {
    Settings settings;
    std::vector<std::string> warnings;
};

Parsed parse(const std::string& text) {
    Parsed out;
    out.settings = parse_settings(text, "settings.json",
                                  [&](const std::string& line) { out.warnings.push_back(line); });
    return out;
}

// A file that sets `setting` to `value` (JSON), in its section when it has one.
std::string file_setting(const Setting& setting, const std::string& value) {
    if (setting.section().empty()) {
        return "{\"" + std::string(setting.key) + "\": " + value + "}";
    }
    return "{\"" + std::string(setting.section()) + "\": {\"" + std::string(setting.member()) +
           "\": " + value + "}}";
}

// The JSON library prints a double with enough digits to read back the same value, which the exact
// comparisons need; std::to_string would stop at six decimals.
std::string json_number(double number) {
    return nlohmann::json(number).dump();
}

TEST(SettingsTable, EachNumberAndSwitchIsReadIntoItsOwnPlaceWithinItsOwnValues) {
    const Settings defaults;
    for (const Setting& setting : settings_table()) {
        SCOPED_TRACE(std::string(setting.key));
        EXPECT_EQ(setting.get(defaults), setting.fallback);
        // Binds rows only have their default checked, since the switch below builds values for
        // scalar types alone.
        if (setting.is_binds()) {
            continue;
        }
        // A value other than the default, then one the setting does not take.
        std::string other;
        std::string bad;
        Value expected;
        std::string range;
        switch (setting.type) {
            case Setting::Type::on_off:
                expected = !std::get<bool>(setting.fallback);
                other = std::get<bool>(expected) ? "true" : "false";
                bad = "\"yes\"";
                range = "must be true or false";
                break;
            case Setting::Type::whole_number:
                expected = static_cast<int>(setting.high);
                other = std::to_string(std::get<int>(expected));
                // One past the upper bound is the nearest whole number that must be refused.
                bad = std::to_string(static_cast<int>(setting.high) + 1);
                range = "must be a whole number from " + std::to_string(int(setting.low)) + " to " +
                        std::to_string(int(setting.high));
                break;
            case Setting::Type::number:
                expected = setting.high;
                other = json_number(setting.high);
                bad = json_number(setting.low - 0.5);
                // Only the start of the message is given, without the bounds; the check below is a
                // substring search, so this is enough.
                range = "must be a number from ";
                break;
            default:
                break;
        }
        const Parsed good = parse(file_setting(setting, other));
        EXPECT_TRUE(good.warnings.empty()) << good.warnings.front();
        EXPECT_EQ(setting.get(good.settings), expected);
        // Only this setting moved.
        Settings only_this;
        // Setting the same value directly on fresh defaults gives the exact object the reader
        // should have produced.
        setting.set(only_this, expected);
        EXPECT_EQ(good.settings, only_this);
        EXPECT_EQ(parse(to_json_text(good.settings)).settings, good.settings);

        const Parsed wrong = parse(file_setting(setting, bad));
        // Fatal, because the next check indexes the first warning.
        ASSERT_EQ(wrong.warnings.size(), 1u);
        EXPECT_NE(wrong.warnings[0].find("\"" + std::string(setting.key) + "\" " + range),
                  std::string::npos)
            << wrong.warnings[0];
        // A refused value leaves the default in place and is not clamped to the nearest bound.
        EXPECT_EQ(wrong.settings, defaults);
    }
}

TEST(SettingsTable, ValuesShowAndStepAsTheirRowsSay) {
    struct Case {
        const char* key;
        Value value;
        int direction;
        Value after;
        const char* shown_after;
    };
    // Steps add to the current value without snapping to a grid, so 32 goes to 37, and results are
    // clamped: 3 - 5 gives 0 and -998 - 5 gives -1000. Switches flip whichever direction is given.
    const Case cases[] = {
        {"volume.music", 80, 1, 85, "85"},
        {"volume.master", 100, 1, 100, "100"},
        {"volume.voices", 3, -1, 0, "0"},
        {"typing_speed", 1.25, 1, 1.5, "1.5x"},
        {"typing_speed", 0.25, -1, 0.0, "whole page"},
        {"typing_speed", 10.0, 1, 10.0, "10x"},
        {"audio_offset_ms", 32, 1, 37, "+37 ms"},
        {"visual_offset_ms", 5, -1, 0, "0 ms"},
        {"visual_offset_ms", -998, -1, -kMaxOffsetMs, "-1000 ms"},
        {"downscroll", false, -1, true, "On"},
        {"reduce_flashing", true, 1, false, "Off"},
    };
    for (const Case& c : cases) {
        const Setting* setting = find_setting(c.key);
        ASSERT_NE(setting, nullptr) << c.key;
        const Value after = stepped(*setting, c.value, c.direction);
        EXPECT_EQ(after, c.after) << c.key;
        EXPECT_EQ(show_value(*setting, after), c.shown_after) << c.key;
    }
    // Lookup takes the full dotted key; the section or the member alone finds nothing.
    EXPECT_EQ(find_setting("volume"), nullptr);
    EXPECT_EQ(find_setting("master"), nullptr);
}

TEST(LaneBindsTest, ANameIsHeldByOneSlotWhateverItsCase) {
    // The outer index is the lane and the inner one the position in it, so "Keypad 4" sits at {3,
    // 1}; lane 2 is left empty to show that the search passes over it.
    const LaneBinds binds({{{"A", "Left"}, {"S"}, {}, {"D", "Keypad 4"}}});
    EXPECT_EQ(binds.holder("left"), (BindSlot{0, 1}));
    EXPECT_EQ(binds.holder("KEYPAD 4"), (BindSlot{3, 1}));
    EXPECT_EQ(binds.holder("s"), (BindSlot{1, 0}));
    EXPECT_EQ(binds.holder("W"), std::nullopt);
    EXPECT_EQ(binds.holder("Lef"), std::nullopt);
    // The slot being bound does not hold its own name against itself.
    EXPECT_EQ(binds.holder("a", BindSlot{0, 0}), std::nullopt);
    // Only the named slot is skipped, so binding "a" to {0, 1} still reports its holder at {0, 0}.
    EXPECT_EQ(binds.holder("a", BindSlot{0, 1}), (BindSlot{0, 0}));
}

}  // namespace
}  // namespace pelmarino::settings
