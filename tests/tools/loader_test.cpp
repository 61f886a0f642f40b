/*
 * Checks how JSON charts become section tables, note lists per side or character, and whole Chart
 * values, and which message each malformed chart produces. The early tests hand parsed section
 * arrays straight to the table builder and the splitters; the later ones go through the text and
 * file loaders, which combine those results with the song's header values. Building a table prints
 * one line per section to stdout, so tests capture that output, either to compare it or to keep it
 * out of the report. Expected times follow from one rule: a step is a quarter of a beat, so it
 * lasts 15000 / bpm milliseconds.
 */
#include "tools/loader.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "captured_log.hpp"
#include "core/error.hpp"
#include "core/utf8_path.hpp"

namespace pelmarino {
namespace {

using testing::HasSubstr;

// Goes straight to the JSON library, bypassing the loader's own parsing, so the nesting limit and
// the file-name prefix tested further down play no part here.
ordered_json json(const char* text) {
    return ordered_json::parse(text);
}

// Loads from memory while keeping the section log lines out of the test output.
Chart load_fnf(const std::string& text) {
    Chart chart;
    // The returned log lines are dropped. An Error thrown inside the callback must still reach the
    // caller, because load_fnf_error depends on catching it.
    testing_support::log_of([&] { chart = load_fnf_chart_from_text(text, "chart.json"); });
    return chart;
}

// Turns a failed load into its message so that tables of cases can compare strings. A chart that
// loads by mistake gives "no error", which matches none of the expected messages, so the case
// fails. Exceptions of types not derived from Error are not caught and fail the test themselves.
std::string load_fnf_error(const std::string& text) {
    try {
        load_fnf(text);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// Keeps just the start and end of each record, so a test can compare times without spelling out
// tempo and speed as well.
std::vector<std::pair<std::int64_t, std::int64_t>> spans(const std::vector<SectionRecord>& table) {
    std::vector<std::pair<std::int64_t, std::int64_t>> result;
    for (const auto& record : table) {
        result.emplace_back(record.start_time, record.end_time);
    }
    return result;
}

TEST(SectionTableTest, RunningStartStaysRealSoTruncationDoesNotDrift) {
    // Six 1-step sections at 160 bpm last 93.75 ms each; adding truncated
    // lengths would end the sixth at 558, not 562.
    const auto sections = json(R"([{"lengthInSteps": 1}, {"lengthInSteps": 1},
        {"lengthInSteps": 1}, {"lengthInSteps": 1}, {"lengthInSteps": 1}, {"lengthInSteps": 1}])");
    std::vector<SectionRecord> table;
    const auto log = testing_support::log_of(
        [&] { table = build_section_table(sections, ChartNumber(160), ChartNumber(1.0)); });
    // The real running sums are 93.75, 187.5, 281.25, 375, 468.75 and 562.5; each bound is its sum
    // cut to whole milliseconds. Neighbouring sections therefore share a bound, and the
    // whole-number lengths vary between 93 and 94.
    const std::vector<std::pair<std::int64_t, std::int64_t>> expected{
        {0, 93}, {93, 187}, {187, 281}, {281, 375}, {375, 468}, {468, 562}};
    EXPECT_EQ(spans(table), expected);
    // A fatal check, because the lines below index the log up to entry 5.
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0], "Section 0: start=0ms, end=93ms, bpm=160, speed=1.0");
    EXPECT_EQ(log[5], "Section 5: start=468ms, end=562ms, bpm=160, speed=1.0");
}

// Each section falls back to the song's values for keys it lacks, never to those of the section
// before it. Section 3 follows one at 150.0 bpm, yet its line shows the song's 120. A "bpm" key
// counts here even when "changeBPM" is false, as section 1 shows.
TEST(SectionTableTest, SectionsKeepTheirOwnTempoAndSpeedAndPrintThemAsWritten) {
    // 16 steps at 120 bpm: 2000 ms; 12 steps at 100 bpm: 1800 ms.
    const auto sections = json(R"([
        {},
        {"bpm": 100, "lengthInSteps": 12, "changeBPM": false},
        {"bpm": 150.0, "scrollSpeed": 2, "lengthInSteps": 8},
        {"scrollSpeed": 2.5, "lengthInSteps": 0},
        {"bpm": 90.5, "lengthInSteps": 4.5}
    ])");
    std::vector<SectionRecord> table;
    const auto log = testing_support::log_of(
        [&] { table = build_section_table(sections, ChartNumber(120), ChartNumber(1.5)); });
    // An absent "lengthInSteps" means 16 steps, hence the 2000 ms of section 0. A length of 0
    // gives an empty span, and the next section starts at the same time. The last section takes
    // 4.5 steps of about 165.75 ms, so its real end near 5345.86 is cut to 5345.
    EXPECT_EQ(spans(table),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{
                  {0, 2000}, {2000, 3800}, {3800, 4600}, {4600, 4600}, {4600, 5345}}));
    // Numbers keep the form they had in the JSON: 100 stays an integer, 150.0 keeps its decimal
    // and 2 gains none. This depends on ChartNumber remembering whether it was given an integer or
    // a real.
    EXPECT_EQ(log, (std::vector<std::string>{
                       "Section 0: start=0ms, end=2000ms, bpm=120, speed=1.5",
                       "Section 1: start=2000ms, end=3800ms, bpm=100, speed=1.5",
                       "Section 2: start=3800ms, end=4600ms, bpm=150.0, speed=2",
                       "Section 3: start=4600ms, end=4600ms, bpm=120, speed=2.5",
                       "Section 4: start=4600ms, end=5345ms, bpm=90.5, speed=1.5",
                   }));
}

