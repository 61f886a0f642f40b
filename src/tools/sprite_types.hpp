// Values shared by everything that is cut out of a texture atlas and drawn:
// frames are immutable images shared between the tables that hold them.
#pragma once

#include "platform/sdl_ptrs.hpp"

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmarino {

// A pixel position, y growing downward.
struct Point {
    int x = 0;
    int y = 0;
    bool operator==(const Point&) const = default;
};

// A frame image. Frames are never changed once cut, so one image can sit in
// several tables (a direction's entry and the raw map) without being copied.
using SharedImage = std::shared_ptr<const SDL_Surface>;

inline SharedImage share(SurfacePtr surface) {
    return SharedImage(std::move(surface));
}

// Frame name to image; a later frame of the same name replaces the earlier one.
using RawFrameMap = std::map<std::string, SharedImage, std::less<>>;

using FrameList = std::vector<SharedImage>;

// Animation state name to its frames, in the order the states were asked for.
// A state without frames has no entry.
struct AnimationMap {
    std::vector<std::pair<std::string, FrameList>> states;

    // Null when the state has no entry.
    const FrameList* find(std::string_view state) const {
        for (const auto& [name, frames] : states) {
            if (name == state) {
                return &frames;
            }
        }
        return nullptr;
    }
};

}  // namespace pelmarino
