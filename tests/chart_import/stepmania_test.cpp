#include "chart_import/stepmania.hpp"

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

// A measure of `count` rows, empty but for the rows given.
std::string measure(int count, const std::map<int, std::string>& rows) {
    std::string text;
    for (int row = 0; row < count; ++row) {
        const auto it = rows.find(row);
        text += (it == rows.end() ? "0000" : it->second) + "\n";
    }
    return text;
}

// 120 bpm (500 ms a beat) until beat 8, then 150 bpm (400 ms a beat); beat 0
// lies at 50 ms; a 0.3 s stop on beat 2, a 0.2 s delay on beat 5.
std::string timing_song() {
    return "#TITLE:Timing;\n#MUSIC:timing.ogg;\n#OFFSET:-0.050;\n"
           "#BPMS:0.000=120.000,\n8.000=150.000;\n#STOPS:2.000=0.300;\n#DELAYS:5.000=0.200;\n"
           "#NOTES:\n     dance-single:\n     :\n     Hard:\n     9:\n     0,0,0,0,0:\n" +
           // Beats 0-3, one row a beat.
           measure(4, {{0, "1000"}, {1, "0100"}, {2, "0010"}, {3, "0001"}}) + ",\n" +
           // Beats 4-7 in 12ths: rows 1 and 2 are a third of a beat apart.
           measure(12, {{0, "1000"}, {1, "0100"}, {2, "0010"}, {3, "0001"}}) + ",\n" +
           // Beats 8-11 in 192nds: a row is 1/48 beat.
           measure(192, {{0, "1000"}, {1, "0100"}, {191, "0001"}}) + ",\n" +
           // Beats 12-15: a hold and a roll, a mine, a lift and a fake.
           measure(4, {{0, "2400"}, {1, "0300"}, {2, "3000"}, {3, "MLF0"}}) + ";\n";
}

TEST(StepManiaImportTest, NotesLandWhereOffsetTempoStopAndDelayPutThem) {
    const auto result = import_stepmania(timing_song(), "timing.sm", SimfileKind::sm, std::nullopt);
    const Chart chart = read_back(result);
    // Beat b before the stop: 50 + 500 b. The stop's own beat comes before it.
    // Beat 3: 50 + 1500 + 300 = 1850. Beat 4: 2350; 4 1/3: 2516.67 -> 2517;
    // 4 2/3: 2683.33 -> 2683. Beat 5 comes after its delay: 2850 + 200 = 3050.
    // Beat 8: 3050 + 3 x 500 = 4550, then 400 ms a beat: 8 + 1/48: 4558.33 ->
    // 4558; 8 + 191/48: 4550 + 1591.67 = 6141.67 -> 6142. Beat 12: 6150;
    // the hold to beat 14 (6950) lasts 800 ms, the roll to beat 13 400 ms.
    // Sections of 2000 ms at 120 bpm start at 0, 2000, 4000; the one at 6000
    // starts after the change (at 4550) and runs at 150 bpm.
    const std::vector<Played> expected{
        {50, "left", 0, 120},     {550, "down", 0, 120},   {1050, "up", 0, 120},
        {1850, "right", 0, 120},  {2350, "left", 0, 120},  {2517, "down", 0, 120},
        {2683, "up", 0, 120},     {3050, "right", 0, 120}, {4550, "left", 0, 120},
        {4558, "down", 0, 120},   {6142, "right", 0, 150}, {6150, "left", 800, 150},
        {6150, "down", 400, 150},
    };
    EXPECT_EQ(played(chart.player_notes), expected);
    EXPECT_TRUE(chart.opponent_notes.empty());
    ASSERT_EQ(chart.section_list.size(), 4u);
    EXPECT_EQ(chart.section_list[2].start_time, 4000);
    EXPECT_EQ(chart.section_list[2].bpm.value(), 120.0);
    EXPECT_EQ(chart.section_list[3].start_time, 6000);
    EXPECT_EQ(chart.section_list[3].bpm.value(), 150.0);
    EXPECT_EQ(chart.bpm.value(), 120.0);
    ASSERT_TRUE(chart.events);
    EXPECT_TRUE(chart.events->empty());

    const ImportReport& report = result.report;
    EXPECT_EQ(report.chart, "Hard (meter 9)");
    EXPECT_EQ(report.player_notes, 13u);
    EXPECT_EQ(report.holds, 2u);
    EXPECT_EQ(report.tempo_changes, 1u);
    EXPECT_EQ(report.dropped,
              (std::map<std::string, std::size_t>{{"fake", 1}, {"lift", 1}, {"mine", 1}}));
    EXPECT_THAT(report.remarks, testing::Contains("1 roll became a hold"));
    EXPECT_THAT(report.timing, testing::ElementsAre("offset -0.05 s", "1 stop", "1 delay"));
}

