// The process-wide libraries: SDL's video, audio, timer, events and gamepads,
// the PNG loader and the font rasteriser. One Platform lives for as long as anything
// drawn, heard or read with them.
#pragma once

namespace pelmarino {

class Platform {
  public:
    Platform();
    ~Platform();
    Platform(const Platform&) = delete;
    Platform& operator=(const Platform&) = delete;
};

}  // namespace pelmarino