// In a must-hit section lanes 0-3 belong to the player and 4-7 to the opponent; otherwise the
// groups swap. A null flag counts as false.
TEST(SideSplitTest, MustHitDecidesWhichLaneGroupIsThePlayers) {
    const char* directions[] = {"left", "down", "up", "right", "left", "down", "up", "right"};
    for (const char* must_hit : {"true", "false", "null"}) {
        std::string sections =
            R"([{"mustHitSection": )" + std::string(must_hit) + R"(, "sectionNotes": [)";
        // Writes one note per lane, timed at 100 times its lane number: [0, 0, 0], [100, 1, 0] and
        // so on up to [700, 7, 0]. The time then identifies the source lane after the split has
        // reduced lanes to directions.
        for (int lane = 0; lane < 8; ++lane) {
            sections += (lane ? ", [" : "[") + std::to_string(100 * lane) + ", " +
                        std::to_string(lane) + ", 0]";
        }
        sections += "]}]";
        const auto split =
            split_fnf_chart_sections_with_bpm_speed(json(sections.c_str()), 120, 1.0);
        const bool low_is_player = std::string(must_hit) == "true";
        const auto& low = low_is_player ? split.player : split.opponent;
        const auto& high = low_is_player ? split.opponent : split.player;
        ASSERT_EQ(low.size(), 4u) << must_hit;
        ASSERT_EQ(high.size(), 4u) << must_hit;
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(direction_name(low[i].direction), directions[i]);
            EXPECT_EQ(low[i].time, 100 * i);
            // Lane i + 4 gives the same direction as lane i, so only the time shows that the note
            // came from the upper group.
            EXPECT_EQ(direction_name(high[i].direction), directions[i + 4]);
            EXPECT_EQ(high[i].time, 100 * (i + 4));
        }
    }
}

TEST(SideSplitTest, TimesTruncateTowardZeroAndSustainsStayAsWritten) {
    const auto split = split_fnf_chart_sections_with_bpm_speed(
        json(R"([{"mustHitSection": true, "sectionNotes": [[1500.7, 5, 0], [10.9, 0, 120.5],
                 [-0.5, 1, 0], [-3.9, 2, 0], [7, 3.0, 0]]}])"),
        120, 1.0);
    ASSERT_EQ(split.opponent.size(), 1u);
    // Lane 5 in a must-hit section is the opponent's, and 5 - 4 = 1 is down. The time 1500.7 is
    // cut to 1500, while tempo and speed come from the song's values passed in.
    EXPECT_EQ(split.opponent[0], (ChartNoteRecord{Direction::down, 1500, 0.0, 120.0, 1.0}));
    ASSERT_EQ(split.player.size(), 4u);
    EXPECT_EQ(split.player[0].time, 10);
    EXPECT_DOUBLE_EQ(split.player[0].sustain, 120.5);
    // Cutting toward zero turns -0.5 into 0 and -3.9 into -3; rounding down would give -1 and -4.
    // Negative times are kept rather than refused.
    EXPECT_EQ(split.player[1].time, 0);
    EXPECT_EQ(split.player[2].time, -3);
    EXPECT_EQ(split.player[3].direction, Direction::right) << "a whole real is a lane";
}

