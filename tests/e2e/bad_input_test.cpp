// Every kind of bad content ends the game the same way: one line on standard
// error naming the file and the cause, and exit status 1.
#include "run_process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

namespace pelmarino::testing {
namespace {

// Starts the game, then presses Return every other frame long enough to pass
// every story page before the first game page, then quits.
std::string walk_script() {
    std::string script = "frame 1 key Return\n";
    for (int frame = 3; frame < 120; frame += 2) {
        script += "frame " + std::to_string(frame) + " key Return\n";
    }
    return script + "frame 130 quit\n";
}

struct BadInput {
    const char* name;
    std::function<void(const ContentCopy&)> fault;
    const char* file;   // the file the message must name
    const char* cause;  // and words of its cause
};

std::string replace_first(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    if (at != std::string::npos) {
        text.replace(at, from.size(), to);
    }
    return text;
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
    {"TruncatedPng",
     [](const ContentCopy& c) {
         const std::string png = c.read("assets/icons/text_box.png");
         c.write("assets/icons/text_box.png", png.substr(0, png.size() / 3));
     },
     "assets/icons/text_box.png", "cannot load image"},
};

INSTANTIATE_TEST_SUITE_P(Story, BadInputTest, ::testing::ValuesIn(kStoryFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelmarino::testing
