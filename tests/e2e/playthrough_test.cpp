// The demo content played from the start menu to "THE END" by a script, on a
// manual clock: checked by the log lines the game writes and by pixels of a
// few captured frames.
#include "generator/audio.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"
#include "run_process.hpp"
#include "tools/direction.hpp"
#include "tools/loader.hpp"
#include "tools/note.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pelmarino::testing {
namespace {

const char* kKeys[] = {"A", "S", "W", "D"};  // left, down, up, right

// The story runs at 30 frames a second: frame k is handled at k * 33.33 ms.
constexpr int kLaunchFrame = 55;
constexpr std::int64_t kLaunchMs = kLaunchFrame * 1000 / 30;  // song time 0 of the first stage
constexpr std::int64_t kQuitSongMs = 41000;  // both timed events (36 s, 40 s) have fired
constexpr std::int64_t kPressUntilMs = 16000;
constexpr std::int64_t kCaptureLeadMs = 300;  // the mid-song capture comes this long before a note

std::string at(std::int64_t song_ms) {
    return std::to_string(kLaunchMs + song_ms) + "ms ";
}

struct Plan {
    std::string script;
    std::vector<std::string> expected;  // log lines, in order
    ChartNoteRecord shown_note;         // a note that is on its way at the mid-song capture
    std::int64_t capture_ms = 0;        // song time of that capture
};

Plan make_plan(const Chart& chart) {
    Plan plan;
    std::ostringstream s;
    // Start menu, then pages 0-3 (two Returns each: complete the text, turn).
    s << "frame 0 capture shots/menu.png\n";
    s << "frame 1 key Return\n";
    for (int f = 3; f <= 17; f += 2) {
        s << "frame " << f << " key Return\n";
    }
    s << "frame 12 capture shots/story.png\n";
    // Page 4 asks for two names.
    s << "frame 19 type \"Wren\"\nframe 21 key Down\nframe 23 type \"Pie\"\n";
    s << "frame 25 key Return\n";
    for (int f = 27; f <= 53; f += 2) {  // pages 5-11
        s << "frame " << f << " key Return\n";
    }
    s << "frame " << kLaunchFrame << " key Return\n";  // page 12 launches "lanternhop"

    std::vector<ChartNoteRecord> notes = chart.player_notes;
    std::stable_sort(notes.begin(), notes.end(),
                     [](const auto& a, const auto& b) { return a.time < b.time; });
    bool early_done = false;
    bool hold_done = false;
    bool shown_found = false;
    for (const ChartNoteRecord& note : notes) {
        const std::string key = kKeys[direction_index(note.direction)];
        if (!shown_found && note.time > 10000) {
            plan.shown_note = note;
            plan.capture_ms = note.time - kCaptureLeadMs;
            shown_found = true;
        }
        if (note.time >= kPressUntilMs) {
            continue;
        }
        if (!early_done && note.time > 6000 && note.sustain <= 0) {
            // 300 ms early: judged "miss", the note stays waiting.
            s << at(note.time - 300) << "key " << key << "\n";
            plan.expected.push_back("You've Been Judged: miss");
            early_done = true;
        }
        plan.expected.push_back("You've Been Judged: sick");
        if (note.sustain > 0 && !hold_done) {
            // Let go halfway through the hold.
            s << at(note.time) << "down " << key << "\n";
            s << at(note.time + static_cast<std::int64_t>(note.sustain / 2)) << "up " << key
              << "\n";
            plan.expected.push_back("Hold note missed early on " +
                                    std::string(direction_name(note.direction)));
            hold_done = true;
        } else if (note.sustain > 0) {
            s << at(note.time) << "down " << key << "\n";
            s << at(note.time + static_cast<std::int64_t>(note.sustain) + 40) << "up " << key
              << "\n";
        } else {
            s << at(note.time) << "key " << key << "\n";
        }
    }
    s << at(plan.capture_ms) << "capture shots/stage.png\n";
    plan.expected.push_back("[EVENT] Play video: ");
    plan.expected.push_back("[EVENT] Change Scroll Speed to ");
    s << at(kQuitSongMs) << "quit\n";
    // Back in the story at page 13; pages 13-16, then the MP3 song on page 17.
    std::int64_t t = kLaunchMs + kQuitSongMs + 200;
    for (int i = 0; i < 8; ++i, t += 100) {
        s << t << "ms key Return\n";
    }
    t += 600;                     // page 14's corrupted-menu flash holds the game for half a second
    s << t << "ms key Return\n";  // page 17: "brambleway"
    t += 1000;
    s << t << "ms quit\n";
    for (int i = 0; i < 8; ++i) {  // pages 18-21
        t += 100;
        s << t << "ms key Return\n";
    }
    s << t + 100 << "ms capture shots/end.png\n";
    s << t + 200 << "ms quit\n";
    plan.script = s.str();
    return plan;
}

bool near_colour(Color a, Color b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance &&
           std::abs(a.b - b.b) <= tolerance;
}

TEST(PlaythroughTest, DemoFromStartMenuToTheEnd) {
    const std::string demo = PELMARINO_DEMO_DIR;
    const Chart chart = load_fnf_chart(demo + "/assets/minigame/songs/lanternhop/lanternhop.json");
    const Plan plan = make_plan(chart);
    ContentCopy content(demo);
    content.write("play.txt", plan.script);
    const ProcessResult run =
        run_process({PELMARINO_SCENARIO_BINARY, content.path() + "/play.txt"}, content.path());
    ASSERT_EQ(run.status, 0) << run.err;

    // The game's own lines of interest, in order.
    std::vector<std::string> seen;
    std::istringstream lines(run.out);
    for (std::string line; std::getline(lines, line);) {
        for (const std::string prefix :
             {"You've Been Judged: ", "Hold note missed early on ", "[EVENT] "}) {
            if (line.rfind(prefix, 0) == 0) {
                seen.push_back(line);
            }
        }
    }
    std::size_t next = 0;
    for (const std::string& line : seen) {
        if (next < plan.expected.size() && line.rfind(plan.expected[next], 0) == 0) {
            ++next;
        } else {
            ADD_FAILURE() << "unexpected line \"" << line << "\" while waiting for \""
                          << (next < plan.expected.size() ? plan.expected[next] : "nothing")
                          << "\"";
        }
    }
    EXPECT_EQ(next, plan.expected.size()) << run.out;
    // Two stages: the OGG song's sections, then the MP3 song's.
    EXPECT_NE(run.out.find("Section 0: start=0ms"), run.out.rfind("Section 0: start=0ms"));

    Platform platform;
    const auto shot = [&](const char* name) {
        return load_image(content.path() + "/shots/" + name, Alpha::opaque);
    };
    // Start menu: the first option box is selected (its outline is hot pink).
    EXPECT_EQ(read_pixel(*shot("menu.png"), 60, 451), (Color{255, 105, 180, 255}));
    EXPECT_EQ(read_pixel(*shot("menu.png"), 60, 520), (Color{200, 100, 120, 255}));

    // A story page: the speaker line has ink where the text box's speaker goes.
    {
        const SurfacePtr story = shot("story.png");
        int ink = 0;
        for (int y = 420; y < 445; ++y) {
            for (int x = 50; x < 200; ++x) {
                const Color c = read_pixel(*story, x, y);
                ink += (c.r + c.g + c.b < 150) ? 1 : 0;
            }
        }
        EXPECT_GT(ink, 40);
    }

    // Mid-song: receptors on the player's row, and a note on its way in its column.
    {
        const SurfacePtr stage = shot("stage.png");
        const SurfacePtr raw_backdrop =
            load_image(demo + "/assets/minigame/backgrounds/orvanfield.png", Alpha::opaque);
        const SurfacePtr backdrop = scale(*raw_backdrop, 1280, 720, Filter::smooth);
        EXPECT_EQ(read_pixel(*stage, 640, 20), read_pixel(*backdrop, 640, 20));
        for (const int x : {200, 300, 400, 500}) {
            EXPECT_FALSE(near_colour(read_pixel(*stage, x, 100), read_pixel(*backdrop, x, 100), 8))
                << "receptor at " << x;
        }
        const ChartNoteRecord& n = plan.shown_note;
        ASSERT_GT(n.time, 0);
        const Note note(n.direction, n.time, n.bpm, n.song_speed);
        const int column = 200 + 100 * static_cast<int>(direction_index(n.direction));
        const auto position = note.head_position(plan.capture_ms, 100, column);
        ASSERT_TRUE(position);
        int differing = 0;
        for (int dy = -30; dy <= 30; dy += 5) {
            const int y = position->y + dy;
            if (y >= 0 && y < 720) {
                differing +=
                    near_colour(read_pixel(*stage, column, y), read_pixel(*backdrop, column, y), 8)
                        ? 0
                        : 1;
            }
        }
        EXPECT_GT(differing, 6) << "no note near row " << position->y << " in column " << column;
    }

    // "THE END" in black on white.
    {
        const SurfacePtr end = shot("end.png");
        EXPECT_EQ(read_pixel(*end, 100, 100), (Color{255, 255, 255, 255}));
        int dark = 0;
        for (int y = 360; y < 420; ++y) {
            for (int x = 560; x < 780; ++x) {
                const Color c = read_pixel(*end, x, y);
                dark += (c.r + c.g + c.b < 150) ? 1 : 0;
            }
        }
        EXPECT_GT(dark, 200);
    }
}

// The first story page, its text completed by one Return: with the key let go
// at once, and with it held for two seconds while the keyboard repeats it. The
// game shows the same frame either way.
TEST(PlaythroughTest, AReturnHeldOnAStoryPageTurnsNothingMore) {
    ContentCopy content(PELMARINO_DEMO_DIR);
    const std::string start = "frame 1 key Return\n";
    const std::string end = "frame 70 capture shots/page.png\nframe 71 quit\n";
    content.write("tapped.txt", start + "frame 3 key Return\n" + end);
    content.write(
        "held.txt",
        start + "frame 3 down Return repeat 33ms after 500ms\nframe 66 up Return\n" + end);
    Platform platform;
    std::vector<SurfacePtr> shots;
    for (const char* script : {"tapped.txt", "held.txt"}) {
        const ProcessResult run =
            run_process({PELMARINO_SCENARIO_BINARY, content.path() + "/" + script}, content.path());
        ASSERT_EQ(run.status, 0) << script << ": " << run.err;
        shots.push_back(load_image(content.path() + "/shots/page.png", Alpha::opaque));
    }
    ASSERT_EQ(shots[0]->w, shots[1]->w);
    ASSERT_EQ(shots[0]->h, shots[1]->h);
    int differing = 0;
    for (int y = 0; y < shots[0]->h; ++y) {
        for (int x = 0; x < shots[0]->w; ++x) {
            differing += read_pixel(*shots[0], x, y) == read_pixel(*shots[1], x, y) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
}

// Page 12's song made short (0.1 s of audio, notes at 300 and 600 ms): the
// results come once it is over, R plays it again on a new stage, and Return
// on the second results goes on to page 13, whose speaker line then shows.
TEST(PlaythroughTest, TheResultsPlayAgainThenGoOnToTheNextPage) {
    ContentCopy content(PELMARINO_DEMO_DIR);
    const std::string song = "assets/minigame/songs/lanternhop/";
    content.write(song + "lanternhop.json",
                  R"({"song": {"bpm": 120, "speed": 1.0, "events": [], "notes": [)"
                  R"({"mustHitSection": true, "sectionNotes": [[300, 0, 0], [600, 1, 0]]}]}})");
    content.remove(song + "Inst.ogg");
    content.remove(song + "Voices.ogg");
    demo::write_ogg(content.path() + "/" + song + "Inst.ogg", demo::Buffer(0.1), false, 0.0f);
    demo::write_ogg(content.path() + "/" + song + "Voices.ogg", demo::Buffer(0.1), true, 0.0f);
    std::ostringstream s;
    s << "frame 1 key Return\n";
    for (int f = 3; f <= 17; f += 2) {
        s << "frame " << f << " key Return\n";
    }
    s << "frame 19 type \"Wren\"\nframe 21 key Down\nframe 23 type \"Pie\"\n";
    s << "frame 25 key Return\n";
    for (int f = 27; f <= 53; f += 2) {
        s << "frame " << f << " key Return\n";
    }
    s << "frame " << kLaunchFrame << " key Return\n";
    s << at(300) << "key A\n" << at(600) << "key S\n";
    s << at(1200) << "capture shots/results.png\n";
    s << at(1300) << "key R\n";     // the song again, from its start at about 1317
    s << at(2600) << "key Return\n";  // its results: on to page 13
    s << at(3400) << "capture shots/page13.png\n" << at(3500) << "quit\n";
    content.write("again.txt", s.str());
    const ProcessResult run =
        run_process({PELMARINO_SCENARIO_BINARY, content.path() + "/again.txt"}, content.path());
    ASSERT_EQ(run.status, 0) << run.err;
    std::size_t sections = 0;
    for (std::size_t at = run.out.find("Section 0:"); at != std::string::npos;
         at = run.out.find("Section 0:", at + 1)) {
        ++sections;
    }
    EXPECT_EQ(sections, 2u) << run.out;

    Platform platform;
    const SurfacePtr results = load_image(content.path() + "/shots/results.png", Alpha::opaque);
    EXPECT_EQ(read_pixel(*results, (1280 - 820) / 2 + 1, 360), (Color{255, 105, 180, 255}));
    const SurfacePtr page = load_image(content.path() + "/shots/page13.png", Alpha::opaque);
    EXPECT_NE(read_pixel(*page, (1280 - 820) / 2 + 1, 360), (Color{255, 105, 180, 255}));
    int ink = 0;
    for (int y = 420; y < 445; ++y) {
        for (int x = 50; x < 200; ++x) {
            const Color c = read_pixel(*page, x, y);
            ink += (c.r + c.g + c.b < 150) ? 1 : 0;
        }
    }
    EXPECT_GT(ink, 40) << "no speaker line: not back in the story";
}

TEST(PlaythroughTest, StageTestEntryTakesAResizeAndF11ThenQuits) {
    ContentCopy content(PELMARINO_DEMO_DIR);
    content.write("stage.txt",
                  "frame 10 resize 900 600\nframe 20 key F11\nframe 30 key F11\n"
                  "frame 40 capture shots/stage-test.png\nframe 50 quit\n");
    const ProcessResult run = run_process(
        {PELMARINO_SCENARIO_BINARY, "--stage", content.path() + "/stage.txt"}, content.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("Section 0: start=0ms"), std::string::npos);
    Platform platform;
    const SurfacePtr frame = load_image(content.path() + "/shots/stage-test.png", Alpha::opaque);
    EXPECT_EQ(frame->w, 900);
    EXPECT_EQ(frame->h, 600);
}

}  // namespace
}  // namespace pelmarino::testing
