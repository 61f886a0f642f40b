// Texture atlases: one PNG holding many frames and beside it an XML frame list
// that names each frame and gives its rectangle.
//
// Accepted frame list: any root element; each of its direct children named
// SubTexture is one frame, in document order, with the attributes
//   name                    the frame's key
//   x, y, width, height     whole decimal numbers (optional sign), in pixels
//   rotated                 optional; exactly "true" marks a frame stored
//                           turned, which the character loader turns back
//                           counter-clockwise (the note loader ignores it)
// Other elements, SubTextures nested deeper and other attributes (frameX,
// frameY, frameWidth, frameHeight, pivotX, pivotY, flipX, the root's imagePath)
// are ignored: a frame is used exactly as its rectangle is cut.
// Rejected, with one line naming the file and the cause: a missing or unreadable
// PNG or XML file, malformed XML, a SubTexture lacking one of the five required
// attributes or carrying a number that is not a whole decimal number, and a
// rectangle that does not lie inside the image.
#pragma once

#include "core/fault_sink.hpp"
#include "tools/sprite_types.hpp"

#include <array>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmarino {

// The colour word of each direction, which names its hold-trail frames.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 4> FNF_DIRECTION_COLOR{{
    {"left", "purple"},
    {"down", "blue"},
    {"up", "green"},
    {"right", "red"},
}};

// Animation state to the base of its numbered frame names ("Idle0000", ...).
// A state the table lacks is its own base.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 5> FNF_ANIM_MAP{{
    {"idle", "Idle"},
    {"singLEFT", "Left"},
    {"singDOWN", "Down"},
    {"singUP", "Up"},
    {"singRIGHT", "Right"},
}};

inline constexpr std::array<std::string_view, 5> DEFAULT_ANIMATION_STATES{
    "idle", "singLEFT", "singDOWN", "singUP", "singRIGHT"};

// The images one direction of the note field and its receptor draw from.
struct DirectionFrames {
    std::string direction;
    SharedImage idle;        // receptor at rest
    SharedImage flash;       // the note image, also the receptor's flash
    SharedImage hold;        // receptor pressed
    SharedImage hold_piece;  // null when the atlas has no hold trail for this direction
    SharedImage hold_end;    // null likewise
};

// The note atlas cut and grouped: one entry per direction in the order left,
// down, up, right, and every frame of the atlas in `raw`. The direction entries
// share their images with `raw`. Read-only once built; one serves every lane.
struct NoteAtlasFrames {
    std::vector<DirectionFrames> directions;
    RawFrameMap raw;

    // Null when the direction has no entry.
    const DirectionFrames* find(std::string_view direction) const;
    // Throws Error when the direction has no entry.
    const DirectionFrames& at(std::string_view direction) const;
};

// Reads the note atlas. Frames are scaled to the truncated attribute size times
// `scale` and never turned. Every receptor and note frame of DEFAULT_SPRITE_KEYS
// must be present; hold-trail frames may be missing.
NoteAtlasFrames load_sprites_from_xml(const std::filesystem::path& image_path,
                                      const std::filesystem::path& xml_path, double scale = 1.0);

// Reads a character atlas into its raw frame map. Frames marked rotated are
// turned back a quarter turn counter-clockwise, then scaled by `scale`.
RawFrameMap load_character_sprites_from_xml(const std::filesystem::path& image_path,
                                            const std::filesystem::path& xml_path,
                                            double scale = 1.0);

// Picks each requested state's frames by their numbered names, from index 0
// up to the first missing index. `label` names the character only; frame names
// carry no prefix.
AnimationMap load_character_frames(
    std::string_view label, const RawFrameMap& frames,
    std::span<const std::string_view> states = DEFAULT_ANIMATION_STATES);

// The same loaders over an image and a frame list already in memory; `source`
// names the frame list in error messages.
NoteAtlasFrames cut_note_atlas(const SDL_Surface& atlas, std::string_view xml_text,
                               const std::string& source, double scale = 1.0);
RawFrameMap cut_character_atlas(const SDL_Surface& atlas, std::string_view xml_text,
                                const std::string& source, double scale = 1.0);

// The content checker's reading of a frame list against an atlas image of
// atlas_w×atlas_h, by the loaders' own rules: every fault the loader would
// stop at goes to `sink` (SubTextures with the byte offset of their element),
// then each frame the note field needs and does not find (note atlas, an
// error) or each animation's first frame missing (character atlas, a warning:
// the singer then lacks that animation).
void check_note_atlas(std::string_view xml_text, const std::string& source, int atlas_w,
                      int atlas_h, FaultSink& sink);
void check_character_atlas(std::string_view xml_text, const std::string& source, int atlas_w,
                           int atlas_h, FaultSink& sink);

}  // namespace pelmarino
