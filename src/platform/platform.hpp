// The process-wide libraries: SDL's video, audio, timer, events and gamepads,
// the PNG loader and the font rasteriser. One Platform lives for as long as anything
// drawn, heard or read with them.
#pragma once

#include <filesystem>

namespace pelmarino {

class Platform {
  public:
    // Gamepads use SDL's own mappings, then those of `pad_mappings` when it is
    // given and there (platform/input_names.hpp), then SDL_GAMECONTROLLERCONFIG.
    explicit Platform(const std::filesystem::path& pad_mappings = {});
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;
};

}  // namespace pelmarino
