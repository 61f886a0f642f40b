// Pausing, restarting and leaving a song, played by the scenario runner on
// the demo content: the stage test entry (--stage, its song morrowlark) and
// the game's own stage, launched from the story.
#include "platform/image.hpp"
#include "platform/platform.hpp"
#include "run_process.hpp"
#include "tools/loader.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

namespace pelmarino::testing {
namespace {

// The runner's lines that start with one of `prefixes`, in order.
std::vector<std::string> lines_of(const std::string& out,
                                  std::initializer_list<const char*> prefixes) {
    std::vector<std::string> kept;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        for (const char* prefix : prefixes) {
            if (line.rfind(prefix, 0) == 0) {
                kept.push_back(line);
            }
        }
    }
    return kept;
}

bool same_pixels(const SDL_Surface& a, const SDL_Surface& b) {
    if (a.w != b.w || a.h != b.h) {
        return false;
    }
    for (int y = 0; y < a.h; ++y) {
        if (std::memcmp(static_cast<const char*>(a.pixels) + y * a.pitch,
                        static_cast<const char*>(b.pixels) + y * b.pitch,
                        static_cast<std::size_t>(a.w) * 4) != 0) {
            return false;
        }
    }
    return true;
}

class PauseScenarioTest : public ::testing::Test {
  protected:
    ProcessResult run(const std::vector<std::string>& options, const std::string& script) {
        content_.write("play.txt", script);
        std::vector<std::string> argv{PELMARINO_SCENARIO_BINARY};
        argv.insert(argv.end(), options.begin(), options.end());
        argv.push_back(content_.path() + "/play.txt");
        argv.push_back(content_.path());
        return run_process(argv, content_.path());
    }
    SurfacePtr shot(const std::string& name) {
        return load_image(content_.path() + "/shots/" + name, Alpha::opaque);
    }

