#include "chart_import/chart_import.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "read_back.hpp"

namespace pelmarino::chart_import {
namespace {

namespace fs = std::filesystem;

class ChartCommandTest : public ::testing::Test {
  protected:
    ChartCommandTest() {
        std::string pattern = (fs::temp_directory_path() / "pelmarino-chart-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        dir_ = pattern;
    }
    ~ChartCommandTest() override {
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return (dir_ / name).string();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    Run run(const std::vector<std::string>& args) {
        std::ostringstream out;
        std::ostringstream err;
        const int status = run_chart_command(args, out, err);
        return Run{status, out.str(), err.str()};
    }

    fs::path dir_;
};

// 150 bpm from 0 ms, beat 0 at 200 ms; a Medium and a Hard chart.
const char* const SIMFILE = R"(#TITLE:Bring In;
#MUSIC:bring-in.ogg;
#OFFSET:-0.200;
#BPMS:0.000=150.000;
#NOTEDATA:;
#STEPSTYPE:dance-single;
#DIFFICULTY:Medium;
#METER:5;
#NOTES:
1000
0000
0000
0000
;
#NOTEDATA:;
#STEPSTYPE:dance-single;
#DIFFICULTY:Hard;
#METER:8;
#NOTES:
1000
0200
0300
M001
;
)";

TEST_F(ChartCommandTest, ImportWritesAChartTheGameReadsAndReportsIt) {
    const auto input = write("bring-in.ssc", SIMFILE);
    const auto output = path("bringin.json");
    const Run result = run({"import", input, output});
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const std::string expected =
        "read: StepMania .ssc \"Bring In\", chart Hard (meter 8), the hardest dance-single chart "
        "of Medium, Hard\n"
        "notes: 3 for the player, 0 for the opponent; 1 hold\n"
        "tempo: 150 bpm, 0 changes, offset -0.2 s, 0 stops, 0 delays, 0 warps, 0 fake segments\n"
        "dropped: mine 1\n"
        "audio: not converted; put bringin.mp3, or Inst.ogg and Voices.ogg, in "
        "assets/minigame/songs/bringin/ beside bringin.json (the source plays \"bring-in.ogg\")\n"
        "wrote: " +
        output + " (1 section, 0 events)\n";
    EXPECT_EQ(result.out, expected);
    // 400 ms a beat from 200 ms: beats 0, 1 (a hold to beat 2) and 3.
    Chart chart;
    pelmarino::testing_support::log_of([&] { chart = *load_chart(output, "fnf"); });
    EXPECT_EQ(testing_support::played(chart.player_notes),
              (std::vector<testing_support::Played>{
                  {200, "left", 0, 150}, {600, "down", 400, 150}, {1400, "right", 0, 150}}));
}

TEST_F(ChartCommandTest, SplitChartIsFoundFromEitherOfItsFiles) {
    write("tune-chart.json", R"({"scrollSpeed": {"normal": 1.5},
        "notes": {"normal": [{"t": 250, "d": 1}, {"t": 500, "d": 6}]}})");
    const auto metadata = write("tune-metadata.json", R"({"songName": "Tune",
        "timeChanges": [{"t": 0, "bpm": 120}], "playData": {"difficulties": ["normal"]}})");
    for (const auto& input : {path("tune-chart.json"), metadata}) {
        const Run result = run({"import", "--difficulty", "normal", input, path("tune.json")});
        ASSERT_EQ(result.status, 0) << result.err;
        Chart chart;
        pelmarino::testing_support::log_of([&] { chart = *load_chart(path("tune.json"), "fnf"); });
        EXPECT_EQ(chart.player_notes.size(), 1u);
        EXPECT_EQ(chart.opponent_notes.size(), 1u);
    }
}

TEST_F(ChartCommandTest, UsageErrorsExitWithTwoAndInputErrorsWithOne) {
    const std::string usage = std::string(CHART_USAGE) + "\n";
    const std::vector<std::vector<std::string>> usage_errors{
        {},
        {"import", "a.sm"},
        {"import", "a.sm", "b.json", "c.json"},
        {"export", "a.sm", "b.json"},
        {"import", "a.sm", "b.json", "--difficulty"},
        {"import", "a.sm", "b.json", "--speed", "2"},
        {"import", "a.sm", "b.json", "--difficulty", "Hard", "--difficulty", "Easy"},
    };
    for (const auto& args : usage_errors) {
        const Run result = run(args);
        EXPECT_EQ(result.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(result.err, usage);
        EXPECT_EQ(result.out, "");
    }

    write("song.json", R"({"song": {"notes": []}})");
    write("song.sm", "#BPMS:0=120;\n#NOTES:dance-single::Hard:1::\n1000\n;");
    write("lone-chart.json", R"({"notes": {}})");
    const struct {
        std::vector<std::string> args;
        std::string error;
    } input_errors[] = {
        {{"import", path("missing.sm"), path("out.json")},
         path("missing.sm") + ": cannot open: No such file or directory"},
        {{"import", dir_.string(), path("out.json")},
         dir_.string() + ": unknown chart format (.sm, .ssc, .osu or .json are read)"},
        {{"import", path("song.json"), path("out.json"), "--difficulty=Hard"},
         path("song.json") +
             ": a classic fnf chart holds one difficulty; --difficulty does not apply"},
        {{"import", path("lone-chart.json"), path("out.json")},
         path("lone-metadata.json") + ": cannot open: No such file or directory"},
        {{"import", path("song.sm"), path("no/such/dir/out.json")},
         path("no/such/dir/out.json") + ": cannot write: No such file or directory"},
    };
    for (const auto& c : input_errors) {
        const Run result = run(c.args);
        EXPECT_EQ(result.status, 1) << c.error;
        EXPECT_EQ(result.err, c.error + "\n");
    }
}

}  // namespace
}  // namespace pelmarino::chart_import