// Song timing 60 bpm from 0 ms. The Challenge chart has timing of its own:
// 120 bpm (500 ms a beat), beat 0 at 1000 ms, and a warp over beats 1 to 2.
const char* const WARP_SONG = R"(#VERSION:0.83;
#TITLE:Warp;
#OFFSET:0.000;
#BPMS:0.000=60.000;
#NOTEDATA:;
#STEPSTYPE:dance-single;
#DIFFICULTY:Easy;
#METER:3;
#NOTES:
0000
0100
0000
0000
;
#NOTEDATA:;
#STEPSTYPE:dance-double;
#DIFFICULTY:Challenge;
#METER:15;
#NOTES:
10000000
00000000
00000000
00000000
;
#NOTEDATA:;
#STEPSTYPE:dance-single;
#DIFFICULTY:Challenge;
#METER:10;
#OFFSET:-1.000;
#BPMS:0.000=120.000;
#WARPS:1.000=1.000;
#NOTES:
1000
0000
0100
0010
0001
0000
1000
0000
;
)";

TEST(StepManiaImportTest, WarpSkipsItsBeatsOnTheChartsOwnTiming) {
    const auto result = import_stepmania(WARP_SONG, "warp.ssc", SimfileKind::ssc, std::nullopt);
    // Rows are half beats. Beat 0: 1000. Beats 1 and 1.5 lie in the warp and
    // cannot be hit. Beat 2 ends the warp and comes at beat 1's time, 1500;
    // beat 3 at 2000.
    const std::vector<Played> expected{
        {1000, "left", 0, 120}, {1500, "right", 0, 120}, {2000, "left", 0, 120}};
    EXPECT_EQ(played(read_back(result).player_notes), expected);
    EXPECT_EQ(result.report.chart, "Challenge (meter 10)");
    EXPECT_EQ(result.report.choice, "the hardest dance-single chart of Easy, Challenge");
    EXPECT_EQ(result.report.dropped,
              (std::map<std::string, std::size_t>{{"note inside a warp", 2}}));
    EXPECT_THAT(result.report.remarks, testing::Contains("the chart plays on timing of its own"));
}

TEST(StepManiaImportTest, DifficultyPicksTheChartByNameOnTheSongsTiming) {
    const auto result = import_stepmania(WARP_SONG, "warp.ssc", SimfileKind::ssc, "easy");
    // Song timing: 60 bpm from 0 ms; the note on beat 1 comes at 1000.
    EXPECT_EQ(played(read_back(result).player_notes), (std::vector<Played>{{1000, "down", 0, 60}}));
    EXPECT_EQ(result.report.chart, "Easy (meter 3)");
    EXPECT_EQ(result.report.choice, "chosen with --difficulty");
}

TEST(StepManiaImportTest, HoldsWithoutTheirOtherEndAreTapsOrDropped) {
    const std::string song = "#BPMS:0=60;\n#NOTES:dance-single::Hard:1::\n" +
                             measure(4, {{0, "2003"}, {1, "1000"}, {2, "0200"}}) + ";";
    const auto result = import_stepmania(song, "holds.sm", SimfileKind::sm, std::nullopt);
    // The left head is cut short by a tap on beat 1; the down head never ends.
    const std::vector<Played> expected{
        {0, "left", 0, 60}, {1000, "left", 0, 60}, {2000, "down", 0, 60}};
    EXPECT_EQ(played(read_back(result).player_notes), expected);
    EXPECT_EQ(result.report.dropped,
              (std::map<std::string, std::size_t>{{"hold end without a head", 1}}));
    EXPECT_THAT(result.report.remarks,
                testing::Contains("2 hold heads without an end became taps"));
}