// A new tempo takes hold for notes only when "changeBPM" is true and "bpm" is present; a
// "scrollSpeed" takes hold by itself. Both then last until replaced. None of the sections has
// "mustHitSection", so each note in lane 4 is the player's and the list index equals the section
// index.
TEST(SideSplitTest, RunningTempoAndSpeedFollowOnlyTheirOwnKeys) {
    // Song: 120 bpm, speed 1.0. Notes carry the running values; the table
    // carries each section's own values or the song's.
    const auto sections = json(R"([
        {"changeBPM": false, "bpm": 180, "sectionNotes": [[0, 4, 0]]},
        {"changeBPM": true, "sectionNotes": [[2000, 4, 0]]},
        {"scrollSpeed": 2.0, "sectionNotes": [[4000, 4, 0]]},
        {"sectionNotes": [[6000, 4, 0]]},
        {"changeBPM": 1, "bpm": 150, "sectionNotes": [[8000, 4, 0]]},
        {"bpm": 200, "sectionNotes": [[9600, 4, 0]]}
    ])");
    const auto split = split_fnf_chart_sections_with_bpm_speed(sections, 120, 1.0);
    struct Expected {
        double bpm;
        double speed;
    };
    // Section 0 has a tempo but a false flag, and section 1 a true flag but no tempo, so both stay
    // at 120. Section 2 raises the speed to 2.0 for good. In section 4 the flag 1 counts as true
    // and brings in 150, which section 5 keeps because its 200 comes without a flag.
    const Expected expected[] = {{120, 1.0}, {120, 1.0}, {120, 2.0},
                                 {120, 2.0}, {150, 2.0}, {150, 2.0}};
    ASSERT_EQ(split.player.size(), 6u);
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_DOUBLE_EQ(split.player[i].bpm, expected[i].bpm) << "section " << i;
        EXPECT_DOUBLE_EQ(split.player[i].song_speed, expected[i].speed) << "section " << i;
    }
    testing::internal::CaptureStdout();
    const auto table = build_section_table(sections, 120, 1.0);
    testing::internal::GetCapturedStdout();
    // The same sections read differently in the table: 180 and 200 count without a true flag, and
    // section 3 returns to the song's speed 1.0 instead of keeping 2.0.
    EXPECT_EQ(table[0].bpm, ChartNumber(180));
    EXPECT_EQ(table[2].scroll_speed, ChartNumber(2.0));
    EXPECT_EQ(table[3].scroll_speed, ChartNumber(1.0));
    EXPECT_EQ(table[5].bpm, ChartNumber(200));
}

// The value's type and emptiness decide, not its meaning: the string "no" is true because it has
// characters, and [0] is true because it has an element.
TEST(SideSplitTest, FlagsAreTrueForAnyValueButFalseNullZeroOrEmpty) {
    struct Case {
        const char* value;
        bool must_hit;
    };
    const Case cases[] = {
        {"false", false}, {"null", false},   {"0", false},  {"0.0", false},
        {R"("")", false}, {"[]", false},     {"{}", false}, {"true", true},
        {"-1", true},     {R"("no")", true}, {"[0]", true}, {R"({"a": 0})", true},
    };
    for (const auto& c : cases) {
        const std::string text =
            std::string(R"([{"sectionNotes": [[0, 0, 0]], "mustHitSection": )") + c.value + "}]";
        const auto split = split_fnf_chart_sections_with_bpm_speed(json(text.c_str()), 120, 1.0);
        // The single note lies in lane 0, which is the player's only in a must-hit section, so the
        // size of the player list reveals how the flag was read.
        EXPECT_EQ(split.player.size(), c.must_hit ? 1u : 0u) << c.value;
    }
}

