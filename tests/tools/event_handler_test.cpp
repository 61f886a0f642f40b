/*
 * Drives a scheduler of chart events through JSON lists of [timestamp, [events]] entries and a
 * series of song times. An event shows itself as a log line, caught by log_of, and a known one
 * also as a call on the stage, which RecordingStage turns into text so both can be compared as
 * strings. Building the handler checks the timestamps and sorts the entries, update fires those
 * that have come due and moves event_index past them, and reset moves the index back to 0. The
 * contents of an entry are checked only when update reaches it, so bad input fails at one of two
 * moments.
 */
#include "tools/event_handler.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "captured_log.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "core/numeric.hpp"

namespace pelmarino {
namespace {

using testing::HasSubstr;

// Malformed text throws the JSON library's own exception, not Error, so a typo in a case of the
// malformed-event test is not caught there and cannot pass for an event failure.
ordered_json json(const char* text) {
    return ordered_json::parse(text);
}

// Writes down every call the events make on the stage, in order.
class RecordingStage : public StageActions {
  public:
    void set_scroll_speed(double speed, std::optional<std::int64_t> lane) override {
        // An absent lane is written as None, which keeps it apart from lane 0.
        calls.push_back("speed " + format_real(speed) + " lane " +
                        (lane ? std::to_string(*lane) : std::string("None")));
    }
    void play_video(const std::string& path) override { calls.push_back("video " + path); }

