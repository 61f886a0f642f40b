// An imported chart on the game's own stage: its notes come when the source
// says and are judged "sick" when hit on time.
#include "chart_import/chart_import.hpp"

#include "../conductor/conductor_stage.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

namespace pelmarino {
namespace {

using ::testing::ElementsAre;
using testing_support::log_of;

using PlayImportedTest = testing_support::ConductorStage;

TEST_F(PlayImportedTest, AStepManiaChartIsPlayedOnItsOwnTiming) {
    // 100 bpm (600 ms a beat), beat 0 at 300 ms, a 0.25 s stop on beat 1:
    // left at 300, down on the stop's beat at 900, right at 900 + 250 + 600.
    content_.write("in/song.sm",
                   "#OFFSET:-0.3;\n#BPMS:0=100;\n#STOPS:1=0.25;\n"
                   "#NOTES:dance-single::Hard:5::\n1000\n0100\n0001\n0000\n;\n");
    content_.write("assets/minigame/songs/imported/imported.mp3", testing_support::silent_mp3());
    std::ostringstream out;
    std::ostringstream err;
    ASSERT_EQ(
        chart_import::run_chart_command(
            {"import", "in/song.sm", "assets/minigame/songs/imported/imported.json"}, out, err),
        0)
        << err.str();

    const auto conductor = stage("imported");
    const std::int64_t start = *conductor->start_time();
    for (const auto& [time, key] :
         {std::pair{300, SDLK_LEFT}, std::pair{900, SDLK_DOWN}, std::pair{1750, SDLK_RIGHT}}) {
        clock_.set_ms(start + time);
        const SDL_Keycode pressed = key;  // lambdas cannot capture a structured binding in clang 14
        const std::int64_t song_time = conductor->get_song_time();
        log_of([&] { conductor->update(song_time, 16); });
        EXPECT_THAT(log_of([&] {
                        conductor->handle_input(Event::key_down(pressed), song_time);
                        conductor->handle_input(Event::key_up(pressed), song_time);
                    }),
                    ElementsAre("You've Been Judged: sick"))
            << "at " << time << " ms";
    }
}

}  // namespace
}  // namespace pelmarino
