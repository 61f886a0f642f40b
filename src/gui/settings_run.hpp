// The loops of the settings screen and of calibration, in the game's window:
// `pelmarino --settings` and `pelmarino --calibrate` run them instead of the
// story, and the settings screen's first row runs calibration inside it.
#pragma once

#include "gui/shell.hpp"
#include "settings/settings.hpp"

#include <filesystem>
#include <optional>

namespace pelmarino::gui {

// What a calibration saved to the settings file, and whether the window was
// closed during it.
struct CalibrationSaved {
    std::optional<int> audio_offset_ms;
    std::optional<int> visual_offset_ms;
    bool quit = false;
};

// Runs the two calibration steps until the player leaves; each saved offset
// is written to `settings_file` at once, the file's other settings kept.
// `keys` are the lane keys that count as taps.
CalibrationSaved run_calibration(ShellContext& context, const std::filesystem::path& settings_file,
                                 const settings::LaneBinds& keys);

// `pelmarino --calibrate`: calibration with the lane keys of the context's settings.
int run_calibration_screen(ShellContext& context, const std::filesystem::path& settings_file);

// `pelmarino --settings`: the settings screen over the title music, starting
// from the context's settings (those of `settings_file`), until the
// player saves and leaves (the file is written) or leaves or closes the
// window (nothing is written).
int run_settings_screen(ShellContext& context, const std::filesystem::path& settings_file);

}  // namespace pelmarino::gui
