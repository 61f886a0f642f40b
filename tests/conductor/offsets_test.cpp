// The player's timing offsets on a stage: judging, hold ends, auto-play and
// timed events go by the heard time (song time minus the audio offset); notes
// are drawn the visual offset ahead of it, which judges nothing.
#include "conductor/conductor.hpp"

#include "conductor_stage.hpp"
#include "same_pixels.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::log_of;

struct OffsetCase {
    const char* name;
    std::int64_t audio_ms;
    std::int64_t visual_ms;
};

class ConductorOffsetsTest : public testing_support::ConductorStage,
                             public ::testing::WithParamInterface<OffsetCase> {
  protected:
    ConductorOffsetsTest() { offsets_ = {GetParam().audio_ms, GetParam().visual_ms}; }
};

// Heard times, as the player hears the chart; the stage is handed them plus
// the audio offset, the song time of the frame that handles them:
//   955   the opponent's note at 1000 is auto-played (45 ms window); not at 954
//   1000  left pressed on its note: sick;  1046 up pressed, 46 ms late: good
//   1500  the scroll-speed event fires; not at 1499
//   2000  down pressed on a 500 ms hold, let go at 2499: missed early
//   3000  left pressed on a 500 ms hold, let go at 3500: kept to its tail
TEST_P(ConductorOffsetsTest, JudgingHoldsAutoPlayAndEventsGoByTheHeardTime) {
    const std::int64_t audio = GetParam().audio_ms;
    files_.write_song(
        "heard", json::array({{1000, 0, 0}, {1000, 2, 0}, {2000, 1, 500}, {3000, 0, 500}}),
        json::array({{1000, 3, 0}}), json::array({{1500, {{"Change Scroll Speed", "2", ""}}}}));
    const auto conductor = stage("heard");
    const auto frame = [&](std::int64_t heard) {
        return log_of([&] { conductor->update(heard + audio, 16); });
    };
    const auto key = [&](const Event& event, std::int64_t heard) {
        return log_of([&] { conductor->handle_input(event, heard + audio); });
    };
    const auto& opponent_right = conductor->lanes()[0]->note_handler().lane(Direction::right);

    frame(0);
    frame(954);
    ASSERT_EQ(opponent_right.size(), 1u);
    EXPECT_FALSE(opponent_right.front().hit);
    frame(955);
    EXPECT_TRUE(opponent_right.front().hit);

    EXPECT_THAT(key(Event::key_down(SDLK_LEFT), 1000), ElementsAre("You've Been Judged: sick"));
    EXPECT_THAT(key(Event::key_down(SDLK_UP), 1046), ElementsAre("You've Been Judged: good"));
    key(Event::key_up(SDLK_LEFT), 1050);
    key(Event::key_up(SDLK_UP), 1050);

    EXPECT_THAT(frame(1499), IsEmpty());
    EXPECT_THAT(frame(1500), ElementsAre("[EVENT] Change Scroll Speed to 2.0 (lane None)",
                                         "Set scroll speed: 2.0 (lane None)"));

    EXPECT_THAT(key(Event::key_down(SDLK_DOWN), 2000), ElementsAre("You've Been Judged: sick"));
    frame(2200);
    key(Event::key_up(SDLK_DOWN), 2499);
    EXPECT_THAT(frame(2499), ElementsAre("Hold note missed early on down at 2499"));

    EXPECT_THAT(key(Event::key_down(SDLK_LEFT), 3000), ElementsAre("You've Been Judged: sick"));
    frame(3200);
    key(Event::key_up(SDLK_LEFT), 3500);
    EXPECT_THAT(frame(3500), IsEmpty());
    const Note& hold = conductor->lanes()[1]->note_handler().lane(Direction::left).front();
    EXPECT_EQ(hold.time_ms, 3000);
    EXPECT_FALSE(hold.missed);
}

// One press on each of 301 notes, a second apart, from 100 ms before its time
// to 200 ms after (a second press at +400 gives up a note the first left
// waiting): the presses judged "sick" are the 45 ms either side of the moment
// the note is heard, whatever the visual offset.
TEST_P(ConductorOffsetsTest, TheSickPressesLieAroundTheHeardNote) {
    const std::int64_t audio = GetParam().audio_ms;
    json notes = json::array();
    for (int i = 0; i <= 300; ++i) {
        notes.push_back({3000 + 1000 * i, 0, 0});
    }
    files_.write_song("sweep", notes, json::array(), json::array());
    const auto conductor = stage("sweep");
    std::vector<std::int64_t> sick;
    for (int i = 0; i <= 300; ++i) {
        const std::int64_t note = 3000 + 1000 * i;
        const std::int64_t lead = i - 100;  // ms from the note's time, in song time
        const auto lines = log_of([&] {
            conductor->update(note + lead - 1, 16);
            conductor->handle_input(Event::key_down(SDLK_LEFT), note + lead);
            conductor->handle_input(Event::key_up(SDLK_LEFT), note + lead);
        });
        if (lines == std::vector<std::string>{"You've Been Judged: sick"}) {
            sick.push_back(lead);
        }
        log_of([&] {
            conductor->handle_input(Event::key_down(SDLK_LEFT), note + 400);
            conductor->handle_input(Event::key_up(SDLK_LEFT), note + 400);
        });
    }
    ASSERT_FALSE(sick.empty());
    EXPECT_EQ(sick.front(), std::max<std::int64_t>(-100, audio - 45));
    EXPECT_EQ(sick.back(), std::min<std::int64_t>(200, audio + 45));
    EXPECT_EQ(static_cast<std::int64_t>(sick.size()), sick.back() - sick.front() + 1);
}

// What a stage with offsets draws at a song time is what one without draws at
// the heard time plus the visual offset.
TEST_P(ConductorOffsetsTest, NotesAreDrawnTheVisualOffsetAheadOfTheHeardTime) {
    files_.write_song("drawn", json::array({{1000, 0, 0}, {1200, 1, 400}, {2900, 2, 0}}),
                      json::array({{1100, 2, 0}}), json::array());
    const auto subject = stage("drawn");
    offsets_ = {};
    const auto reference = stage("drawn");
    const std::int64_t audio = GetParam().audio_ms;
    const std::int64_t visual = GetParam().visual_ms;
    // All before the opponent's first note is auto-played (heard 1055).
    for (const std::int64_t heard : {100, 300, 600}) {
        SCOPED_TRACE(heard);
        reference->update(heard + visual, 0);
        fill(*screen_, {0, 0, 0, 255});
        reference->draw(heard + visual);
        const auto expected = copy_surface(*screen_);
        subject->update(heard + audio, 0);
        fill(*screen_, {0, 0, 0, 255});
        subject->draw(heard + audio);
        EXPECT_TRUE(same_pixels(*screen_, *expected));
        // Drawn ahead, notes also enter the lane ahead.
        EXPECT_EQ(subject->lanes()[1]->note_handler().lane(Direction::up).size(),
                  reference->lanes()[1]->note_handler().lane(Direction::up).size());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Offsets, ConductorOffsetsTest,
    ::testing::Values(OffsetCase{"none", 0, 0}, OffsetCase{"heard_100_late", 100, 0},
                      OffsetCase{"heard_80_early", -80, 0}, OffsetCase{"seen_150_late", 0, 150},
                      OffsetCase{"both", 100, -60}, OffsetCase{"seen_400_late", 30, 400}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelmarino
