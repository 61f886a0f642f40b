// The loops of the settings screen and of calibration, in the game's window:
// `pelmarino --settings` and `pelmarino --calibrate` run them instead of the
// story, and the settings screen's first row runs calibration inside it.
#pragma once

#include "gui/shell.hpp"
#include "settings/settings.hpp"

#include <filesystem>
#include <optional>

namespace pelmarino::gui {

// The offsets a calibration measured and the player took, and whether the
// window was closed during it.
struct CalibrationResult {
    std::optional<int> audio_offset_ms;
    std::optional<int> visual_offset_ms;
    bool quit = false;
};

// Runs the two calibration steps until the player leaves, and hands back the
// offsets taken; it writes no file. `keys` are the lane keys that count as taps.
CalibrationResult run_calibration(ShellContext& context, const settings::LaneBinds& keys);

// `pelmarino --calibrate`: calibration with the lane keys of the context's
// settings; the offsets taken are written to `settings_file` with the
// context's other settings when it ends (the window closed included).
int run_calibration_screen(ShellContext& context, const std::filesystem::path& settings_file);

// `pelmarino --settings`: the settings screen over the title music, starting
// from the context's settings (those of `settings_file`), until the
// player saves and leaves (the file is written) or leaves or closes the
// window (nothing is written). The offsets of a calibration run from its first
// row join the screen's edits.
int run_settings_screen(ShellContext& context, const std::filesystem::path& settings_file);

}  // namespace pelmarino::gui
