// Texture atlases in the form the stage reads: one PNG and a list of
// <SubTexture name x y width height [rotated]> rectangles.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "canvas.hpp"

namespace pelmarino::demo {

struct AtlasFrame {
    std::string name;
    SurfacePtr image;
    bool store_rotated = false;  // kept turned a quarter clockwise, marked rotated="true"
};

// Packs the frames in rows (in order), writes `<stem>.png` and `<stem>.xml`.
void write_atlas(const std::filesystem::path& png, const std::filesystem::path& xml,
                 std::vector<AtlasFrame>& frames, int max_width = 2048);

}  // namespace pelmarino::demo
