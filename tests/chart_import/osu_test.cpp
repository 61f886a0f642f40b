/*
 * Builds osu! beatmaps as text and checks how import_osu turns them into a four-lane chart. The
 * beatmap helper wraps the parts a test varies in fixed sections, so a test states just its mode,
 * key count, timing and objects. A good map is read back with the game's own reader and compared
 * note by note, with drops and counts taken from the report. Bad maps are compared by their exact
 * error, which depends on the helper's line layout.
 */
#include "chart_import/osu.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "read_back.hpp"

namespace pelmarino::chart_import {
namespace {

using testing_support::error_of;
using testing_support::Played;
using testing_support::played;
using testing_support::read_back;

std::string beatmap(const std::string& general, const std::string& difficulty,
                    const std::string& timing, const std::string& objects) {
    return "osu file format v14\n\n[General]\nAudioFilename: audio.mp3\n" + general +
           "\n\n[Metadata]\nTitle:Columns\nVersion:Hard\n\n[Difficulty]\n" + difficulty +
           "\n\n[TimingPoints]\n" + timing + "\n\n[HitObjects]\n" + objects + "\n";
}

// 120 bpm from the start (500 ms a beat), a scroll velocity point, 150 bpm
// from 2100 ms.
const std::string TIMING = "100,500,4,2,0,100,1,0\n1100,-50,4,2,0,100,0,0\n2100,400,4,2,0,100,1,0";

TEST(OsuImportTest, ColumnsHoldsAndTempoComeAlongExactly) {
    // Columns: floor(x * 4 / 512): 64 -> 0, 192 -> 1, 320 -> 2, 448 -> 3,
    // 511 -> 3, 0 -> 0. The hold (type 128) at 1100 ends at 1600: 500 ms.
    // Type 5 is a circle starting a new combo. The slider (type 2) is dropped.
    const std::string objects =
        "64,192,100,1,0,0:0:0:0:\n"
        "192,192,600,1,0,0:0:0:0:\n"
        "320,192,1100,128,0,1600:0:0:0:0:\n"
        "448,192,2100,5,0,0:0:0:0:\n"
        "511,192,2500,1,0,0:0:0:0:\n"
        "256,192,3500,2,0,B|300:100,1,100\n"
        "0,192,4200,1,0,0:0:0:0:";
    // Without a requested difficulty the map's own Version, "Hard", is accepted and reported.
    const auto result =
        import_osu(beatmap("Mode: 3", "CircleSize:4", TIMING, objects), "map.osu", std::nullopt);
    const Chart chart = read_back(result);
    // Sections of 2000 ms at 120 bpm from 0 and 2000 (the change at 2100 is
    // not yet in force there); the one at 4000 runs at 150 bpm.
    const std::vector<Played> expected{
        {100, "left", 0, 120},   {600, "down", 0, 120},   {1100, "up", 500, 120},
        {2100, "right", 0, 120}, {2500, "right", 0, 120}, {4200, "left", 0, 150},
    };
    // A note carries the tempo of its section, not of its own time: those at 2100 and 2500 still
    // show 120, although the map changes to 150 bpm at 2100.
    EXPECT_EQ(played(chart.player_notes), expected);
    EXPECT_TRUE(chart.opponent_notes.empty());
    ASSERT_EQ(chart.section_list.size(), 3u);
    EXPECT_EQ(chart.section_list[2].start_time, 4000);
    // The last section is 4 beats of 400 ms, 1600 ms in all, so it ends at 5600.
    EXPECT_EQ(chart.section_list[2].end_time, 5600);
    EXPECT_EQ(result.report.chart, "\"Hard\"");
    // Beat lengths of 500 and 400 ms give 120 and 150 bpm. The first sets the starting tempo, so
    // one change remains.
    EXPECT_EQ(result.report.tempo_changes, 1u);
    EXPECT_EQ(result.report.holds, 1u);
    // The point at 1100 is inherited (its seventh field is 0), so its negative beat length is a
    // scroll velocity and must not be read as a tempo.
    EXPECT_EQ(result.report.dropped,
              (std::map<std::string, std::size_t>{{"scroll velocity change", 1}, {"slider", 1}}));
    EXPECT_THAT(result.report.audio, testing::ElementsAre("\"audio.mp3\""));
}

TEST(OsuImportTest, MalformedBeatmapsFailWithOneLineNamingTheLine) {
    // This object is valid, so in the rows that use it the error must come from the mode, key
    // count or timing.
    const std::string circle = "64,192,100,1,0,0:0:0:0:";
    // A fault on one line is reported with its number; one that concerns the whole map, such as
    // its mode or a missing tempo, has just the file name. A map without a Mode line counts as
    // Mode 0 and gets the same error as one that states it.
    const struct {
        std::string text;
        std::string error;
    } cases[] = {
        {"[General]\nMode: 3\n", "map.osu:1: not an osu! beatmap: no \"osu file format\" line"},
        {"", "map.osu: not an osu! beatmap: the file is empty"},
        {beatmap("Mode: 0", "CircleSize:4", TIMING, circle),
         "map.osu: not an osu!mania beatmap (Mode 0, osu!mania is 3)"},
        {beatmap("", "CircleSize:4", TIMING, circle),
         "map.osu: not an osu!mania beatmap (Mode 0, osu!mania is 3)"},
        {beatmap("Mode: 3", "CircleSize:7", TIMING, circle),
         "map.osu: the beatmap has 7.0 keys (CircleSize); only 4-key charts can be played"},
        {beatmap("Mode: 3", "CircleSize:4", "1100,-50,4,2,0,100,0,0", circle),
         "map.osu: no uninherited timing point gives the tempo"},
        {beatmap("Mode: 3", "CircleSize:4", "100,fast,4", circle),
         "map.osu:15: timing point \"100,fast,4\" does not start with a time and a beat length"},
        {beatmap("Mode: 3", "CircleSize:4", "100,0,4,2,0,100,1,0", circle),
         "map.osu:15: beat length 0.0 is not a positive number"},
        {beatmap("Mode: 3", "CircleSize:4", TIMING, "64,192,100,128,0"),
         "map.osu:20: hold note \"64,192,100,128,0\" has no end time in its extras"},
        {beatmap("Mode: 3", "CircleSize:4", TIMING, "64,192,900,128,0,800:0:0:0:0:"),
         "map.osu:20: hold note ends at 800.0 ms, before it starts"},
        {beatmap("Mode: 3", "CircleSize:4", TIMING, "64,192,100"),
         "map.osu:20: hit object \"64,192,100\" has fewer than 5 fields (x, y, time, type, "
         "hitSound)"},
        {beatmap("Mode: 3", "CircleSize:4", TIMING, "64,192,soon,1,0"),
         "map.osu:20: hit object \"64,192,soon,1,0\" has no number for x, time or type"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(error_of([&] { import_osu(c.text, "map.osu", std::nullopt); }), c.error)
            << c.text;
    }
    // This stands outside the table because the loop passes no difficulty. The map itself is
    // valid, as five fields are enough for a circle, so the refusal comes from the name alone.
    EXPECT_EQ(error_of([] {
                  import_osu(beatmap("Mode: 3", "CircleSize:4", TIMING, "64,192,100,1,0"),
                             "map.osu", "Easy");
              }),
              "map.osu: the beatmap's difficulty is \"Hard\", not \"Easy\"");
}

}  // namespace
}  // namespace pelmarino::chart_import
