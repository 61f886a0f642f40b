// The player's settings: key and gamepad binds, volumes, typing speed,
// flashing, downscroll and the two timing offsets, read from
// $XDG_CONFIG_HOME/pelmarino/settings.json (~/.config/pelmarino/ when the
// variable is unset). Every key of the file may be left out; a file that is
// missing, or holds the defaults, gives a game that behaves as it always did.
//
// A bad file never stops the player: each fault gives one warning naming
// settings.json:LINE:COL and the value used instead, and the game plays on.
// The file is written only when the player saves, atomically, and keys the
// game does not know are kept.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

namespace pelmarino::settings {

// At most two binds a lane, in lane order left, down, up, right.
inline constexpr std::size_t kMaxBindsPerLane = 2;
using LaneBinds = std::array<std::vector<std::string>, 4>;

struct Volume {
    int master = 100;  // 0-100
    int music = 100;   // the title music
    int instrumental = 100;
    int voices = 100;
    bool operator==(const Volume&) const = default;
};

inline constexpr int kMaxOffsetMs = 1000;
inline constexpr int kMaxVolume = 100;
// typing_speed runs from 0 (pages show whole) to this many times as fast.
inline constexpr double kMaxTypingSpeed = 10.0;

struct Settings {
    // SDL key names, as SDL_GetKeyFromName reads them.
    LaneBinds keys{{{"A", "Left"}, {"S", "Down"}, {"W", "Up"}, {"D", "Right"}}};
    // SDL game-controller button names, as SDL_GameControllerGetButtonFromString reads them.
    LaneBinds pad{{{"dpleft", "x"}, {"dpdown", "a"}, {"dpup", "y"}, {"dpright", "b"}}};
    Volume volume;
    // Multiplies every page's typing speed: 2 types twice as fast, 0 shows a page whole.
    double typing_speed = 1.0;
    bool reduce_flashing = false;
    bool downscroll = false;
    // How much later the player hears the sound than it is handed to the device.
    int audio_offset_ms = 0;
    // How much later the player sees a frame than it is drawn.
    int visual_offset_ms = 0;

    // The file's keys this game does not know, kept to be written back on save.
    nlohmann::ordered_json unknown = nlohmann::ordered_json::object();

    bool operator==(const Settings&) const = default;
};

// $XDG_CONFIG_HOME/pelmarino/settings.json, or ~/.config/pelmarino/settings.json;
// %APPDATA%\pelmarino\settings.json on Windows.
std::filesystem::path settings_path();
// The folder of settings_path(), which also holds gamecontrollerdb.txt.
std::filesystem::path settings_dir();

// Receives one warning line: "settings.json:LINE:COL: {cause}; using {what}".
using WarningSink = std::function<void(const std::string& line)>;

// Which bind names are real: SDL's key and button tables, handed in by the
// platform (platform/input_names.hpp) so that this module needs no SDL. A
// check left unset accepts every name that is not empty.
struct BindNames {
    std::function<bool(const std::string&)> is_key;
    std::function<bool(const std::string&)> is_pad_button;
};

// Reads the settings at `path`. A missing file gives the defaults silently;
// an unreadable or malformed file, an unknown key, a wrong type or a value out
// of range gives one warning each and the default for that setting. Never
// throws for the file's content, never writes.
//
// A name bound to two lanes (names compare without case, as SDL reads them)
// stays with the first lane that names it in the file; a default bind of a
// lane the file leaves out gives way to a lane that names it.
Settings load_settings(const std::filesystem::path& path, const WarningSink& warn,
                       const BindNames& names = {});
// The same from text in memory; `file_name` names it in warnings.
Settings parse_settings(std::string_view text, const std::string& file_name,
                        const WarningSink& warn, const BindNames& names = {});

// The settings as the file holds them, unknown keys kept after the known ones.
std::string to_json_text(const Settings& settings);
// Writes the settings atomically: a temporary file beside `path`, flushed,
// then renamed over it (the folder is made when missing). Throws Error
// "{path}: {cause}" when it cannot.
void save_settings(const std::filesystem::path& path, const Settings& settings);

// The last step of a save: puts the written, flushed temporary file in the
// place of the settings file. rename(2) in the game; tests put a crash here.
using ReplaceFile =
    std::function<void(const std::filesystem::path& temporary, const std::filesystem::path& path)>;
void save_settings(const std::filesystem::path& path, const Settings& settings,
                   const ReplaceFile& replace);

}  // namespace pelmarino::settings
