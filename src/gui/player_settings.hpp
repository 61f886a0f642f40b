// The player's settings as the programs read them: bind names checked against
// SDL's key and game-controller button tables, warnings on standard error.
#pragma once

#include "settings/settings.hpp"

#include <filesystem>

namespace pelmarino::gui {

settings::BindNames sdl_bind_names();

// Reads the settings file (settings::settings_path() unless told), each
// warning one line on standard error. Needs no SDL subsystem.
settings::Settings load_player_settings(
    const std::filesystem::path& path = settings::settings_path());

// The player's own gamepad mappings, beside the settings file; the Platform takes it.
std::filesystem::path player_pad_mappings();

}  // namespace pelmarino::gui