// Follows one complete chart through the loader, including keys it has no special use for, such as
// "validScore" and "altAnim", which must not make it fail.
TEST(FnfChartTest, LoadsSongHeaderNotesTableAndEvents) {
    const auto chart = load_fnf(R"({
        "song": {
            "song": "Tutorial", "needsVoices": true, "player1": "bf", "player2": "gf",
            "validScore": true, "bpm": 100, "speed": 1.6,
            "events": [[0, [["vid", "", ""]]]],
            "notes": [
                {"typeOfSection": 0, "altAnim": false, "lengthInSteps": 16,
                 "mustHitSection": true, "sectionNotes": [[300, 2, 0], [100, 6, 400]]},
                {"mustHitSection": false}
            ]
        },
        "generatedBy": "hand"
    })");
    EXPECT_EQ(chart.bpm, ChartNumber(100));
    EXPECT_TRUE(chart.bpm.is_integer());
    EXPECT_EQ(chart.song_speed, ChartNumber(1.6));
    // Lane 2 of the must-hit section goes to the player and lane 6 to the opponent; both are up,
    // since 6 - 4 = 2. Neither section sets a tempo or speed, so the notes carry the song's 100
    // and 1.6.
    EXPECT_EQ(chart.player_notes,
              (std::vector<ChartNoteRecord>{{Direction::up, 300, 0.0, 100.0, 1.6}}));
    EXPECT_EQ(chart.opponent_notes,
              (std::vector<ChartNoteRecord>{{Direction::up, 100, 400.0, 100.0, 1.6}}));
    // The second section has neither notes nor a length but still takes its place in the table: 16
    // steps of 150 ms make 2400 ms.
    EXPECT_EQ(spans(chart.section_list),
              (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 2400}, {2400, 4800}}));
    ASSERT_TRUE(chart.events.has_value());
    EXPECT_EQ(*chart.events, json(R"([[0, [["vid", "", ""]]]])"));
    // song_meta holds the keys of the inner "song" object, so "generatedBy", which stands beside
    // that object, is absent.
    EXPECT_EQ(chart.song_meta.at("player1"), "bf");
    EXPECT_FALSE(chart.song_meta.contains("generatedBy"));
}

// Without header values a song runs at 120 bpm and speed 1.0. When "speed" and "songSpeed" are
// both present, "speed" wins: 3 is used, not 2.5.
TEST(FnfChartTest, SongDefaults) {
    struct Case {
        const char* song;
        ChartNumber bpm;
        ChartNumber speed;
    };
    const Case cases[] = {
        {R"({"notes": []})", ChartNumber(120), ChartNumber(1.0)},
        {R"({"notes": [], "songSpeed": 2.5})", ChartNumber(120), ChartNumber(2.5)},
        {R"({"notes": [], "songSpeed": 2.5, "speed": 3})", ChartNumber(120), ChartNumber(3)},
        {R"({"notes": [], "bpm": 95.5})", ChartNumber(95.5), ChartNumber(1.0)},
    };
    for (const auto& c : cases) {
        const auto chart = load_fnf(std::string(R"({"song": )") + c.song + "}");
        EXPECT_EQ(chart.bpm, c.bpm) << c.song;
        EXPECT_EQ(chart.song_speed, c.speed) << c.song;
        EXPECT_FALSE(chart.events.has_value());
    }
}

TEST(FnfChartTest, EmptyChartHasNoNotesNoSectionsAndNoLogLines) {
    // Captures stdout directly instead of using load_fnf, which would throw away the very output
    // this test needs to see.
    testing::internal::CaptureStdout();
    const auto chart = load_fnf_chart_from_text(R"({"song": {"notes": []}})", "chart.json");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_TRUE(chart.player_notes.empty());
    EXPECT_TRUE(chart.opponent_notes.empty());
    EXPECT_TRUE(chart.section_list.empty());
}

