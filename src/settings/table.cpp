/*
 * Joins each setting's key, label, range, display format and default to a getter and a setter for
 * one member of Settings, in a single table built on first use and shared from then on. The row
 * makers turn a path of member pointers into those accessors at compile time, and the Settings
 * constructor runs the setters to fill in the defaults. Lookup, display and stepping work from a
 * row and a Value alone, so a caller can show or change a setting without naming its member: get
 * the value, step it, set it back.
 */
#include "settings/table.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <type_traits>

namespace pelmarino::settings {

namespace {

// The member reached from `object` through the member pointers of `Path`
// (&Settings::volume, &Volume::master).
template <auto First, auto... Rest>
constexpr auto& member_of(auto& object) {
    // Each round follows one pointer and passes the rest on: for the master volume, first
    // `volume`, then `master` inside it. The result is a reference to the member itself, const
    // when `object` is const, so the same function serves reading and writing.
    if constexpr (sizeof...(Rest) == 0) {
        return object.*First;
    } else {
        return member_of<Rest...>(object.*First);
    }
}

// The member's plain type, without reference or const: int for volume and master. No Settings is
// constructed to find it.
template <auto... Path>
using FieldType = std::remove_cvref_t<decltype(member_of<Path...>(std::declval<Settings&>()))>;

// `row`, reading and writing the member of Settings at `Path`.
template <auto... Path>
Setting at(Setting row) {
    // The path is part of the lambda's type, so neither accessor captures anything. The getter
    // returns a copy.
    row.get = [](const Settings& settings) -> Value { return member_of<Path...>(settings); };
    row.set = [](Settings& settings, const Value& value) {
        // std::get throws when `value` holds another type, even one that would convert: an int
        // does not fit a double setting.
        member_of<Path...>(settings) = std::get<FieldType<Path...>>(value);
    };
    return row;
}

template <auto... Path>
Setting on_off(std::string_view key, std::string_view label, bool fallback) {
    // A row made with the wrong helper stops the build here; otherwise its default would hold the
    // wrong type and the setter would throw at run time. The other helpers check the same.
    static_assert(std::is_same_v<FieldType<Path...>, bool>);
    return at<Path...>(
        {.key = key, .label = label, .type = Setting::Type::on_off, .fallback = fallback});
}

template <auto... Path>
Setting whole_number(std::string_view key, std::string_view label, int low, int high, int step,
                     Format format, int fallback) {
    static_assert(std::is_same_v<FieldType<Path...>, int>);
    // The limits and the step are kept as doubles, the form shared with fractional settings. They
    // start as ints, which a double holds exactly, so stepped() can cast them back without loss.
    return at<Path...>({.key = key,
                        .label = label,
                        .type = Setting::Type::whole_number,
                        .low = static_cast<double>(low),
                        .high = static_cast<double>(high),
                        .step = static_cast<double>(step),
                        .format = format,
                        .fallback = fallback});
}

template <auto... Path>
Setting number(std::string_view key, std::string_view label, double low, double high, double step,
               Format format, double fallback) {
    static_assert(std::is_same_v<FieldType<Path...>, double>);
    return at<Path...>({.key = key,
                        .label = label,
                        .type = Setting::Type::number,
                        .low = low,
                        .high = high,
                        .step = step,
                        .format = format,
                        .fallback = fallback});
}

template <auto... Path>
Setting binds(Setting::Type type, std::string_view key, std::string_view label,
              LaneBinds fallback) {
    static_assert(std::is_same_v<FieldType<Path...>, LaneBinds>);
    // Keys and pad buttons are both LaneBinds, so the member's type cannot tell them apart; `type`
    // does.
    return at<Path...>({.key = key, .label = label, .type = type, .fallback = std::move(fallback)});
}

constexpr Format kMilliseconds{.unit = " ms", .sign = true};

std::string show_number(const Format& format, double number) {
    // Only a format with its own word for zero ends here: a typing speed of 0 shows as "whole
    // page", while an offset of 0 goes on to give "0 ms".
    if (number == 0 && !format.zero.empty()) {
        return std::string(format.zero);
    }
    char text[32];
    // %g drops trailing zeros and keeps six significant digits: 2.0 gives "2", 1.25 gives "1.25".
    // It writes a minus by itself, so only the plus needs asking for: "+5 ms", "-5 ms", but no
    // sign on zero.
    std::snprintf(text, sizeof text, format.sign && number > 0 ? "+%g" : "%g", number);
    return text + std::string(format.unit);
}

}  // namespace

const std::vector<Setting>& settings_table() {
    using Type = Setting::Type;
    // Building a row must not construct a Settings: its constructor calls settings_table() and
    // would re-enter this initialization before it is done.
    static const std::vector<Setting> table = {
        binds<&Settings::keys>(Type::key_binds, "keys", "keys",
                               {{{{"A", "Left"}, {"S", "Down"}, {"W", "Up"}, {"D", "Right"}}}}),
        binds<&Settings::pad>(
            Type::pad_binds, "pad", "pad",
            {{{{"dpleft", "x"}, {"dpdown", "a"}, {"dpup", "y"}, {"dpright", "b"}}}}),
        whole_number<&Settings::volume, &Volume::master>("volume.master", "Master volume", 0, 100,
                                                         5, {}, 100),
        whole_number<&Settings::volume, &Volume::music>("volume.music", "Music volume", 0, 100, 5,
                                                        {}, 100),
        whole_number<&Settings::volume, &Volume::instrumental>(
            "volume.instrumental", "Instrumental volume", 0, 100, 5, {}, 100),
        whole_number<&Settings::volume, &Volume::voices>("volume.voices", "Voices volume", 0, 100,
                                                         5, {}, 100),
        number<&Settings::typing_speed>("typing_speed", "Typing speed", 0, 10, 0.25,
                                        {.unit = "x", .zero = "whole page"}, 1),
        on_off<&Settings::reduce_flashing>("reduce_flashing", "Reduce flashing", false),
        on_off<&Settings::downscroll>("downscroll", "Downscroll", false),
        whole_number<&Settings::audio_offset_ms>("audio_offset_ms", "Audio offset", -kMaxOffsetMs,
                                                 kMaxOffsetMs, 5, kMilliseconds, 0),
        whole_number<&Settings::visual_offset_ms>("visual_offset_ms", "Visual offset",
                                                  -kMaxOffsetMs, kMaxOffsetMs, 5, kMilliseconds, 0),
        on_off<&Settings::hud>("hud", "Score line", true),
        whole_number<&Settings::resume_countdown>("resume_countdown", "Resume countdown", 0, 5, 1,
                                                  {.unit = " beats", .zero = "none"}, 3),
        on_off<&Settings::auto_forward>("auto_forward", "Auto-forward", false),
        number<&Settings::auto_forward_delay>("auto_forward_delay", "Auto-forward delay", 1, 60, 1,
                                              {.unit = " s"}, 15),
        on_off<&Settings::skip_unread>("skip_unread", "Skip unread pages", false),
    };
    return table;
}

Settings::Settings() {
    // A member without a row, such as `unknown`, keeps the initializer from its declaration.
    for (const Setting& setting : settings_table()) {
        setting.set(*this, setting.fallback);
    }
}

// The part before the first dot: "volume" for "volume.master", empty for a key without a dot such
// as "hud".
std::string_view Setting::section() const {
    const std::size_t dot = key.find('.');
    return dot == std::string_view::npos ? std::string_view() : key.substr(0, dot);
}

// The counterpart of section(): "master" for "volume.master", and the whole key when there is no
// dot.
std::string_view Setting::member() const {
    const std::size_t dot = key.find('.');
    return dot == std::string_view::npos ? key : key.substr(dot + 1);
}

// Takes the full dotted key, compared with case. The pointer leads into the static table, so it
// stays valid after the call; it is null for a key without a row.
const Setting* find_setting(std::string_view key) {
    const auto& table = settings_table();
    const auto found = std::find_if(table.begin(), table.end(),
                                    [key](const Setting& setting) { return setting.key == key; });
    return found == table.end() ? nullptr : &*found;
}

// `value` must hold the type that goes with the row, or std::get throws. Binds give an empty text.
std::string show_value(const Setting& setting, const Value& value) {
    switch (setting.type) {
        case Setting::Type::on_off:
            return std::get<bool>(value) ? "On" : "Off";
        case Setting::Type::whole_number:
            return show_number(setting.format, std::get<int>(value));
        case Setting::Type::number:
            return show_number(setting.format, std::get<double>(value));
        case Setting::Type::key_binds:
        case Setting::Type::pad_binds:
            break;
    }
    return {};
}

std::string show_offset_ms(int ms) {
    return show_number(kMilliseconds, ms);
}

// `direction` multiplies the step, so its sign gives the way and its size the number of steps; a
// switch flips whichever way it goes.
Value stepped(const Setting& setting, const Value& value, int direction) {
    switch (setting.type) {
        case Setting::Type::on_off:
            return !std::get<bool>(value);
        case Setting::Type::whole_number:
            // Stops at the limits instead of wrapping: a volume of 98 stepped up by 5 gives 100,
            // and the next step down 95. The casts keep the result an int, which the row's setter
            // requires.
            return std::clamp(std::get<int>(value) + direction * static_cast<int>(setting.step),
                              static_cast<int>(setting.low), static_cast<int>(setting.high));
        case Setting::Type::number: {
            // Kept to a millionth, so that steps of a tenth add up to what they say.
            const double next = std::get<double>(value) + direction * setting.step;
            // 0.1 + 0.2 comes out slightly above 0.3 in binary, and the rounding brings it back to
            // 0.3. Clamping comes last so that the result is within the limits.
            return std::clamp(std::round(next * 1e6) / 1e6, setting.low, setting.high);
        }
        case Setting::Type::key_binds:
        case Setting::Type::pad_binds:
            break;
    }
    // Binds have no next value and come back unchanged.
    return value;
}

}  // namespace pelmarino::settings
