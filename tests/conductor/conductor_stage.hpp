// One song's stage on a manual clock, in a throw-away content folder: the
// note atlas, two one-frame characters, the player's and the opponent's side
// configs, and a Conductor made for a song written there.
#pragma once

#include "conductor/conductor.hpp"

#include "../tools/stage_fixture.hpp"
#include "speakers.hpp"
#include "stage_content.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmarino::testing_support {

class ConductorStage : public ::testing::Test {
  protected:
    // With `speakers_delay_ms`, the stage's audio goes to SDL's disk driver.
    explicit ConductorStage(std::optional<int> speakers_delay_ms = std::nullopt)
        : speakers_(speakers_delay_ms ? std::make_unique<pelmarino::testing::DiskSpeakers>(
                                            content_.path() / "speakers.raw", *speakers_delay_ms)
                                      : nullptr) {
        const auto atlas = build_atlas(note_atlas_frames());
        frames_ = cut_note_atlas(*atlas.image, atlas.xml, "notes.xml");
        clock_.set_ms(5000);
    }

    void SetUp() override {
        if (speakers_ && !pelmarino::testing::kDiskSpeakersReadable) {
            GTEST_SKIP() << pelmarino::testing::kDiskSpeakersUnreadable;
        }
    }

    std::vector<SideConfig> sides() {
        return {
            {.name = "opponent", .animator = opponent_, .arrow_x = 900},
            {.name = "player",
             .animator = player_,
             .arrow_x = 350,
             .is_player = true,
             .key_map = stage_key_map()},
        };
    }

    std::unique_ptr<Conductor> stage(const std::string& song,
                                     const std::vector<SideConfig>& configs) {
        std::unique_ptr<Conductor> made;
        log_of([&] {
            made = std::make_unique<Conductor>(song, frames_, *screen_, configs,
                                               StageServices{clock_, audio_, offsets_, play_});
        });
        return made;
    }
    std::unique_ptr<Conductor> stage(const std::string& song) { return stage(song, sides()); }

    Platform platform_;
    pelmarino::testing::ContentDir content_;
    StageContent files_{content_};
    ManualClock clock_;
    std::unique_ptr<pelmarino::testing::DiskSpeakers> speakers_;  // before the audio opens
    Audio audio_;
    TimingOffsets offsets_{};  // for the stages made from here on
    SongPlay play_{};          // the same
    NoteAtlasFrames frames_;
    CharacterAnimator opponent_{one_frame_character(), {950, 620}};
    CharacterAnimator player_{one_frame_character(), {330, 620}};
    SurfacePtr screen_ = make_surface(1280, 720);
};

}  // namespace pelmarino::testing_support
