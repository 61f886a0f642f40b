/*
 * Feeds small JSON charts to the importer, both the classic single-file layout and the one that
 * splits chart and metadata, and checks what the game would play. Good charts go through
 * import_fnf or import_fnf_split and then read_back, which writes the result out and loads it with
 * the game's own reader, so expected times and directions are the reader's view. What a loaded
 * chart cannot show, such as dropped notes or how the difficulty was chosen, is checked on
 * result.report. Malformed charts go through error_of, which turns the thrown Error into text to
 * compare.
 */
#include "chart_import/fnf.hpp"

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

using Dropped = std::map<std::string, std::size_t>;

// Section 0 (must-hit: lanes 0-3 the player's) and section 1 (not must-hit:
// lanes 4-7 the player's), typed notes, event notes and an events list.
const char* const TYPED = R"({"song": {"song": "Typed", "bpm": 100, "speed": 1.8, "notes": [
  {"mustHitSection": true, "sectionBeats": 4, "sectionNotes": [
    [0, 0, 0], [600, 1, 300, "Alt Animation"], [1200, 5, 0, "Hurt Note"], [1800, 6, 0, ""],
    [1900.5, -1, "Change Scroll Speed", "1.5", "0.5"], [1950, -1, "Change Scroll Speed", "1.1", ""]]},
  {"mustHitSection": false, "changeBPM": true, "bpm": 120, "sectionNotes": [
    [2400.9, 4, 0, "Hey!"], [2700, 1, 0, "Hurt Note"], [2900, 2, 0, "GF Sing"], [3000, 3, 0, true]]}
 ],
 "events": [[500, [["Change Scroll Speed", "2", ""], ["Camera Follow Pos", "", ""]]],
            [3000, [["Change Scroll Speed", "1.2", "0.5"]]]]
}})";

// The section decides whose lane it is: lane 4 in section 1 is the player's because that section
// is not must-hit, while lane 6 in section 0 is the opponent's. The direction is the lane modulo
// 4, so lane 6 gives 2, "up".
TEST(FnfImportTest, TypedNotesKeepTheirSidesAndHurtingOnesAreDropped) {
    const auto result = import_fnf(TYPED, "typed.json");
    const Chart chart = read_back(result);
    // Section 0 is 4 beats at 100 bpm (2400 ms), section 1 runs at 120 bpm.
    // Animation-only types and the old alt flag (true) come along as plain
    // notes; times stay as written (the game truncates 2400.9 to 2400).
    EXPECT_EQ(played(chart.player_notes),
              (std::vector<Played>{
                  {0, "left", 0, 100}, {600, "down", 300, 100}, {2400, "left", 0, 120}}));
    EXPECT_EQ(
        played(chart.opponent_notes),
        (std::vector<Played>{{1800, "up", 0, 100}, {2900, "up", 0, 120}, {3000, "right", 0, 120}}));
    // The count must stop the test when it is wrong, because the lines below index into the list.
    ASSERT_EQ(chart.section_list.size(), 2u);
    EXPECT_EQ(chart.section_list[0].end_time, 2400);
    // Section 1 gives no sectionBeats and still lasts 4 beats: 4 x 500 ms at 120 bpm after 2400
    // gives 4400.
    EXPECT_EQ(chart.section_list[1].end_time, 4400);
    EXPECT_EQ(chart.song_speed.value(), 1.8);
    // The events the game can play, and the event note that it can; a side
    // of "0.5" is no side the game knows.
    ASSERT_TRUE(chart.events);
    // The event note at 1950 becomes an entry of its own after the one at 500. Comparing the whole
    // list also shows that the entry at 3000 is gone, since its single event was dropped.
    EXPECT_EQ(*chart.events, ordered_json::parse(R"([
        [500, [["Change Scroll Speed", "2", ""], ["Camera Follow Pos", "", ""]]],
        [1950, [["Change Scroll Speed", "1.1", ""]]]])"));
    // Both sources of events share one count: the event note at 1900.5 and the list entry at 3000
    // each have the side "0.5".
    EXPECT_EQ(result.report.dropped,
              (Dropped{{"event the game cannot read (Change Scroll Speed)", 2},
                       {"note of type \"Hurt Note\"", 2}}));
    EXPECT_EQ(result.report.player_notes, 3u);
    EXPECT_EQ(result.report.opponent_notes, 3u);
    // The opening 100 bpm is no change; the step to 120 in section 1 is the one counted.
    EXPECT_EQ(result.report.tempo_changes, 1u);
}

