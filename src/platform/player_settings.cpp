/*
 * Loads the player's settings with SDL as the judge of bind names, and adds the player's gamepad
 * mappings to SDL. load_player_settings hands the settings reader two things: a place to send
 * warnings, and the checks from sdl_bind_names. Those checks use the same lookups that turn a name
 * into a key or button, so a name that passes is one that can be looked up later.
 */
#include "platform/player_settings.hpp"

#include "core/utf8_path.hpp"

#include <SDL.h>

#include <cstdio>
#include <string_view>
#include <system_error>

namespace pelmarino {

// The empty name gives SDLK_UNKNOWN, and so fails the key check in sdl_bind_names.
SDL_Keycode key_from_name(const std::string& name) {
    return name.empty() ? SDLK_UNKNOWN : SDL_GetKeyFromName(name.c_str());
}

SDL_GameControllerButton pad_button_from_name(const std::string& name) {
    return name.empty() ? SDL_CONTROLLER_BUTTON_INVALID
                        : SDL_GameControllerGetButtonFromString(name.c_str());
}

// The key check comes first and the pad check second, each true for a name SDL knows.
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

void add_pad_mappings(const std::filesystem::path& file) {
    std::error_code error;
    // A missing file is normal and gives no warning; the function then leaves SDL's mappings as
    // they are.
    if (!std::filesystem::exists(file, error)) {
        return;
    }
    if (SDL_GameControllerAddMappingsFromFile(utf8_path(file).c_str()) < 0) {
        std::fprintf(stderr, "%s: cannot read the gamepad mappings: %s; using SDL's own\n",
                     utf8_path(file).c_str(), SDL_GetError());
    }
    const char* config = SDL_getenv("SDL_GAMECONTROLLERCONFIG");
    if (config == nullptr) {
        return;
    }
    const std::string_view lines(config);
    std::size_t start = 0;
    while (start < lines.size()) {
        const std::size_t end = std::min(lines.find('\n', start), lines.size());
        // The copy gives SDL a string that ends at the line's end; the view alone would run on
        // into the next lines.
        const std::string line(lines.substr(start, end - start));
        if (!line.empty() && line[0] != '#') {
            SDL_GameControllerAddMapping(line.c_str());
        }
        // Steps over the newline; after the last line this passes the size and ends the loop.
        start = end + 1;
    }
}

}  // namespace pelmarino