TEST(FnfChartTest, MalformedChartsNameTheFaultAndWhereItLies) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Section and note numbers in messages count from 0, so the fourth section's eighth note is
    // "section 3, note 7". Values are quoted as written in the JSON, such as -120.0. A section's
    // "bpm" must be positive even without "changeBPM", because the table uses it anyway. The last
    // case is valid JSON grammar, but 1e400 does not fit a double, so it is reported as a parsing
    // failure.
    const Case cases[] = {
        {"{", "chart.json: not valid JSON: "},
        {"[1, 2]", "chart.json: the top level is not a JSON object"},
        {R"({"notes": []})", "chart.json: \"notes\" is missing from \"song\""},
        {R"({"song": []})", "chart.json: \"song\" is not an object"},
        {R"({"song": {"notes": {}}})", "chart.json: \"notes\" is not an array"},
        {R"({"song": {"notes": [{}, 3]}})", "chart.json: section 1: section is not an object: 3"},
        {R"({"song": {"notes": [{"sectionNotes": 1}]}})",
         "chart.json: section 0: \"sectionNotes\" is not an array"},
        {R"({"song": {"notes": [{}, {}, {}, {"sectionNotes": [[0,0,0],[1,1,1],[2,2,2],[3,3,3],
            [4,4,4],[5,5,5],[6,6,6],[7,9,0]]}]}})",
         "chart.json: section 3, note 7: lane 9 is outside 0-7"},
        {R"({"song": {"notes": [{"sectionNotes": [[0, -1, 0]]}]}})",
         "chart.json: section 0, note 0: lane -1 is outside 0-7"},
        {R"({"song": {"notes": [{"sectionNotes": [[0, 2.5, 0]]}]}})",
         "chart.json: section 0, note 0: lane 2.5 is not a whole number"},
        {R"({"song": {"notes": [{"sectionNotes": [[0, 1]]}]}})",
         "chart.json: section 0, note 0: note entry has 2 elements, not 3"},
        {R"({"song": {"notes": [{"sectionNotes": [[0]]}]}})",
         "chart.json: section 0, note 0: note entry has 1 element, not 3"},
        {R"({"song": {"notes": [{"sectionNotes": [[0, 1, 0, 0]]}]}})",
         "chart.json: section 0, note 0: note entry has 4 elements, not 3"},
        {R"({"song": {"notes": [{"sectionNotes": [5]}]}})",
         "chart.json: section 0, note 0: note entry is not an array: 5"},
        {R"({"song": {"notes": [{"sectionNotes": [["0", 1, 0]]}]}})",
         "chart.json: section 0, note 0: time is not a number: \"0\""},
        {R"({"song": {"notes": [{"sectionNotes": [[0, null, 0]]}]}})",
         "chart.json: section 0, note 0: lane is not a number: null"},
        {R"({"song": {"notes": [{"sectionNotes": [[0, 1, true]]}]}})",
         "chart.json: section 0, note 0: sustain is not a number: true"},
        {R"({"song": {"notes": [], "bpm": 0}})", "chart.json: bpm 0 is not a positive number"},
        {R"({"song": {"notes": [], "bpm": -120.0}})",
         "chart.json: bpm -120.0 is not a positive number"},
        {R"({"song": {"notes": [], "bpm": "120"}})",
         "chart.json: \"bpm\" is not a number: \"120\""},
        {R"({"song": {"notes": [], "speed": null}})",
         "chart.json: \"speed\" is not a number: null"},
        {R"({"song": {"notes": [{}, {"bpm": 0}]}})",
         "chart.json: section 1: bpm 0 is not a positive number"},
        {R"({"song": {"notes": [{"changeBPM": true, "bpm": -5}]}})",
         "chart.json: section 0: bpm -5 is not a positive number"},
        {R"({"song": {"notes": [{"scrollSpeed": "fast"}]}})",
         "chart.json: section 0: \"scrollSpeed\" is not a number: \"fast\""},
        {R"({"song": {"notes": [{"lengthInSteps": null}]}})",
         "chart.json: section 0: \"lengthInSteps\" is not a number: null"},
        {R"({"song": {"notes": [], "bpm": 1e400}})", "chart.json: not valid JSON: "},
    };
    for (const auto& c : cases) {
        // A substring match leaves the JSON library's own wording after "not valid JSON: " open.
        EXPECT_THAT(load_fnf_error(c.text), HasSubstr(c.message)) << c.text;
    }
}

// Values nested past the parser's bound are refused while parsing, with the
// line; within the bound, messages that show a value stay short.
TEST(FnfChartTest, DeeplyNestedValuesAreRefusedOrShownCut) {
    // Wraps a 0 in the given number of arrays: deep(3) is [[[0]]].
    const auto deep = [](std::size_t depth) {
        return std::string(depth, '[') + "0" + std::string(depth, ']');
    };
    EXPECT_EQ(load_fnf_error("{\"song\": {\"notes\": [{\"sectionNotes\":\n[[" + deep(100000) +
                             ", 0, 0]]}]}}"),
              "chart.json: line 2: arrays and objects nested 257 deep; the limit is 256");
    EXPECT_EQ(load_fnf_error("{\"song\": {\"notes\": [], \"events\": [[0, [[\"Odd\", " +
                             deep(10000) + "]]]]}}"),
              "chart.json: line 1: arrays and objects nested 257 deep; the limit is 256");
    // Here 6 + 200 = 206 levels stay within the limit, so parsing succeeds and the note check
    // refuses the time instead. The value shown is cut to its first 40 characters, followed by
    // "...".
    EXPECT_EQ(
        load_fnf_error("{\"song\": {\"notes\": [{\"sectionNotes\": [[" + deep(200) +
                       ", 0, 0]]}]}}"),
        "chart.json: section 0, note 0: time is not a number: " + std::string(40, '[') + "...");
}

