// Whether two images of the game's 32-bit pixel format hold the same pixels:
// the same size and, row by row, the same bytes.
#pragma once

#include <SDL_surface.h>

#include <cstddef>
#include <cstring>

namespace pelmarino {

inline bool same_pixels(const SDL_Surface& a, const SDL_Surface& b) {
    if (a.w != b.w || a.h != b.h) {
        return false;
    }
    for (int y = 0; y < a.h; ++y) {
        if (std::memcmp(
                static_cast<const char*>(a.pixels) + static_cast<std::ptrdiff_t>(y) * a.pitch,
                static_cast<const char*>(b.pixels) + static_cast<std::ptrdiff_t>(y) * b.pitch,
                static_cast<std::size_t>(a.w) * 4) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace pelmarino
