// Every kind of bad content ends the game the same way: one line on standard
// error naming the file and the cause, and exit status 1.
#include "run_process.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <ostream>
#include <string>

namespace pelmarino::testing {
namespace {

// Starts the game, then presses Return every other frame: through the story
// pages (the prompts committed empty) to the first game page, which launches
// its stage at frame 49; the stage runs a second, and the game is quit.
std::string walk_script() {
    std::string script = "frame 1 key Return\n";
    for (int frame = 3; frame <= 49; frame += 2) {
        script += "frame " + std::to_string(frame) + " key Return\n";
    }
    return script + "frame 110 quit\nframe 112 quit\n";
}

constexpr const char* kChart = "assets/minigame/songs/lanternhop/lanternhop.json";
constexpr const char* kAtlas = "assets/minigame/notes/NOTE_assets.xml";

using Json = nlohmann::ordered_json;

// Rewrites the first game page's chart.
void edit_chart(const ContentCopy& c, const std::function<void(Json&)>& edit) {
    Json chart = Json::parse(c.read(kChart));
    edit(chart);
    c.write(kChart, chart.dump());
}

// The first note entry of the chart.
Json& first_note(Json& chart) {
    for (Json& section : chart["song"]["notes"]) {
        if (!section["sectionNotes"].empty()) {
            return section["sectionNotes"][0];
        }
    }
    throw std::runtime_error("the demo chart has no notes");
}

// Arrays nested `depth` deep around a zero.
std::string nested(std::size_t depth) {
    return std::string(depth, '[') + "0" + std::string(depth, ']');
}

// Rewrites the first game page's chart with `value` (JSON text) in place of
// the text "PLACE" that `edit` puts where it belongs.
void place_in_chart(const ContentCopy& c, const std::function<void(Json&)>& edit,
                    const std::string& value) {
    Json chart = Json::parse(c.read(kChart));
    edit(chart);
    std::string text = chart.dump();
    const auto at = text.find("\"PLACE\"");
    text.replace(at, 7, value);
    c.write(kChart, text);
}

struct BadInput {
    const char* name;
    std::function<void(const ContentCopy&)> fault;
    const char* file;   // the file the message must name
    const char* cause;  // and words of its cause
};

// Shown by name where a test lists or reports its parameter.
void PrintTo(const BadInput& c, std::ostream* out) {
    *out << c.name;
}

std::string replace_first(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
}

std::string sub_texture_removed(std::string xml, const std::string& name) {
    const auto at = xml.find("name=\"" + name + "\"");
    const auto start = xml.rfind('<', at);
    const auto end = xml.find('>', at);
    return xml.erase(start, end - start + 1);
}

class BadInputTest : public ::testing::TestWithParam<BadInput> {};

TEST_P(BadInputTest, EndsWithOneLineNamingTheFileAndStatusOne) {
    const BadInput& c = GetParam();
    ContentCopy content(PELMARINO_DEMO_DIR);
    content.write("walk.txt", walk_script());
    c.fault(content);
    const ProcessResult run =
        run_process({PELMARINO_SCENARIO_BINARY, content.path() + "/walk.txt"}, content.path());
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 1) << run.err;
    // SDL may add its own notes on standard error; the game's line is the last.
    std::string err = run.err;
    while (!err.empty() && err.back() == '\n') {
        err.pop_back();
    }
    const std::string line =
        err.substr(err.rfind('\n') == std::string::npos ? 0 : err.rfind('\n') + 1);
    EXPECT_EQ(line.rfind("error: ", 0), 0U) << run.err;
    EXPECT_NE(line.find(c.file), std::string::npos) << line;
    EXPECT_NE(line.find(c.cause), std::string::npos) << line;
    // Nothing of the game's own goes to standard error before that line.
    EXPECT_EQ(run.err.find("error: "), run.err.rfind("error: ")) << run.err;
}

const BadInput kStoryFaults[] = {
    {"StoryNotUtf8",
     [](const ContentCopy& c) { c.write("story.json", "[{\"speaker\": \"\xC3\x28\"}]"); },
     "story.json", "not UTF-8"},
    {"StoryNotJson", [](const ContentCopy& c) { c.write("story.json", "[{\"speaker\": }"); },
     "story.json", "not valid JSON"},
    {"StoryTopLevelNotArray",
     [](const ContentCopy& c) { c.write("story.json", R"({"speaker": "A"})"); }, "story.json",
     "top level must be an array"},
    {"PageNotObject",
     [](const ContentCopy& c) { c.write("story.json", R"([{"speaker": "A"}, "oops"])"); },
     "story.json: page 1", "must be an object"},
    {"DialoguePageWithoutSpeaker",
     [](const ContentCopy& c) {
         c.write("story.json", replace_first(c.read("story.json"), "\"speaker\"", "\"spoken\""));
     },
     "story.json: page 0", "needs a \"speaker\""},
    {"MissingBackground",
     [](const ContentCopy& c) { c.remove("assets/backgrounds/harbour_morning.png"); },
     "harbour_morning.png", "file not found"},
    {"MissingFont", [](const ContentCopy& c) { c.remove("assets/fonts/VarelaRound-Regular.ttf"); },
     "VarelaRound-Regular.ttf", "file not found"},
    {"SpeakerNestedDeep",
     [](const ContentCopy& c) {
         c.write("story.json", replace_first(c.read("story.json"), "\"speaker\": ",
                                             "\"speaker\": " + nested(100000) + ", \"s\": "));
     },
     "story.json: line", "nested 257 deep"},
    {"TruncatedPng",
     [](const ContentCopy& c) {
         const std::string png = c.read("assets/icons/text_box.png");
         c.write("assets/icons/text_box.png", png.substr(0, png.size() / 3));
     },
     "assets/icons/text_box.png", "cannot load image"},
};

const BadInput kStageFaults[] = {
    {"ChartWithoutSong", [](const ContentCopy& c) { c.write(kChart, R"({"notes": []})"); },
     "lanternhop.json", "\"song\""},
    {"ChartWithoutNotes",
     [](const ContentCopy& c) { c.write(kChart, R"({"song": {"bpm": 120, "speed": 1}})"); },
     "lanternhop.json", "\"notes\""},
    {"NoteEntryOfTwoElements",
     [](const ContentCopy& c) {
         edit_chart(c, [](Json& chart) { first_note(chart) = Json::array({4000, 1}); });
     },
     "lanternhop.json: section", "note 0"},
    {"LaneNine",
     [](const ContentCopy& c) { edit_chart(c, [](Json& chart) { first_note(chart)[1] = 9; }); },
     "lanternhop.json: section", "lane 9"},
    {"TimeNotANumber",
     [](const ContentCopy& c) {
         edit_chart(c, [](Json& chart) { first_note(chart)[0] = "soon"; });
     },
     "lanternhop.json: section", "time"},
    {"ZeroTempo",
     [](const ContentCopy& c) { edit_chart(c, [](Json& chart) { chart["song"]["bpm"] = 0; }); },
     "lanternhop.json", "bpm 0 is not a positive number"},
    {"EventEntryOfThreeElements",
     [](const ContentCopy& c) {
         edit_chart(c, [](Json& chart) {
             chart["song"]["events"] =
                 Json::parse(R"([[100, [["Change Scroll Speed", "2", ""]], 5]])");
         });
     },
     "lanternhop.json", "event"},
    {"ScrollSpeedFast",
     [](const ContentCopy& c) {
         edit_chart(c, [](Json& chart) {
             chart["song"]["events"] =
                 Json::parse(R"([[100, [["Change Scroll Speed", "fast", ""]]]])");
         });
     },
     "lanternhop.json: event at 100", "fast"},
    {"NoteTimeNestedDeep",
     [](const ContentCopy& c) {
         place_in_chart(
             c, [](Json& chart) { first_note(chart)[0] = "PLACE"; }, nested(100000));
     },
     "lanternhop.json: line", "nested 257 deep"},
    {"EventParameterNestedDeep",
     [](const ContentCopy& c) {
         place_in_chart(
             c,
             [](Json& chart) {
                 chart["song"]["events"] = Json::parse(R"([[0, [["Odd", "PLACE", ""]]]])");
             },
             nested(10000));
     },
     "lanternhop.json: line", "nested 257 deep"},
    {"AtlasMalformedXml",
     [](const ContentCopy& c) { c.write(kAtlas, "<TextureAtlas><SubTexture name=\"x\""); },
     "NOTE_assets.xml", "XML"},
    {"AtlasRectangleOutsideTheImage",
     [](const ContentCopy& c) {
         std::string xml = c.read(kAtlas);
         const auto at = xml.find(" x=\"");
         xml.replace(at, 4, " x=\"99999");
         c.write(kAtlas, xml);
     },
     "NOTE_assets", "does not lie inside the atlas image"},
    {"AtlasMissingNoteFrame",
     [](const ContentCopy& c) {
         c.write(kAtlas, sub_texture_removed(c.read(kAtlas), "purple instance 10000"));
     },
     "NOTE_assets", "purple instance 10000"},
    {"SongFolderWithoutAudio",
     [](const ContentCopy& c) { c.remove("assets/minigame/songs/lanternhop/Inst.ogg"); },
     "assets/minigame/songs/lanternhop", "no song audio"},
};

INSTANTIATE_TEST_SUITE_P(Story, BadInputTest, ::testing::ValuesIn(kStoryFaults),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Stage, BadInputTest, ::testing::ValuesIn(kStageFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// Faults the game is built to ride out: it goes on and ends normally.
struct GuardedFault {
    const char* name;
    std::function<void(const ContentCopy&)> fault;
    const char* log_line;  // written to standard output, or empty
};

// Shown by name where a test lists or reports its parameter.
void PrintTo(const GuardedFault& c, std::ostream* out) {
    *out << c.name;
}

class GuardedFaultTest : public ::testing::TestWithParam<GuardedFault> {};

TEST_P(GuardedFaultTest, TheGameGoesOnAndEndsNormally) {
    const GuardedFault& c = GetParam();
    ContentCopy content(PELMARINO_DEMO_DIR);
    content.write("walk.txt", walk_script());
    c.fault(content);
    const ProcessResult run =
        run_process({PELMARINO_SCENARIO_BINARY, content.path() + "/walk.txt"}, content.path());
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find(c.log_line), std::string::npos) << run.out;
}

const GuardedFault kGuardedFaults[] = {
    {"MissingCharacterImage",
     [](const ContentCopy& c) { c.remove("assets/characters/bodo/face_jolly.png"); },
     "[!] Failed to load assets/characters/bodo/face_jolly.png"},
    {"UnknownColour",
     [](const ContentCopy& c) {
         std::string story = c.read("story.json");
         const auto at = story.find("[color=orange]");
         story.replace(at, 14, "[color=notacolour]");
         c.write("story.json", story);
     },
     "Section 0: start=0ms"},  // nothing is logged: the page shows in the default colour
    {"UnknownEventNestedToTheLimit",
     [](const ContentCopy& c) {
         // The chart's object, "song", "events", the entry, its list and the
         // event itself hold the rest of the nesting the reader admits.
         place_in_chart(
             c,
             [](Json& chart) {
                 chart["song"]["events"] = Json::parse(R"([[0, [["Odd", "PLACE", ""]]]])");
             },
             nested(250));
     },
     "[EVENT] Unknown event: ['Odd', [[[["},
    {"VideoThatIsNotAVideo",
     [](const ContentCopy& c) {
         c.write("assets/video/default.mp4", "this is not a video");
         edit_chart(c, [](Json& chart) {
             chart["song"]["events"] = Json::parse(R"([[100, [["vid", "", ""]]]])");
         });
     },
     "[EVENT] Play video: assets/video/default.mp4"},
};

INSTANTIATE_TEST_SUITE_P(Guarded, GuardedFaultTest, ::testing::ValuesIn(kGuardedFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelmarino::testing
