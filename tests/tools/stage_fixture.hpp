// A side of the stage built from small in-memory sprites: the fixture note
// atlas (10×10 frames in their own colours), a character with one frame per
// state, and helpers that read the log lines a step wrote.
#pragma once

#include "atlas_fixture.hpp"
#include "captured_log.hpp"
#include "tools/arrow_handler.hpp"
#include "tools/character_animations.hpp"
#include "tools/judgement_splash.hpp"
#include "tools/note.hpp"
#include "tools/xml_sprite_loader.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace pelmarino::testing_support {

// One 4×4 frame per animation state, each in its own colour.
inline AnimationMap one_frame_character() {
    AnimationMap map;
    int colour = 100;
    for (std::string_view state : DEFAULT_ANIMATION_STATES) {
        SurfacePtr image = make_surface(4, 4);
        fill(*image, palette(colour++));
        map.states.emplace_back(std::string(state), FrameList{share(std::move(image))});
    }
    return map;
}

inline ChartNoteRecord record(Direction direction, std::int64_t time, double sustain = 0.0,
                              double bpm = 120.0, double speed = 1.0) {
    ChartNoteRecord r;
    r.direction = direction;
    r.time = time;
    r.sustain = sustain;
    r.bpm = bpm;
    r.song_speed = speed;
    return r;
}

class StageTest : public SpriteTest {
  protected:
    StageTest() {
        const auto atlas = build_atlas(note_atlas_frames());
        frames_ = cut_note_atlas(*atlas.image, atlas.xml, "notes.xml");
    }

    NoteAtlasFrames frames_;
    CharacterAnimator animator_{one_frame_character(), {640, 620}};
};

}  // namespace pelmarino::testing_support
