// The player's settings as the platform reads them: bind names checked against
// SDL's key and game-controller button tables, warnings on standard error.
#pragma once

#include "settings/settings.hpp"

#include <SDL_gamecontroller.h>
#include <SDL_keycode.h>

#include <filesystem>
#include <string>

namespace pelmarino {

// SDL's key of a settings key name ("A", "Left", "Keypad 4"); SDLK_UNKNOWN for
// a name SDL does not know.
SDL_Keycode key_from_name(const std::string& name);
// SDL's button of a settings pad name ("dpleft", "a", "start");
// SDL_CONTROLLER_BUTTON_INVALID for a name SDL does not know.
SDL_GameControllerButton pad_button_from_name(const std::string& name);

settings::BindNames sdl_bind_names();

// Reads the settings file (settings::settings_path() unless told), each
// warning one line on standard error. Needs no SDL subsystem.
settings::Settings load_player_settings(
    const std::filesystem::path& path = settings::settings_path());

// Adds the gamepad mappings of `file` (SDL's gamecontrollerdb.txt format)
// when it is there, over SDL's own; those of SDL_GAMECONTROLLERCONFIG are put
// back over them, so the variable still has the last word. A file that cannot
// be read gives one warning on standard error.
void add_pad_mappings(const std::filesystem::path& file);

}  // namespace pelmarino
