// The game's folders in the player's home, as the XDG base directory rules
// place them. A variable that is unset, empty or not an absolute path is
// ignored, as those rules say. On Windows both are %APPDATA%\pelmarino
// (xdg_windows.cpp).
#pragma once

#include <filesystem>

namespace pelmarino {

// $XDG_CONFIG_HOME/pelmarino, or ~/.config/pelmarino: the player's settings.
std::filesystem::path config_dir();
// $XDG_DATA_HOME/pelmarino, or ~/.local/share/pelmarino: what the game keeps
// of the player's play.
std::filesystem::path data_dir();

}  // namespace pelmarino