TEST(FnfImportTest, SectionsAtTheTopLevelAreReadToo) {
    // Here "song" is a string, so it serves as the title, and bpm and notes are taken from the top
    // level beside it.
    const auto result = import_fnf(
        R"({"song": "Flat", "bpm": 90, "notes": [{"mustHitSection": true, "sectionNotes": [[10, 3, 0]]}]})",
        "flat.json");
    EXPECT_EQ(played(read_back(result).player_notes), (std::vector<Played>{{10, "right", 0, 90}}));
    EXPECT_EQ(result.report.title, "Flat");
}

// 150 bpm (1600 ms sections) until 3200 ms, then 100 bpm.
const char* const METADATA = R"({"songName": "Split Song",
  "timeChanges": [{"t": 0, "bpm": 150}, {"t": 3200, "bpm": 100}],
  "playData": {"difficulties": ["easy", "hard"]}})";

const char* const SPLIT_CHART = R"({"version": "2.0.0",
  "scrollSpeed": {"easy": 1.1, "hard": 2.4},
  "events": [{"t": 0, "e": "FocusCamera", "v": {"char": 1}}, {"t": 1600, "e": "FocusCamera", "v": {"char": 0}}],
  "notes": {
    "easy": [{"t": 100, "d": 0}],
    "hard": [{"t": 400, "d": 0}, {"t": 800.5, "d": 5, "l": 200}, {"t": 1200, "d": 3, "k": "hurt"},
             {"t": 3400, "d": 2, "l": 300.25, "k": "Alt Animation"}]}})";

TEST(FnfImportTest, SplitChartGivesBothSidesTheirLanes) {
    // The difficulty is asked for as "Hard" while the chart's key is "hard": the match ignores
    // case, and the report quotes the key as the chart spells it.
    const auto result =
        import_fnf_split(SPLIT_CHART, "song-chart.json", METADATA, "song-metadata.json", "Hard");
    const Chart chart = read_back(result);
    // Directions 0-3 are the player's, 4-7 the opponent's. Sections start at
    // 0, 1600 and 3200 ms; the third one runs at 100 bpm.
    EXPECT_EQ(played(chart.player_notes),
              (std::vector<Played>{{400, "left", 0, 150}, {3400, "up", 300.25, 100}}));
    // Direction 5 is the opponent's lane 1, "down". The time 800.5 reads back as 800, whereas the
    // player's sustain of 300.25 above keeps its fraction.
    EXPECT_EQ(played(chart.opponent_notes), (std::vector<Played>{{800, "down", 200, 150}}));
    ASSERT_EQ(chart.section_list.size(), 3u);
    // A section of 4 beats at 150 bpm lasts 4 x 400 = 1600 ms, so the third starts exactly on the
    // tempo change at 3200 and already takes the new tempo.
    EXPECT_EQ(chart.section_list[2].start_time, 3200);
    EXPECT_EQ(chart.section_list[2].bpm.value(), 100.0);
    EXPECT_EQ(chart.song_speed.value(), 2.4);
    EXPECT_EQ(result.report.chart, "\"hard\"");
    // The two camera events belong to the song and not to one difficulty, yet they count as
    // dropped for the chart imported.
    EXPECT_EQ(result.report.dropped, (Dropped{{"event of the newer format (FocusCamera)", 2},
                                              {"note of kind \"hurt\"", 1}}));
}

TEST(FnfImportTest, SplitChartTakesTheFirstDifficultyTheMetadataLists) {
    // With no difficulty given, the order of the metadata's list decides, and "easy" stands first
    // there.
    const auto result = import_fnf_split(SPLIT_CHART, "song-chart.json", METADATA,
                                         "song-metadata.json", std::nullopt);
    EXPECT_EQ(played(read_back(result).player_notes), (std::vector<Played>{{100, "left", 0, 150}}));
    EXPECT_EQ(result.report.chart, "\"easy\"");
    EXPECT_EQ(result.report.choice, "the first the metadata lists");
    // The scroll speed follows the chosen difficulty: 1.1 for "easy", where the "hard" import gets
    // 2.4 from the same text.
    EXPECT_EQ(read_back(result).song_speed.value(), 1.1);
}

