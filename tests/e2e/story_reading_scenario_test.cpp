// Reading comfort played by the scenario runner, headless on its manual
// clock, with the player's data in a throw-away folder: auto-forward to the
// frame, skipping what an earlier run read, an edited page, a bad read-pages
// file, a click, the wheel and a held Ctrl. Each page has a background of its
// own colour (cut to, never faded), so a captured frame's corner tells which
// page it shows.
#include "content_dir.hpp"
#include "core/utf8_path.hpp"
#include "platform/clock.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"
#include "reading/read_pages.hpp"
#include "run_process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace pelmarino::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

const std::vector<Color> kPageColors = {{200, 0, 0, 255},   {0, 200, 0, 255},   {0, 0, 200, 255},
                                        {200, 200, 0, 255}, {0, 200, 200, 255}, {200, 0, 200, 255}};
constexpr Color kHistoryPanel{250, 246, 238, 255};

// "sudden" in a letter case of its own for each page: every one cuts.
std::string sudden(std::size_t i) {
    std::string name = "sudden";
    name[i] = static_cast<char>(name[i] - 'a' + 'A');
    return name;
}

std::string story(const std::vector<std::string>& texts, const std::string& extra = "") {
    std::string out = "[";
    for (std::size_t i = 0; i < texts.size(); ++i) {
        out += (i == 0 ? "" : ",");
        out += R"({"speaker": "S)" + std::to_string(i) + R"(", "text": ")" + texts[i] +
               R"(", "background": ")" + sudden(i) + "\"" + extra + "}";
    }
    return out + "]";
}

const std::vector<std::string> kTexts = {"Zero.", "One.", "Two.", "Three.", "Four.", "Five."};

class StoryReadingScenarioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        content.write_shell_assets();
        for (std::size_t i = 0; i < kPageColors.size(); ++i) {
            content.write_png("assets/backgrounds/" + sudden(i), 64, 36, kPageColors[i]);
        }
        // Names differing in case only name one file on Windows' file systems,
        // where a frame cannot tell the pages apart by their colour.
        if (std::filesystem::exists(content.path() / "assets/backgrounds/SUDDEN")) {
            GTEST_SKIP() << "names differing in case name the same file here";
        }
#ifdef _WIN32
        // The player's data and settings share %APPDATA%\pelmarino there.
        const std::vector<std::pair<const char*, std::string>> folders = {{ "APPDATA", "data" }};
#else
        const std::vector<std::pair<const char*, std::string>> folders = {
            {"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", "config"}};
#endif
        for (const auto& [name, folder] : folders) {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
            setenv(name, utf8_path(content.path() / folder).c_str(), 1);
        }
    }
    void TearDown() override {
        for (const auto& [name, value] : saved) {
            if (value) {
                setenv(name.c_str(), value->c_str(), 1);
            } else {
                unsetenv(name.c_str());
            }
        }
    }

    ProcessResult run(const std::string& script) {
        const fs::path file = content.path() / "script.txt";
        std::ofstream(file) << script;
        return run_process({PELMARINO_SCENARIO_BINARY, path_text(file), path_text(content.path())},
                           path_text(content.path()));
    }
    // The page a captured frame shows, -1 for none of them.
    int page_in(const std::string& capture) {
        const SurfacePtr image = load_image(content.path() / capture, Alpha::opaque);
        const Color pixel = read_pixel(*image, 2, 2);
        for (std::size_t i = 0; i < kPageColors.size(); ++i) {
            if (pixel == kPageColors[i]) {
                return static_cast<int>(i);
            }
        }
        return pixel == kHistoryPanel ? 100 : -1;
    }
    // Captures of frames `from` to `to`, and the pages they show.
    static std::string captures(int from, int to) {
        std::string lines;
        for (int f = from; f <= to; ++f) {
            lines += "frame " + std::to_string(f) + " capture f" + std::to_string(f) + ".png\n";
        }
        return lines;
    }
    std::vector<int> pages_in(int from, int to) {
        std::vector<int> pages;
        for (int f = from; f <= to; ++f) {
            pages.push_back(page_in("f" + std::to_string(f) + ".png"));
        }
        return pages;
    }
    // Reads pages 0 to `last` (Return twice each: text, then turn), then quits.
    void first_run(std::size_t last) {
        std::string script = "frame 0 key Return\n";
        int frame = 2;
        for (std::size_t page = 0; page <= last; ++page, frame += 4) {
            script += "frame " + std::to_string(frame) + " key Return\nframe " +
                      std::to_string(frame + 2) + " key Return\n";
        }
        script += "frame " + std::to_string(frame + 2) + " quit\n";
        const ProcessResult result = run(script);
        ASSERT_EQ(result.status, 0) << result.err;
        ASSERT_EQ(result.err, "");
    }
    fs::path read_pages_file() const {
        return reading::read_pages_path(content.path() / "data" / "pelmarino", content.path());
    }

    Platform platform;
    ContentDir content;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

