/*
 * Turns names into SDL keys and gamepad buttons and back, and installs gamepad mappings. The
 * lookups keep no state of their own and ask SDL's tables. The mappings go into SDL's process-wide
 * list, the file first and the environment variable after it, because the later addition is meant
 * to win.
 */
#include "platform/input_names.hpp"

#include "core/utf8_path.hpp"

#include <SDL.h>

#include <cstdio>
#include <string_view>
#include <system_error>

namespace pelmarino {

// An empty name is answered here and never reaches SDL's lookup.
SDL_Keycode key_from_name(const std::string& name) {
    return name.empty() ? SDLK_UNKNOWN : SDL_GetKeyFromName(name.c_str());
}

SDL_GameControllerButton pad_button_from_name(const std::string& name) {
    return name.empty() ? SDL_CONTROLLER_BUTTON_INVALID
                        : SDL_GameControllerGetButtonFromString(name.c_str());
}

std::string key_name(SDL_Keycode key) {
    // SDLK_UNKNOWN takes the null path, so the empty string it gives reads back as SDLK_UNKNOWN in
    // key_from_name.
    const char* name = key == SDLK_UNKNOWN ? nullptr : SDL_GetKeyName(key);
    return name != nullptr ? name : "";
}

std::string pad_button_name(SDL_GameControllerButton button) {
    const char* name = SDL_GameControllerGetStringForButton(button);
    return name != nullptr ? name : "";
}

void add_pad_mappings(const std::filesystem::path& file) {
    std::error_code error;
    // The error_code overload does not throw, so a path that cannot be examined counts as absent.
    if (!std::filesystem::exists(file, error)) {
        return;
    }
    if (SDL_GameControllerAddMappingsFromFile(utf8_path(file).c_str()) < 0) {
        std::fprintf(stderr, "%s: cannot read the gamepad mappings: %s; using SDL's own\n",
                     utf8_path(file).c_str(), SDL_GetError());
    }
    // Reached after a failed read of the file too, so the variable's mappings go in either way.
    const char* config = SDL_getenv("SDL_GAMECONTROLLERCONFIG");
    if (config == nullptr) {
        return;
    }
    const std::string_view lines(config);
    std::size_t start = 0;
    while (start < lines.size()) {
        // The last line may lack a newline: find then gives npos, and min cuts it to the size. For
        // "a\n\nb", start goes 0, 2, 3, 5: "a" is added, the empty line skipped, "b" added, and 5
        // ends the loop.
        const std::size_t end = std::min(lines.find('\n', start), lines.size());
        const std::string line(lines.substr(start, end - start));
        if (!line.empty() && line[0] != '#') {
            SDL_GameControllerAddMapping(line.c_str());
        }
        start = end + 1;
    }
}

}  // namespace pelmarino