TEST(FnfImportTest, MalformedChartsFailWithOneLine) {
    // Each row holds one fault and the exact message for it. Messages start with the file name
    // passed in and count sections, notes and events from 0, so rewording an error in the importer
    // means changing its row here.
    const struct {
        std::string text;
        std::string error;
    } classic[] = {
        {"{\"song\": ",
         "c.json: not valid JSON: [json.exception.parse_error.101] parse error at "
         "line 1, column 10: syntax error while parsing value - unexpected end of "
         "input; expected '[', '{', or a literal"},
        {"[]", "c.json: the top level is not a JSON object"},
        {R"({"song": {"bpm": 100}})", "c.json: no \"notes\" in the song"},
        {R"({"song": "Name"})", "c.json: no \"song\" object and no \"notes\" at the top level"},
        {R"({"song": {"notes": {}}})", "c.json: \"notes\" is not a list of sections"},
        {R"({"song": {"bpm": 0, "notes": []}})", "c.json: bpm 0 is not a positive number"},
        {R"({"song": {"notes": [{"sectionNotes": [[0, 9, 0]]}]}})",
         "c.json: section 0: note 0: lane 9 is outside 0-7: not a 4-lane chart"},
        {R"({"song": {"notes": [{"sectionNotes": [[0, 1]]}]}})",
         "c.json: section 0: note 0: not [time, lane, sustain]: [0,1]"},
        {R"({"song": {"notes": [{"sectionNotes": [["0", 1, 0]]}]}})",
         "c.json: section 0: note 0: time \"0\" is not a number"},
        {R"({"song": {"notes": [], "events": [[0, "x"]]}})",
         "c.json: event entry 0 is not [time, [event, ...]]"},
        {R"({"song": {"notes": [], "speed": "fast"}})",
         "c.json: \"speed\" is not a number: \"fast\""},
    };
    for (const auto& c : classic) {
        // An import that wrongly succeeds yields "no error" and fails the comparison. The chart
        // text is printed on failure because the rows have no names.
        EXPECT_EQ(error_of([&] { import_fnf(c.text, "c.json"); }), c.error) << c.text;
    }
    // Two files are involved here, so the prefix matters too: a bad tempo must be blamed on the
    // metadata file, a bad note or an absent difficulty on the chart file.
    const struct {
        std::string chart;
        std::string metadata;
        std::optional<std::string> difficulty;
        std::string error;
    } split[] = {
        {SPLIT_CHART, R"({"timeChanges": []})", std::nullopt,
         "s-metadata.json: \"timeChanges\" is not a list of tempo changes"},
        {SPLIT_CHART, R"({"timeChanges": [{"t": 0, "bpm": -5}]})", std::nullopt,
         "s-metadata.json: time change 0: bpm -5 is not a positive number"},
        {SPLIT_CHART, METADATA, "erect",
         "s-chart.json: no difficulty \"erect\" (there are: easy, hard)"},
        {R"({"notes": {"easy": [{"t": 0, "d": 8}]}})", METADATA, std::nullopt,
         "s-chart.json: \"easy\" note 0: lane 8 is outside 0-7: not a 4-lane chart"},
        {R"({"notes": {"easy": [{"d": 1}]}})", METADATA, std::nullopt,
         "s-chart.json: \"easy\" note 0: not an object with \"t\" and \"d\": {\"d\":1}"},
        {R"({"notes": []})", METADATA, std::nullopt,
         "s-chart.json: \"notes\" is not an object of difficulties"},
    };
    for (const auto& c : split) {
        // Rows with std::nullopt reach the "easy" notes through the metadata's list, which is why
        // their faults are placed under that key.
        EXPECT_EQ(error_of([&] {
                      import_fnf_split(c.chart, "s-chart.json", c.metadata, "s-metadata.json",
                                       c.difficulty);
                  }),
                  c.error)
            << c.chart;
    }
}

}  // namespace
}  // namespace pelmarino::chart_import