// A page of 25 characters shown whole in frame 0 waits (25 + 25) / 250 x 15 s
// = 3 s with the default delay: it turns in the first frame whose clock time
// (frames of 1/30 s on the runner's clock, in whole ms) is 3000 ms on.
TEST_F(StoryReadingScenarioTest, AutoForwardTurnsA25CharacterPageAtTheDocumentedTime) {
    content.write("story.json",
                  story({"Twenty-five characters ok", "Next."}, R"(, "text_speed": 0)"));
    ManualClock clock;
    FrameLimiter limiter(clock);
    int due = 0;
    while (clock.ticks_ms() < 3000) {
        limiter.tick(30);
        ++due;
    }
    ASSERT_EQ(due, 91);  // 90 frames are 2999.99 ms
    const ProcessResult result =
        run("frame 0 key Return\nframe 0 key F5\n" + captures(due - 2, due + 1) + "frame " +
            std::to_string(due + 2) + " quit\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(pages_in(due - 2, due + 1), ElementsAre(0, 0, 1, 1));
}

TEST_F(StoryReadingScenarioTest, ASecondRunSkipsExactlyThePagesReadInTheFirst) {
    content.write("story.json", story(kTexts));
    first_run(2);
    ASSERT_TRUE(fs::exists(read_pages_file())) << read_pages_file();
    const ProcessResult result =
        run("frame 0 key Return\nframe 2 key Tab\n" + captures(1, 7) + "frame 8 quit\n");
    ASSERT_EQ(result.status, 0) << result.err;
    // Tab in frame 2: a page a frame from there, each read in the first run.
    EXPECT_THAT(pages_in(1, 7), ElementsAre(0, 1, 2, 3, 3, 3, 3));
}

TEST_F(StoryReadingScenarioTest, APageEditedBetweenRunsStopsTheSkipThere) {
    content.write("story.json", story(kTexts));
    first_run(4);
    std::vector<std::string> edited = kTexts;
    edited[2] = "Two, said otherwise.";
    content.write("story.json", story(edited));
    const ProcessResult result =
        run("frame 0 key Return\nframe 2 key Tab\n" + captures(1, 6) + "frame 7 quit\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(pages_in(1, 6), ElementsAre(0, 1, 2, 2, 2, 2));
}

TEST_F(StoryReadingScenarioTest, ABadReadPagesFileGivesOneWarningAndTheGamePlays) {
    content.write("story.json", story(kTexts));
    fs::create_directories(read_pages_file().parent_path());
    std::ofstream(read_pages_file()) << "{\"pages\": [";
    const ProcessResult result =
        run("frame 0 key Return\nframe 2 key Return\nframe 4 key Return\n" + captures(5, 5) +
            "frame 6 quit\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    EXPECT_THAT(result.err, HasSubstr(path_text(read_pages_file()) + ": not valid JSON; kept as"));
    EXPECT_EQ(page_in("f5.png"), 1);
    // Kept aside as it was; the pages of this run are written anew.
    std::ifstream aside(path_text(read_pages_file()) + ".unreadable");
    std::ostringstream kept;
    kept << aside.rdbuf();
    EXPECT_EQ(kept.str(), "{\"pages\": [");
    EXPECT_EQ(reading::ReadPages::parse([&] {
                  std::ifstream in(read_pages_file());
                  std::ostringstream text;
                  text << in.rdbuf();
                  return text.str();
              }())
                  .size(),
              1U);
}

TEST_F(StoryReadingScenarioTest, AClickTurnsAPageAndTheWheelOpensTheHistory) {
    content.write("story.json", story(kTexts, R"(, "text_speed": 0)"));
    const ProcessResult result =
        run("frame 0 key Return\nframe 2 click left\nframe 4 click left 10 700\n"
            "frame 6 wheel up\nframe 8 wheel down\n" +
            captures(1, 9) + "frame 10 quit\n");
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_THAT(pages_in(1, 9), ElementsAre(0, 1, 1, 2, 2, 100, 100, 2, 2));
}

TEST_F(StoryReadingScenarioTest, AHeldCtrlSkipsOnlyWhileHeld) {
    content.write("story.json", story(kTexts));
    first_run(4);
    const ProcessResult result =
        run("frame 0 key Return\nframe 2 down \"Left Ctrl\" repeat 30ms after 500ms\n"
            "frame 4 up \"Left Ctrl\"\n" +
            captures(1, 7) + "frame 8 quit\n");
    ASSERT_EQ(result.status, 0) << result.err;
    // Held through frames 2 and 3, let go before frame 4 is drawn.
    EXPECT_THAT(pages_in(1, 7), ElementsAre(0, 1, 2, 2, 2, 2, 2));
}

}  // namespace
}  // namespace pelmarino::testing