// Each group of four lanes belongs to the character at that position in the list: lanes 0-3 to
// "dad", 4-7 to "bf". Lane 9 falls in a third group that has no character, so its note is dropped
// without an error. The flag changes only controlled_by, never which character gets the note.
TEST(CharacterSplitTest, LaneGroupsGoToCharactersAndMustHitPicksWhoControlsThem) {
    const auto sections = json(R"([
        {"mustHitSection": true, "sectionNotes": [[100, 6, 0], [200, 2, 50], [300, 9, 0]]},
        {"sectionNotes": [[400, 6, 0], [500, 2, 0]]}
    ])");
    const auto split = split_chart_sections_with_bpm_speed(sections, 120, 1.0, {"dad", "bf"});
    ASSERT_EQ(split.size(), 2u);
    EXPECT_EQ(split[0].first, "dad");
    EXPECT_EQ(split[1].first, "bf");
    struct Expected {
        std::int64_t time;
        std::int64_t lane;
        const char* controlled_by;
    };
    // Returns nothing because ASSERT_EQ needs a void function. A size mismatch leaves only this
    // lambda, so the check for the other character still runs.
    const auto check = [](const std::vector<CharacterNoteRecord>& records,
                          const std::vector<Expected>& expected, const char* name) {
        ASSERT_EQ(records.size(), expected.size()) << name;
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].time, expected[i].time) << name;
            EXPECT_EQ(records[i].lane, expected[i].lane) << name;
            EXPECT_EQ(records[i].direction, Direction::up) << name;
            EXPECT_EQ(records[i].character, name);
            EXPECT_EQ(records[i].controlled_by, expected[i].controlled_by) << name << " " << i;
        }
    };
    // The lane stays as written (2 or 6) while the direction is taken within the group, so both
    // are up. The section without a flag reverses control: "dad" passes to the player and "bf" to
    // the opponent.
    check(split[0].second, {{200, 2, "opponent"}, {500, 2, "player"}}, "dad");
    check(split[1].second, {{100, 6, "player"}, {400, 6, "opponent"}}, "bf");
    EXPECT_DOUBLE_EQ(split[0].second[0].sustain, 50.0);

    // A name given twice yields one entry holding both lane groups: the notes at 100, 200, 400 and
    // 500. The one in lane 9 is still dropped.
    const auto one_list = split_chart_sections_with_bpm_speed(sections, 120, 1.0, {"bf", "bf"});
    ASSERT_EQ(one_list.size(), 1u);
    EXPECT_EQ(one_list[0].second.size(), 4u);
}

TEST(DefaultChartTest, TopLevelKeysAndSidesByWhoControlsTheLane) {
    // Lanes 0-3 are "opponent", 4-7 "player"; 8 and up have no character.
    testing::internal::CaptureStdout();
    // This format has no "song" wrapper: tempo, speed and notes stand at the top level.
    const auto chart = load_default_chart_from_text(R"({
        "bpm": 150, "songSpeed": 2,
        "notes": [
            {"mustHitSection": true, "sectionNotes": [[0, 1, 0], [10, 5, 0], [20, 8, 0]]},
            {"sectionNotes": [[30, 7, 0], [40, 3, 0]]}
        ]
    })",
                                                    "chart.json");
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(chart.bpm, ChartNumber(150));
    EXPECT_EQ(chart.song_speed, ChartNumber(2));
    const auto times = [](const std::vector<ChartNoteRecord>& records) {
        std::vector<std::int64_t> result;
        for (const auto& r : records) {
            result.push_back(r.time);
        }
        return result;
    };
    // Control decides the side, not the character. Under must-hit, lane 5 (time 10) is the
    // player's and lane 1 (time 0) the opponent's. In the second section control is reversed, so
    // lane 3 (time 40) goes to the player and lane 7 (time 30) to the opponent. The note at 20 is
    // in lane 8 and appears in neither list.
    EXPECT_EQ(times(chart.player_notes), (std::vector<std::int64_t>{10, 40}));
    EXPECT_EQ(times(chart.opponent_notes), (std::vector<std::int64_t>{0, 30}));
    EXPECT_EQ(chart.section_list.size(), 2u);
    EXPECT_TRUE(chart.song_meta.contains("notes"));
    EXPECT_FALSE(chart.events.has_value());
    EXPECT_THAT(
        [] {
            // A negative lane is an error, unlike a lane past the last character, which is
            // dropped. If nothing were thrown, the empty string returned below would fail the
            // match.
            try {
                load_default_chart_from_text(R"({"notes": [{"sectionNotes": [[0, -4, 0]]}]})",
                                             "x.json");
            } catch (const Error& e) {
                return std::string(e.what());
            }
            return std::string();
        }(),
        HasSubstr("x.json: section 0, note 0: lane -4 is negative"));
}

