// The table of settings: every setting of the player's settings file, once,
// with its key in the file, its label on the settings screen, its type, the
// values it takes, how the screen steps and shows it, and its default. The
// reader, its warnings, the writer and the settings screen's rows all come
// from here; a new setting is a row in settings_table() (table.cpp) and a
// member of Settings, and then only the code that applies it.
#pragma once

#include "settings/settings.hpp"

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace pelmarino::settings {

// A setting's value, of the type its row says.
using Value = std::variant<bool, int, double, LaneBinds>;

// How the settings screen shows a number: "+" before a positive one when
// `sign`, the unit after it ("80", "1.5x", "+37 ms"), and `zero` in place of 0
// when it is set ("whole page").
struct Format {
    std::string_view unit{};
    bool sign = false;
    std::string_view zero{};
};

struct Setting {
    enum class Type {
        on_off,        // true or false; bool
        whole_number,  // low to high; int
        number,        // low to high; double
        key_binds,     // an object of the four lanes, SDL key names; LaneBinds
        pad_binds,     // the same, SDL game-controller button names; LaneBinds
    };

    // In the file: "typing_speed", or "volume.master" for the member "master"
    // of the object "volume".
    std::string_view key{};
    // On the settings screen; a bind setting has a row for each lane, its
    // label after the lane's ("Left keys").
    std::string_view label{};
    Type type = Type::on_off;
    // The values a number takes, both ends included.
    double low = 0;
    double high = 0;
    // How far Left and Right move a number on the settings screen.
    double step = 0;
    Format format{};
    Value fallback{};  // the default

    // The setting's place in a Settings.
    Value (*get)(const Settings&) = nullptr;
    void (*set)(Settings&, const Value&) = nullptr;

    bool is_binds() const { return type == Type::key_binds || type == Type::pad_binds; }
    // The object of the file the setting is a member of ("volume"); empty at the top.
    std::string_view section() const;
    // The setting's own name: its key without the section.
    std::string_view member() const;
};

// Every setting, in the order of the file and of the settings screen.
const std::vector<Setting>& settings_table();
// The row of `key` ("downscroll", "volume.music"); null for a key no setting has.
const Setting* find_setting(std::string_view key);

// A number or on/off value as the settings screen shows it ("80", "1.5x",
// "whole page", "+37 ms", "On"); empty for binds.
std::string show_value(const Setting& setting, const Value& value);
// A timing offset as the screens show it: "+37 ms", "0 ms", "-12 ms".
std::string show_offset_ms(int ms);
// The value `direction` steps (-1 or 1) away from `value` on the settings
// screen: a number moves by the row's step, kept within its values; on/off
// turns over. Binds come back as they are.
Value stepped(const Setting& setting, const Value& value, int direction);

}  // namespace pelmarino::settings
