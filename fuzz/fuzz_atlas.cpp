// Any text given as an atlas frame list must cut frames from the atlas image
// or fail with an Error, for the note atlas and a character atlas alike,
// without a crash, a hang or undefined behaviour.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <SDL.h>

#include "fuzz_check.hpp"
#include "core/error.hpp"
#include "platform/image.hpp"
#include "tools/xml_sprite_loader.hpp"

namespace {

constexpr double kScales[] = {1.0, 0.5, 2.0, 0.0, 0.3};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the scale and whether the image is in the game's
    // own pixel format or must be converted first; the rest is the XML.
    const double scale = kScales[data[0] % std::size(kScales)];
    const bool foreign_format = (data[0] & 0x80) != 0;
    const std::string_view xml(reinterpret_cast<const char*>(data) + 1, size - 1);

    pelmarino::SurfacePtr image;
    if (foreign_format) {
        image.reset(SDL_CreateRGBSurfaceWithFormat(0, 48, 32, 24, SDL_PIXELFORMAT_RGB24));
    } else {
        image = pelmarino::make_surface(48, 32);
    }
    if (!image) {
        __builtin_trap();
    }
    try {
        const pelmarino::NoteAtlasFrames notes =
            pelmarino::cut_note_atlas(*image, xml, "notes.xml", scale);
        for (const pelmarino::DirectionFrames& entry : notes.directions) {
            (void)notes.at(entry.direction);
        }
    } catch (const pelmarino::Error& error) {
        pelmarino::fuzz::check_one_line(error);
    }
    try {
        const pelmarino::RawFrameMap frames =
            pelmarino::cut_character_atlas(*image, xml, "character.xml", scale);
        (void)pelmarino::load_character_frames("fuzz", frames);
    } catch (const pelmarino::Error& error) {
        pelmarino::fuzz::check_one_line(error);
    }
    return 0;
}