TEST(LoadChartTest, DispatchesOnTheExactFormatName) {
    const auto path = std::filesystem::path(testing::TempDir()) / "dispatch_chart.json";
    {
        // The file satisfies both formats, with time 5 under "song" and time 7 at the top level,
        // so the time found tells which loader ran. The enclosing block closes the stream, which
        // puts the text on disk before anything reads it.
        std::ofstream file(path);
        file << R"({"song": {"bpm": 100, "notes": [{"sectionNotes": [[5, 4, 0]]}]},
                    "notes": [{"sectionNotes": [[7, 4, 0]]}]})";
    }
    std::optional<Chart> fnf;
    std::optional<Chart> by_default;
    const auto log = testing_support::log_of([&] {
        // The order of these two calls fixes the order of the log lines compared below. Leaving
        // out the format name selects the default format.
        fnf = load_chart(path, "fnf");
        by_default = load_chart(path);
    });
    ASSERT_TRUE(fnf.has_value());
    ASSERT_TRUE(by_default.has_value());
    EXPECT_EQ(fnf->player_notes.at(0).time, 5);
    // Lane 4 outside a must-hit section: the fnf player's, the default format's opponent's.
    EXPECT_EQ(by_default->opponent_notes.at(0).time, 7);
    // The fnf chart takes its 100 bpm from inside "song". The default format finds no top-level
    // "bpm" and uses 120, which makes 16 steps last 2000 ms.
    EXPECT_EQ(log,
              (std::vector<std::string>{"Section 0: start=0ms, end=2400ms, bpm=100, speed=1.0",
                                        "Section 0: start=0ms, end=2000ms, bpm=120, speed=1.0"}));

    // These two names are recognised but give an empty result instead of a chart or an error. The
    // text that is not JSON shows that the format is settled before any parsing, as it would
    // otherwise raise a parsing error.
    EXPECT_FALSE(load_chart(path, "stepmania").has_value());
    EXPECT_FALSE(load_chart(path, "osu").has_value());
    EXPECT_FALSE(load_chart_from_text("not even json", "osu", "x").has_value());
    // Names must match exactly: a change of case, an empty name or a shortened one is an error,
    // not an empty result.
    for (const char* fmt : {"FNF", "", "sm"}) {
        try {
            load_chart(path, fmt);
            // Reports the failure without leaving the loop, so the remaining names are still
            // tried.
            ADD_FAILURE() << "no error for " << fmt;
        } catch (const Error& e) {
            EXPECT_EQ(std::string(e.what()), std::string("Unsupported chart format: ") + fmt);
        }
    }
    std::filesystem::remove(path);
}

TEST(LoadChartTest, UnreadablePathsNameThePath) {
    const auto missing = std::filesystem::path(testing::TempDir()) / "no_such_chart.json";
    // A directory exists but is no readable file. On some platforms a stream can open one and fail
    // only on reading, yet the loader must report "cannot open" just as for a missing file.
    const auto directory = std::filesystem::path(testing::TempDir());
    for (const auto& path : {missing, directory}) {
        try {
            load_fnf_chart(path);
            ADD_FAILURE() << "no error for " << path;
        } catch (const Error& e) {
            // The expected text goes through path_text so that it spells the path as the loader's
            // message does.
            EXPECT_THAT(e.what(), HasSubstr(path_text(path) + ": cannot open")) << path;
        }
    }
}

}  // namespace
}  // namespace pelmarino
