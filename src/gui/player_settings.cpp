/*
 * Supplies the settings loader with two name checks built on SDL's lookups, a bind name passing
 * only when its lookup finds a key or button, and places the player's pad mapping file in the
 * settings directory.
 */
#include "gui/player_settings.hpp"

#include "platform/input_names.hpp"

#include <cstdio>
#include <string>

namespace pelmarino::gui {

settings::BindNames sdl_bind_names() {
    return {[](const std::string& name) { return key_from_name(name) != SDLK_UNKNOWN; },
            [](const std::string& name) {
                return pad_button_from_name(name) != SDL_CONTROLLER_BUTTON_INVALID;
            }};
}

settings::Settings load_player_settings(const std::filesystem::path& path) {
    return settings::load_settings(
        path, [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); },
        sdl_bind_names());
}

std::filesystem::path player_pad_mappings() {
    return settings::settings_dir() / "gamecontrollerdb.txt";
}

}  // namespace pelmarino::gui
