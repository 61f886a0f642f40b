// Small texture atlases made inside the tests: frames laid out side by side in
// one image, each filled with its own colour, with the XML frame list to match.
#pragma once

#include "core/error.hpp"
#include "core/utf8_path.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <SDL_image.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pelmarino::testing_support {

// One frame to be placed in an atlas. The name goes into the XML unescaped, so it must hold no
// quotes, ampersands or angle brackets.
struct FrameSpec {
    std::string name;
    int w = 1;
    int h = 1;
    Color color{255, 255, 255, 255};
    std::string extra_attributes;  // written into the SubTexture as they stand
};

// The picture and the frame list that describes it. build_atlas makes both from one list, so the
// rectangles agree.
struct Atlas {
    SurfacePtr image;
    std::string xml;
};

inline std::string subtexture(const std::string& name, int x, int y, int w, int h,
                              const std::string& extra = {}) {
    // The extra attributes get their leading space only when there are some, so a plain entry ends
    // right after its height.
    return "  <SubTexture name=\"" + name + "\" x=\"" + std::to_string(x) + "\" y=\"" +
           std::to_string(y) + "\" width=\"" + std::to_string(w) + "\" height=\"" +
           std::to_string(h) + "\"" + (extra.empty() ? "" : " " + extra) + "/>\n";
}

// Lays the frames in one row from the left, all at y 0. Frames of 10×10 and 4×6 make a 14×10 image
// with the second at x 10.
inline Atlas build_atlas(const std::vector<FrameSpec>& frames) {
    int width = 0;
    int height = 1;
    for (const FrameSpec& f : frames) {
        width += f.w;
        height = std::max(height, f.h);
    }
    // The minimum of 1 in each direction gives an empty list a real surface too, with a frame list
    // that has no entries.
    Atlas atlas{make_surface(std::max(width, 1), height), {}};
    atlas.xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<TextureAtlas imagePath=\"a.png\">\n";
    int x = 0;
    for (const FrameSpec& f : frames) {
        fill_rect(*atlas.image, {x, 0, f.w, f.h}, f.color);
        atlas.xml += subtexture(f.name, x, 0, f.w, f.h, f.extra_attributes);
        x += f.w;
    }
    atlas.xml += "</TextureAtlas>\n";
    return atlas;
}

// Colour number `i`, distinct for every i below 216.
inline Color palette(int i) {
    // The three channels are the base-6 digits of i, red lowest: 43 is 1 + 6 + 36, so all three
    // are 50. Values run from 10 to 210, which keeps palette colours apart from pure black and
    // white.
    return {static_cast<std::uint8_t>(40 * (i % 6) + 10),
            static_cast<std::uint8_t>(40 * ((i / 6) % 6) + 10),
            static_cast<std::uint8_t>(40 * ((i / 36) % 6) + 10), 255};
}

// Every frame the note atlas of the stage holds: the twelve receptor and note
// frames, then the eight hold-trail frames, each 10×10 in its own colour.
inline std::vector<FrameSpec> note_atlas_frames() {
    // Three frames for each direction, in the order left, down, up, right. The position in this
    // list is the palette number, so tests that name a colour depend on it: palette(0) is the
    // first static arrow and palette(1) the purple note.
    const std::vector<std::string> names{
        "arrow static instance 10000", "purple instance 10000", "left press instance 10000",
        "arrow static instance 20000", "blue instance 10000",   "down press instance 10000",
        "arrow static instance 40000", "green instance 10000",  "up press instance 10000",
        "arrow static instance 30000", "red instance 10000",    "right press instance 10000"};
    std::vector<FrameSpec> frames;
    for (const std::string& name : names) {
        frames.push_back({name, 10, 10, palette(static_cast<int>(frames.size())), {}});
    }
    // Declaring the element a std::string turns each literal into one, so that + can join the
    // names. These frames take palette numbers 12 to 19, piece before end for each colour.
    for (const std::string color : {"purple", "blue", "green", "red"}) {
        frames.push_back({color + " hold piece instance 10000",
                          10,
                          10,
                          palette(static_cast<int>(frames.size())),
                          {}});
        frames.push_back({color + " hold end instance 10000",
                          10,
                          10,
                          palette(static_cast<int>(frames.size())),
                          {}});
    }
    return frames;
}

// Starts the platform and gives each test its own scratch folder.
class SpriteTest : public ::testing::Test {
  protected:
    // The folder is named after the running test, so tests of one program don't share files.
    // Parameterised tests have slashes in their names, which would otherwise make nested folders.
    // Anything left from an earlier run is deleted before the test starts.
    SpriteTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string leaf = std::string(info->test_suite_name()) + "_" + info->name();
        std::replace(leaf.begin(), leaf.end(), '/', '_');
        dir_ = std::filesystem::path(::testing::TempDir()) / ("pelmarino_sprites_" + leaf);
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~SpriteTest() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path write_png(const std::string& file, SDL_Surface& image) {
        const auto path = dir_ / file;
        if (IMG_SavePNG(&image, utf8_path(path).c_str()) != 0) {
            // A fatal assertion can't be used in a function that returns a value, so the failure
            // is recorded and the test goes on with the path.
            ADD_FAILURE() << "IMG_SavePNG: " << IMG_GetError();
        }
        return path;
    }

    std::filesystem::path write_text(const std::string& file, const std::string& text) {
        const auto path = dir_ / file;
        // Binary mode keeps line endings as given, and the temporary stream is closed before the
        // path is handed out.
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }

    struct Paths {
        std::filesystem::path png, xml;
    };
    Paths write_atlas(const std::string& stem, const Atlas& atlas) {
        return {write_png(stem + ".png", *atlas.image), write_text(stem + ".xml", atlas.xml)};
    }

    // Held by the base class, so it is running before a derived fixture builds its surfaces and is
    // shut down after that fixture's members are gone.
    Platform platform_;
    std::filesystem::path dir_;
};

}  // namespace pelmarino::testing_support
