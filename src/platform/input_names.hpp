// Keys and gamepad buttons by name, as SDL names them, and the gamepad
// mappings a player adds: what the binds of the player's settings stand for.
#pragma once

#include <SDL_gamecontroller.h>
#include <SDL_keycode.h>

#include <filesystem>
#include <string>

namespace pelmarino {

// SDL's key of a key name ("A", "Left", "Keypad 4"); SDLK_UNKNOWN for a name
// SDL does not know.
SDL_Keycode key_from_name(const std::string& name);
// SDL's button of a button name ("dpleft", "a", "start");
// SDL_CONTROLLER_BUTTON_INVALID for a name SDL does not know.
SDL_GameControllerButton pad_button_from_name(const std::string& name);
// The names of a key and of a button, as the two above read them; empty for
// one SDL has no name for.
std::string key_name(SDL_Keycode key);
std::string pad_button_name(SDL_GameControllerButton button);

// Adds the gamepad mappings of `file` (SDL's gamecontrollerdb.txt format)
// when it is there, over SDL's own; those of SDL_GAMECONTROLLERCONFIG are put
// back over them, so the variable still has the last word. A file that cannot
// be read gives one warning on standard error.
void add_pad_mappings(const std::filesystem::path& file);

}  // namespace pelmarino
