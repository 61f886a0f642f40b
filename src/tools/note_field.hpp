// The note field renderer: draws one side's live notes, heads and hold
// trails, from the note handler's lanes and the note atlas.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/sdl_ptrs.hpp"
#include "tools/loader.hpp"
#include "tools/note_handler.hpp"
#include "tools/xml_sprite_loader.hpp"

namespace pelmarino {

// Nothing due later than this is drawn.
inline constexpr std::int64_t NOTE_SPAWN_TIME = 2500;
// A tap note is drawn until it is this late.
inline constexpr std::int64_t NOTE_LATE_DRAW_MS = 75;
// Rows this far outside the screen are not drawn.
inline constexpr int NOTE_OFFSCREEN_MARGIN = 100;

// The x of each direction's note column, in the order left, down, up, right.
using LanePositions = std::array<double, 4>;

// Draws the side's notes, back to front: direction by direction, each note's
// hold trail (tiled from "hold_piece", closed by "hold_end") and then its head.
// `section_list` is accepted and not used: notes move by their own tempo.
// Throws Error when the frame set has no entry or no "flash" image for a direction.
// With `downscroll` every row is mirrored about the screen's middle: the hit
// line lies `hit_y` above the bottom and notes come down to it (the frames are
// then those of downscroll_frames, whose hold trails point up).
void render_notes(SDL_Surface& screen, const NoteHandler& note_handler, std::int64_t song_time,
                  double hit_y, const NoteAtlasFrames& arrow_frames,
                  const LanePositions& lane_positions,
                  const std::vector<SectionRecord>& section_list, double base_pixels_per_beat,
                  bool downscroll = false);

// The frames with their hold pieces and ends turned upside down, for a field
// that scrolls down; everything else shared with `frames`.
NoteAtlasFrames downscroll_frames(const NoteAtlasFrames& frames);

}  // namespace pelmarino