TEST(StepManiaImportTest, TitleInAnotherEncodingStillGivesAChart) {
    // Older simfiles are often written in a legacy encoding, not UTF-8.
    const std::string song =
        "#TITLE:\x82\xA0\x82\xA2;\n#BPMS:0=60;\n#NOTES:dance-single::Hard:1::\n1000\n;";
    const auto result = import_stepmania(song, "legacy.sm", SimfileKind::sm, std::nullopt);
    const Chart chart = read_back(result);
    EXPECT_EQ(chart.song_meta["song"], "\uFFFD\uFFFD\uFFFD\uFFFD");
    EXPECT_EQ(played(chart.player_notes), (std::vector<Played>{{0, "left", 0, 60}}));
}

TEST(StepManiaImportTest, MalformedSimfilesFailWithOneLineNamingTheLine) {
    const std::string notes = "#NOTES:dance-single::Hard:1::\n1000\n;";
    const struct {
        std::string text;
        std::optional<std::string> difficulty;
        std::string error;
    } cases[] = {
        {"#BPMS:0=abc;\n" + notes, std::nullopt,
         "bad.sm:1: #BPMS entry \"0=abc\" is not beat=value"},
        {"#BPMS:0=120,\n4=0;\n" + notes, std::nullopt, "bad.sm:2: bpm 0.0 is not a positive tempo"},
        {"#BPMS:-1=120;\n" + notes, std::nullopt, "bad.sm:1: beat -1.0 is outside 0 to 1e9"},
        {"#OFFSET:soon;\n#BPMS:0=120;\n" + notes, std::nullopt,
         "bad.sm:1: #OFFSET \"soon\" is not a number"},
        {notes, std::nullopt, "bad.sm:1: no #BPMS for the chart"},
        {"#BPMS:0=120;\n#NOTES:dance-single::Hard:1::\n1000\n10000\n;", std::nullopt,
         "bad.sm:4: row \"10000\" has 5 columns; dance-single has 4"},
        {"#BPMS:0=120;\n#NOTES:dance-single::Hard:1::\n1000\n,\n0X00\n;", std::nullopt,
         "bad.sm:5: unknown note \"X\" in column 2"},
        {"#BPMS:0=120;\n#NOTES:dance-single:Hard:1:\n1000;", std::nullopt,
         "bad.sm:2: #NOTES has 4 fields, not 6 (type, description, difficulty, meter, radar, "
         "notes)"},
        {"#BPMS:0=120;\n#NOTES:dance-double::Hard:1::\n10000000\n;", std::nullopt,
         "bad.sm: no dance-single chart (4 lanes) in the file"},
        // A million beats a minute: a section would last 0.24 ms, so 100 s take
        // far more sections than any song.
        {"#OFFSET:-100;\n#BPMS:0=1000000;\n" + notes, std::nullopt,
         "bad.sm: the chart would need more than 20000 sections of 16 steps"},
        {"#BPMS:0=120;\n" + notes, "Expert",
         "bad.sm: no dance-single chart of difficulty \"Expert\" (there are: Hard)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(
            error_of([&] { import_stepmania(c.text, "bad.sm", SimfileKind::sm, c.difficulty); }),
            c.error)
            << c.text;
    }
    EXPECT_EQ(error_of([] {
                  import_stepmania("#BPMS:0=120;\n#NOTES:\n1000\n;", "bad.ssc", SimfileKind::ssc,
                                   std::nullopt);
              }),
              "bad.ssc:2: #NOTES before any #NOTEDATA");
    EXPECT_EQ(error_of([] {
                  import_stepmania(
                      "#BPMS:0=120;\n#NOTEDATA:;\n#STEPSTYPE:dance-single;\n#WARPS:1=0;\n"
                      "#NOTES:\n1000\n;",
                      "bad.ssc", SimfileKind::ssc, std::nullopt);
              }),
              "bad.ssc:4: warp length 0.0 is not a positive number of beats");
}

}  // namespace
}  // namespace pelmarino::chart_import