    ContentCopy content_{PELMARINO_DEMO_DIR};
    Platform platform_;
};

// Escape two seconds in pauses: two captures a second apart are the same
// picture, a press meanwhile judges nothing, and Return resumes (after the
// countdown) from the song time the pause stopped at.
TEST_F(PauseScenarioTest, APauseFreezesTheStageAndResumesAtTheSameSongTime) {
    const ProcessResult result = run({"--stage"}, R"(frame 120 key Escape
frame 130 capture shots/a.png
frame 150 key D
frame 190 capture shots/b.png
frame 200 key Return
frame 400 quit
)");
    ASSERT_EQ(result.status, 0) << result.err;
    const auto pauses = lines_of(result.out, {"Song paused at ", "Song resumed at "});
    ASSERT_EQ(pauses.size(), 2U) << result.out;
    const std::string paused_at = pauses[0].substr(std::strlen("Song paused at "));
    EXPECT_EQ(pauses[1], "Song resumed at " + paused_at);
    EXPECT_NEAR(std::stoi(paused_at), 121 * 1000 / 60, 17);
    EXPECT_TRUE(lines_of(result.out, {"You've Been Judged"}).empty()) << result.out;
    EXPECT_TRUE(same_pixels(*shot("a.png"), *shot("b.png")));
}

// The window losing the focus pauses the song, as Escape does.
TEST_F(PauseScenarioTest, LosingTheFocusPauses) {
    const ProcessResult result = run({"--stage"}, R"(frame 60 focus-lost
frame 70 capture shots/a.png
frame 130 capture shots/b.png
frame 131 quit
)");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(lines_of(result.out, {"Song paused at "}).size(), 1U) << result.out;
    EXPECT_TRUE(same_pixels(*shot("a.png"), *shot("b.png")));
}

// A passage of three of the player's notes, looped. Two are hit, then the
// pause menu's Restart: the passage starts again with every count at zero,
// and its pass ends with the three notes missed. The next pass is the second.
TEST_F(PauseScenarioTest, RestartBeginsAgainWithEveryCountAtZero) {
    const Chart chart = load_fnf_chart(std::string(PELMARINO_DEMO_DIR) +
                                       "/assets/minigame/songs/morrowlark/morrowlark.json");
    std::vector<ChartNoteRecord> notes = chart.player_notes;
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    // Three taps in a row, 250 ms apart or more, after the song's first seconds.
    std::size_t first = 0;
    for (; first + 3 < notes.size(); ++first) {
        if (notes[first].time < 3000) {
            continue;
        }
        bool fits = true;
        for (std::size_t i = first; i < first + 3; ++i) {
            fits = fits && notes[i].sustain <= 0 &&
                   (i + 1 == notes.size() || notes[i + 1].time - notes[i].time >= 250);
        }
        if (fits) {
            break;
        }
    }
    ASSERT_LT(first + 3, notes.size());
    const std::int64_t a = notes[first].time - 50;
    const std::int64_t b = notes[first + 2].time + 50;
    const std::int64_t lead_in = a - 1000;  // song time at clock 0
    const char* keys[] = {"A", "S", "W", "D"};
    std::ostringstream script;
    for (std::size_t i = first; i < first + 2; ++i) {
        script << notes[i].time - lead_in << "ms key " << keys[direction_index(notes[i].direction)]
               << "\n";
    }
    const std::int64_t pause = notes[first + 1].time - lead_in + 60;
    script << pause << "ms key Escape\n"
           << pause + 50 << "ms key Down\n"
           << pause + 100 << "ms key Return\n"
           << pause + 100 + 2 * (b + 400 - lead_in) << "ms quit\n";
    char loop[64];
    std::snprintf(loop, sizeof loop, "%lld.%03lld-%lld.%03lld", static_cast<long long>(a / 1000),
                  static_cast<long long>(a % 1000), static_cast<long long>(b / 1000),
                  static_cast<long long>(b % 1000));
    const ProcessResult result = run({"--stage", "--loop", loop}, script.str());
    ASSERT_EQ(result.status, 0) << result.err;
    const auto lines = lines_of(result.out, {"You've Been Judged", "Song paused", "Pass "});
    const std::string missed = ", good 0, bad 0, abysmal dogshit 0, miss 3";
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "You've Been Judged: sick", "You've Been Judged: sick", lines.at(2),
                         "Pass 1: sick 0" + missed, "Pass 2: sick 0" + missed}))
        << result.out;
}

// The story's stage left from the pause menu goes on at the next story page,
// as closing the stage does: the same frames follow.
TEST_F(PauseScenarioTest, LeavingTheSongGoesOnAtTheNextStoryPage) {
    // The demo's first stage is launched in frame 55 (as the playthrough does).
    std::ostringstream story;
    story << "frame 1 key Return\n";
    for (int f = 3; f <= 17; f += 2) {
        story << "frame " << f << " key Return\n";
    }
    story << "frame 19 type \"Wren\"\nframe 21 key Down\nframe 23 type \"Pie\"\n"
          << "frame 25 key Return\n";
    for (int f = 27; f <= 55; f += 2) {
        story << "frame " << f << " key Return\n";
    }
    const std::string after = "6000ms capture shots/next.png\n6100ms quit\n";
    const ProcessResult left = run({}, story.str() +
                                           "3000ms key Escape\n3100ms key Up\n"
                                           "3200ms key Return\n" +
                                           after);
    ASSERT_EQ(left.status, 0) << left.err;
    EXPECT_EQ(lines_of(left.out, {"Song paused at "}).size(), 1U) << left.out;
    const SurfacePtr next_after_leave = shot("next.png");
    const ProcessResult closed = run({}, story.str() + "3200ms quit\n" + after);
    ASSERT_EQ(closed.status, 0) << closed.err;
    EXPECT_TRUE(same_pixels(*next_after_leave, *shot("next.png")));
    // And that frame is a story page, not the stage: the text box's speaker line has ink.
    int ink = 0;
    for (int y = 420; y < 445; ++y) {
        for (int x = 50; x < 200; ++x) {
            const Color c = read_pixel(*next_after_leave, x, y);
            ink += (c.r + c.g + c.b < 150) ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 40);
}

}  // namespace
}  // namespace pelmarino::testing
