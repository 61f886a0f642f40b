// The player's settings: key and gamepad binds, volumes, typing speed,
// flashing, downscroll and the two timing offsets, read from
// $XDG_CONFIG_HOME/pelmarino/settings.json (~/.config/pelmarino/ when the
// variable is unset). Every key of the file may be left out; a file that is
// missing, or holds the defaults, gives a game that behaves as it always did.
//
// Each setting is described once, in the table of settings/table.hpp: its key,
// label, values and default drive the reader, the writer and the settings
// screen. A setting is one row there and one member here.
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
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmarino::settings {

inline constexpr std::size_t kLaneCount = 4;
// At most two binds a lane.
inline constexpr std::size_t kMaxBindsPerLane = 2;

// The lanes in order: their key in the file and their name on the screen.
struct LaneName {
    std::string_view key;
    std::string_view label;
};
inline constexpr std::array<LaneName, kLaneCount> kLanes = {
    {{"left", "Left"}, {"down", "Down"}, {"up", "Up"}, {"right", "Right"}}};

// Whether two bind names name the same key or button. SDL reads its key and
// button names without case ("left" is "Left"), so names compare without case.
bool same_bind(std::string_view a, std::string_view b);

// Where a bind stands: its lane, and its slot in the lane.
struct BindSlot {
    std::size_t lane = 0;
    std::size_t slot = 0;
    bool operator==(const BindSlot&) const = default;
};

// One device's binds: the names bound to each lane (left, down, up, right),
// at most kMaxBindsPerLane each. A name belongs to one lane.
class LaneBinds {
  public:
    using Lane = std::vector<std::string>;

    LaneBinds() = default;
    LaneBinds(std::array<Lane, kLaneCount> lanes) : lanes_(std::move(lanes)) {}

    Lane& operator[](std::size_t lane) { return lanes_[lane]; }
    const Lane& operator[](std::size_t lane) const { return lanes_[lane]; }
    auto begin() { return lanes_.begin(); }
    auto end() { return lanes_.end(); }
    auto begin() const { return lanes_.begin(); }
    auto end() const { return lanes_.end(); }
    static constexpr std::size_t size() { return kLaneCount; }

    // Where `name` is bound (same_bind), the slot `except` left out; none when free.
    std::optional<BindSlot> holder(std::string_view name,
                                   std::optional<BindSlot> except = std::nullopt) const;

    bool operator==(const LaneBinds&) const = default;

  private:
    std::array<Lane, kLaneCount> lanes_;
};

// Volumes 0-100 (full volume unless set).
struct Volume {
    int master = 100;
    int music = 100;  // the title music
    int instrumental = 100;
    int voices = 100;
    bool operator==(const Volume&) const = default;
};

// The timing offsets run from -kMaxOffsetMs to kMaxOffsetMs; calibration keeps within them.
inline constexpr int kMaxOffsetMs = 1000;

// The values of the settings; what each one means, takes and defaults to is
// its row in the table (settings/table.hpp).
struct Settings {
    // Every setting at its default.
    Settings();

    // SDL key names, as SDL_GetKeyFromName reads them.
    LaneBinds keys;
    // SDL game-controller button names, as SDL_GameControllerGetButtonFromString reads them.
    LaneBinds pad;
    Volume volume;
    // Multiplies every page's typing speed: 2 types twice as fast, 0 shows a page whole.
    double typing_speed{};
    bool reduce_flashing{};
    bool downscroll{};
    // How much later the player hears the sound than it is handed to the device.
    int audio_offset_ms{};
    // How much later the player sees a frame than it is drawn.
    int visual_offset_ms{};
    // The score line while a song plays.
    bool hud{};
    // Beats of the song counted down before a paused song plays on (0: at once).
    int resume_countdown{};
    // Story pages turn by themselves from the start (F5 toggles it).
    bool auto_forward{};
    // Seconds auto-forward waits on a page of 225 characters; shorter pages less.
    double auto_forward_delay{};
    // Skipping passes over pages not read before too.
    bool skip_unread{};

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
// caller so that this module needs no SDL. A check left unset accepts every
// name that is not empty.
struct BindNames {
    std::function<bool(const std::string&)> is_key;
    std::function<bool(const std::string&)> is_pad_button;
};

// Reads the settings at `path`. A missing file gives the defaults silently;
// an unreadable or malformed file, an unknown key, a wrong type or a value out
// of range gives one warning each and the default for that setting. Never
// throws for the file's content, never writes.
//
// A name bound to two lanes stays with the first lane that names it in the
// file; a default bind of a lane the file leaves out gives way to a lane that
// names it.
Settings load_settings(const std::filesystem::path& path, const WarningSink& warn,
                       const BindNames& names = {});
// The same from text in memory; `file_name` names it in warnings.
Settings parse_settings(std::string_view text, const std::string& file_name,
                        const WarningSink& warn, const BindNames& names = {});

// The settings as the file holds them, unknown keys kept after the known ones.
std::string to_json_text(const Settings& settings);
// Writes the settings atomically (core/atomic_file.hpp), the folder made when
// missing. Throws Error "{path}: {cause}" when it cannot.
void save_settings(const std::filesystem::path& path, const Settings& settings);

}  // namespace pelmarino::settings