    // Grows until a test clears it; rewinding the handler does not empty it.
    std::vector<std::string> calls;
};

// Runs one update and returns its log lines.
std::vector<std::string> update_at(EventHandler& handler, std::int64_t song_time) {
    // An Error thrown by update has to come out through log_of, because the malformed-event test
    // catches it outside this call.
    return testing_support::log_of([&] { handler.update(song_time); });
}

// The empty side means no lane, so the recorded call ends in "lane None" and the speed alone tells
// one event from another.
ordered_json speed_event(double speed) {
    return ordered_json::array({"Change Scroll Speed", speed, ""});
}

TEST(EventHandlerTest, EntriesFireOnceInTimestampOrderChartOrderOnTies) {
    // Chart order:  A@500  B@0  C@500  D@250.5  E@1000
    // Frames:       t=16 -> B;  t=250 -> nothing;  t=600 -> D, A, C;  t=700 -> nothing;
    //               t=5000 -> E
    RecordingStage stage;
    // Speeds 1.0 to 5.0 stand for A to E, so the recorded calls reveal the firing order.
    const auto events = ordered_json::array({
        ordered_json::array({500, ordered_json::array({speed_event(1.0)})}),
        ordered_json::array({0, ordered_json::array({speed_event(2.0)})}),
        ordered_json::array({500, ordered_json::array({speed_event(3.0)})}),
        ordered_json::array({250.5, ordered_json::array({speed_event(4.0)})}),
        ordered_json::array({1000, ordered_json::array({speed_event(5.0)})}),
    });
    const auto chart_copy = events;
    EventHandler handler(events, &stage);
    EXPECT_EQ(events, chart_copy) << "the caller's list is left as it was";
    // Sorting is done by the constructor: B at 0 is already in front before any update, though A
    // comes first in the chart.
    EXPECT_EQ(handler.events().front()[0], 0);
    EXPECT_EQ(handler.event_index(), 0u);

    struct Step {
        std::int64_t song_time;
        std::vector<std::string> calls;
        // Counts the entries fired so far, which is also the position of the next one due.
        std::size_t index;
    };
    // D's 250.5 is not cut to 250, so the frame at 250 leaves it waiting. At 600 it fires first
    // (4.0), then A (1.0) and C (3.0), which tie at 500 and keep their chart order; three more
    // entries take the index from 1 to 4.
    const Step steps[] = {
        {16, {"speed 2.0 lane None"}, 1},
        {250, {}, 1},
        {600, {"speed 4.0 lane None", "speed 1.0 lane None", "speed 3.0 lane None"}, 4},
        {700, {}, 4},
        {5000, {"speed 5.0 lane None"}, 5},
        {9000, {}, 5},
    };
    for (const auto& step : steps) {
        // Leftover calls would hide whether a frame fired nothing, which is what the steps with an
        // empty list check.
        stage.calls.clear();
        update_at(handler, step.song_time);
        EXPECT_EQ(stage.calls, step.calls) << "at " << step.song_time;
        EXPECT_EQ(handler.event_index(), step.index) << "at " << step.song_time;
    }
}

TEST(EventHandlerTest, ResetFiresEveryDueEntryAgain) {
    // Entries at 0, 100, 200.  t=300 fires all three;  reset;  t=150 fires 0 and 100 again.
    RecordingStage stage;
    EventHandler handler(json(R"([[0, [["vid", "a.mp4", ""]]], [100, [["vid", "b.mp4", ""]]],
                                  [200, [["vid", "c.mp4", ""]]]])"),
                         &stage);
    update_at(handler, 300);
    EXPECT_EQ(stage.calls, (std::vector<std::string>{"video a.mp4", "video b.mp4", "video c.mp4"}));
    handler.reset();
    EXPECT_EQ(handler.event_index(), 0u);
    // The recorder still holds the three calls of the first pass, and only the replay is to be
    // compared.
    stage.calls.clear();
    update_at(handler, 150);
    EXPECT_EQ(stage.calls, (std::vector<std::string>{"video a.mp4", "video b.mp4"}));
}

TEST(EventHandlerTest, ScrollSpeedParametersAreConvertedAndLogged) {
    struct Case {
        const char* event;
        const char* log;
        const char* call;
    };
    // A speed may be a number or numeric text, with spaces around it or an exponent: " -1e1 "
    // gives -10.0. A side of "", null, false or the number 0 means no lane, while the text "0" is
    // lane 0. A fractional number as side is cut toward zero, so 1.9 gives 1 and -1.9 gives -1.
    const Case cases[] = {
        {R"(["Change Scroll Speed", "1.5", ""])", "[EVENT] Change Scroll Speed to 1.5 (lane None)",
         "speed 1.5 lane None"},
        {R"(["Change Scroll Speed", "2", "1"])", "[EVENT] Change Scroll Speed to 2.0 (lane 1)",
         "speed 2.0 lane 1"},
        {R"(["Change Scroll Speed", 2, "0"])", "[EVENT] Change Scroll Speed to 2.0 (lane 0)",
         "speed 2.0 lane 0"},
        {R"(["Change Scroll Speed", 2, 0])", "[EVENT] Change Scroll Speed to 2.0 (lane None)",
         "speed 2.0 lane None"},
        {R"(["Change Scroll Speed", 0.75, null])",
         "[EVENT] Change Scroll Speed to 0.75 (lane None)", "speed 0.75 lane None"},
        {R"(["Change Scroll Speed", " -1e1 ", false])",
         "[EVENT] Change Scroll Speed to -10.0 (lane None)", "speed -10.0 lane None"},
        {R"(["Change Scroll Speed", ".5", " +3 "])", "[EVENT] Change Scroll Speed to 0.5 (lane 3)",
         "speed 0.5 lane 3"},
        {R"(["Change Scroll Speed", "1", 1.9])", "[EVENT] Change Scroll Speed to 1.0 (lane 1)",
         "speed 1.0 lane 1"},
        {R"(["Change Scroll Speed", "1", -1.9])", "[EVENT] Change Scroll Speed to 1.0 (lane -1)",
         "speed 1.0 lane -1"},
    };
    for (const auto& c : cases) {
        RecordingStage stage;
        // Entry and update are both at 0, so this also relies on an entry being due at exactly its
        // own timestamp.
        EventHandler handler(
            ordered_json::array({ordered_json::array({0, ordered_json::array({json(c.event)})})}),
            &stage);
        EXPECT_EQ(update_at(handler, 0), std::vector<std::string>{c.log}) << c.event;
        EXPECT_EQ(stage.calls, std::vector<std::string>{c.call}) << c.event;
    }
}

TEST(EventHandlerTest, VideoAndUnknownEvents) {
    struct Case {
        const char* event;
        const char* log;
        std::vector<std::string> calls;
    };
    // An empty or null path falls back to the default video, and the third element of "vid" may be
    // absent or of another type. Names match by exact case. Unknown events are printed like Python
    // literals: single quotes by default, double quotes when the text holds only an apostrophe,
    // and an escaped apostrophe when it holds both kinds. 1.0 keeps its fraction while 2 stays
    // whole.
    const Case cases[] = {
        {R"(["vid", "", ""])",
         "[EVENT] Play video: assets/video/default.mp4",
         {"video assets/video/default.mp4"}},
        {R"(["vid", null])",
         "[EVENT] Play video: assets/video/default.mp4",
         {"video assets/video/default.mp4"}},
        {R"(["vid", "assets/video/intro.mp4", 3])",
         "[EVENT] Play video: assets/video/intro.mp4",
         {"video assets/video/intro.mp4"}},
        {R"(["Hey!", "BF", 0.6])", "[EVENT] Unknown event: ['Hey!', 'BF', 0.6]", {}},
        {R"(["change scroll speed", "1", ""])",
         "[EVENT] Unknown event: ['change scroll speed', '1', '']",
         {}},
        {R"(["Camera", "it's", 2, true, false, null, [1.0, "a\"b"], {"k": "v"}])",
         R"([EVENT] Unknown event: ['Camera', "it's", 2, True, False, None, [1.0, 'a"b'], {'k': 'v'}])",
         {}},
        {R"([7, "both ' and \"", "tab\there\\", "\u0001"])",
         R"([EVENT] Unknown event: [7, 'both \' and "', 'tab\there\\', '\x01'])",
         {}},
    };
    for (const auto& c : cases) {
        RecordingStage stage;
        EventHandler handler(
            ordered_json::array({ordered_json::array({10, ordered_json::array({json(c.event)})})}),
            &stage);
        EXPECT_EQ(update_at(handler, 10), std::vector<std::string>{c.log}) << c.event;
        EXPECT_EQ(stage.calls, c.calls) << c.event;
    }
}

TEST(EventHandlerTest, UnknownEventsPrintWhateverNestingTheReaderAdmits) {
    const std::size_t depth = kJsonNestingLimit - 4;  // the chart, the list, the entry, the event
    // With the four outer brackets the text nests exactly kJsonNestingLimit deep, the deepest
    // input the printer can be handed by parse_json.
    const std::string inner = std::string(depth, '[') + "1" + std::string(depth, ']');
    const ordered_json events = parse_json("[[10, [[\"Odd\", " + inner + "]]]]", "chart.json");
    EventHandler handler(events, nullptr);
    EXPECT_EQ(update_at(handler, 10),
              std::vector<std::string>{"[EVENT] Unknown event: ['Odd', " + inner + "]"});
}

TEST(EventHandlerTest, WithoutStageOrEventListEventsOnlyLog) {
    EventHandler no_stage(json(R"([[0, [["Change Scroll Speed", "3", ""], ["vid", "", ""]]]])"));
    EXPECT_EQ(update_at(no_stage, 0),
              (std::vector<std::string>{"[EVENT] Change Scroll Speed to 3.0 (lane None)",
                                        "[EVENT] Play video: assets/video/default.mp4"}));
    // A missing list and a JSON null both count as an empty chart, not as a malformed one.
    for (const auto& events : {std::optional<ordered_json>{}, std::optional(ordered_json())}) {
        EventHandler empty(events);
        EXPECT_TRUE(empty.events().empty());
        EXPECT_TRUE(update_at(empty, 100000).empty());
    }
}

TEST(EventHandlerTest, MalformedEventsFailNamingTheChartAndTheEvent) {
    struct Case {
        const char* events;
        // True for faults in the list itself or in a timestamp, which the constructor reports; the
        // others wait for update.
        bool fails_when_built;
        // Matched as a fragment, so some rows leave out the chart and time prefix that others
        // spell out.
        const char* message;
    };
    // Entry numbers count from 0, so "entry 1" is the second. Before the sort is done an entry is
    // named by its number, afterwards by its timestamp, printed as given (-0.5). An empty speed is
    // refused, unlike an empty video path. A side given as text must be whole and fit its integer
    // type: "1.5" fails though the number 1.9 is accepted, and so does a value of twenty nines.
    const Case cases[] = {
        {R"({"a": 1})", true, "chart.json: \"events\" is not a list"},
        {R"([[0, []], ["5", []]])", true,
         "chart.json: event entry 1: does not start with a timestamp: ['5', []]"},
        {R"([[0, []], []])", true, "chart.json: event entry 1: does not start with a timestamp"},
        {R"([[0, [], 1]])", false, "chart.json: event at 0 ms: the entry has 3 elements, not 2"},
        {R"([[-0.5]])", false, "chart.json: event at -0.5 ms: the entry has 1 element, not 2"},
        {R"([[0, "vid"]])", false, "chart.json: event at 0 ms: the entry's events are not a list"},
        {R"([[0, [[]]]])", false, "chart.json: event at 0 ms: a chart event is not a non-empty"},
        {R"([[0, [["Change Scroll Speed", "1.5"]]]])", false,
         "chart.json: event at 0 ms: \"Change Scroll Speed\" needs a speed and a side"},
        {R"([[0, [["Change Scroll Speed", "fast", ""]]]])", false,
         "chart.json: event at 0 ms: scroll speed 'fast' is not a number"},
        {R"([[0, [["Change Scroll Speed", "", ""]]]])", false, "scroll speed '' is not a number"},
        {R"([[0, [["Change Scroll Speed", "inf", ""]]]])", false, "scroll speed 'inf' is not"},
        {R"([[0, [["Change Scroll Speed", "0x10", ""]]]])", false, "scroll speed '0x10' is not"},
        {R"([[0, [["Change Scroll Speed", null, ""]]]])", false, "scroll speed None is not"},
        {R"([[0, [["Change Scroll Speed", "1", "1.5"]]]])", false,
         "chart.json: event at 0 ms: side '1.5' is not a whole number"},
        {R"([[0, [["Change Scroll Speed", "1", "one"]]]])", false, "side 'one' is not a whole"},
        {R"([[0, [["Change Scroll Speed", "1", "99999999999999999999"]]]])", false,
         "side '99999999999999999999' is not a whole number"},
        {R"([[0, [["Change Scroll Speed", "1", []]]]])", false, "side [] is not a whole number"},
        {R"([[0, [["Change Scroll Speed", true, ""]]]])", false, "scroll speed True is not"},
        {R"([[0, [["Change Scroll Speed", "1", true]]]])", false, "side True is not a whole"},
        {R"([[0, [["vid"]]]])", false, "chart.json: event at 0 ms: \"vid\" needs a video path"},
        {R"([[0, [["vid", 5, ""]]]])", false, "video path 5 is not a text"},
    };
    for (const auto& c : cases) {
        // Holds none of the expected fragments, so a case that throws nothing fails the match
        // below.
        std::string message = "no error";
        bool built = false;
        try {
            EventHandler handler(json(c.events), nullptr, "chart.json");
            // Reached only when the constructor returned, which tells the two moments of failure
            // apart.
            built = true;
            update_at(handler, 0);
        } catch (const Error& e) {
            message = e.what();
        }
        EXPECT_EQ(built, !c.fails_when_built) << c.events;
        EXPECT_THAT(message, HasSubstr(c.message)) << c.events;
    }
}

TEST(EventParameterTest, EmptyMeansEmptyTextNullFalseOrZero) {
    // Numbers are compared with zero, so -0.0 counts as empty too.
    for (const char* value : {R"("")", "null", "false", "0", "0.0", "-0.0"}) {
        EXPECT_TRUE(is_empty_parameter(json(value))) << value;
    }
    // Text is empty only at length zero, so "0" and a single space are real values. Empty lists
    // and objects are not empty parameters either, which is why a side of [] is refused instead of
    // meaning no lane.
    for (const char* value : {R"("0")", R"(" ")", "true", "1", "0.1", "[]", "{}"}) {
        EXPECT_FALSE(is_empty_parameter(json(value))) << value;
    }
}

}  // namespace
}  // namespace pelmarino
