// The programs' command lines, run as separate processes from a folder that
// holds no content: what each command line prints, where, and its exit status.
#include "content_dir.hpp"
#include "core/utf8_path.hpp"
#include "platform/platform.hpp"
#include "run_process.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace pelmarino::testing {
namespace {

namespace fs = std::filesystem;

// Matched by its text in any argument of a row. The table is built before any test runs, so it
// can't hold the path of a folder that a test makes for itself.
constexpr const char* CONTENT = "@content";  // replaced by a small content folder

// One row of the table below: a command line, how to run it and what must come back. argv[0] is
// the program to start. The name also becomes part of a folder name, so it must suit a path.
struct CommandLine {
    const char* name;
    std::vector<std::string> argv;
    bool quit;  // runs until a quit request instead of ending by itself
    int status;
    // Empty: standard output is not checked, as any text starts with an empty string.
    std::string out;           // the start of standard output
    std::string err_contains;  // empty: nothing on standard error
};

// Shown by name where a test lists or reports its parameter.
void PrintTo(const CommandLine& c, std::ostream* out) {
    *out << c.name;
}

class ProgramArgumentsTest : public ::testing::TestWithParam<CommandLine> {};

TEST_P(ProgramArgumentsTest, StatusAndOutput) {
    const CommandLine& c = GetParam();
#ifdef _WIN32
    // Skipping before the folder is made leaves nothing to clean up.
    if (c.quit) {
        GTEST_SKIP() << "Windows has no quit request to send a program from outside";
    }
#endif
    // The process id and the row's name keep tests that run at the same time out of each other's
    // folders.
    const fs::path empty = fs::temp_directory_path() /
                           ("pelmarino-no-content-" + std::to_string(::getpid()) + "-" + c.name);
    fs::create_directories(empty);
    // A copy, since the parameter is const and the placeholder is overwritten in place.
    std::vector<std::string> argv = c.argv;
    // Declared outside the loop so that the content folder outlives the run below. It stays unset
    // for rows without the placeholder.
    std::optional<ContentDir> content;
    for (std::string& argument : argv) {
        if (argument == CONTENT) {
            // Ends with this block, before the program under test starts.
            Platform platform;  // for writing the fixture images
            content.emplace();
            content->write_shell_assets();
            argument = path_text(content->path());
        }
    }
    // A row that waits for a quit request would not end by itself under run_process.
    const ProcessResult run =
        c.quit ? run_until_quit(argv, path_text(empty)) : run_process(argv, path_text(empty));
    fs::remove_all(empty);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, c.status) << run.err;
    // Output shorter than expected gives a shorter substring and a failed comparison, not an
    // exception.
    EXPECT_EQ(run.out.substr(0, c.out.size()), c.out) << run.out;
    if (c.err_contains.empty()) {
        EXPECT_EQ(run.err, "");
    } else {
        EXPECT_NE(run.err.find(c.err_contains), std::string::npos) << run.err;
        // A failure with status 1 must be exactly one line, newline included: for "abc\n" the
        // first newline is at 3 and the size is 4. Empty text would pass here, as npos equals
        // size_t 0 - 1, but the search above has already failed by then. Usage errors, status 2,
        // may take more lines.
        if (c.status == 1) {
            EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
        }
    }
}

// Must stay above the table: objects of one source file are initialized in order, and the rows
// build their texts from this one.
const std::string VERSION = PELMARINO_VERSION;

// Status 0 is for help, version and a run ended by a quit request, 1 for content or an option's
// value that can't be used, 2 for a malformed command line. So "--rate 3" gives 1 and the unknown
// "-f" gives 2.
const CommandLine kCommandLines[] = {
    {"GameHelp",
     {PELMARINO_BINARY, "--help"},
     false,
     0,
     "usage: pelmarino [--help] [--version] [CONTENT_DIR]\n\n",
     ""},
    {"GameVersion", {PELMARINO_BINARY, "--version"}, false, 0, "pelmarino " + VERSION + "\n", ""},
    {"GameUnknownOption",
     {PELMARINO_BINARY, "--windowed"},
     false,
     2,
     "",
     "usage: pelmarino [--help] [--version] [CONTENT_DIR]"},
    {"GameNamedFolder", {PELMARINO_BINARY, CONTENT}, true, 0, "", ""},
    {"GameNamedFolderMissing",
     {PELMARINO_BINARY, "no-such-folder"},
     false,
     1,
     "",
     "no-such-folder"},
    // The build tree has no installed demo beside its programs.
    {"GameWithoutContent", {PELMARINO_BINARY}, false, 1, "", "pelmarino CONTENT_DIR"},
    {"StageTestHelp",
     {PELMARINO_STAGE_TEST_BINARY, "--help"},
     false,
     0,
     "usage: pelmarino-stage-test [--help] [--version] [CONTENT_DIR] [--song NAME] [--from TIME | "
     "--loop A-B] [--rate R]\n\n",
     ""},
    // Practice options are read before anything opens: one line naming the
    // option and the cause.
    {"StageTestBadRate",
     {PELMARINO_STAGE_TEST_BINARY, CONTENT, "--rate", "3"},
     false,
     1,
     "",
     "--rate 3: the rate must be from 0.5 to 2.0"},
    {"StageTestFromAndLoop",
     {PELMARINO_STAGE_TEST_BINARY, CONTENT, "--from", "10", "--loop", "1-2"},
     false,
     1,
     "",
     "--from 10 and --loop 1-2: a loop starts where it says; give one of them"},
    {"StageTestVersion",
     {PELMARINO_STAGE_TEST_BINARY, "--version"},
     false,
     0,
     "pelmarino-stage-test " + VERSION + "\n",
     ""},
    {"StageTestUnknownOption",
     {PELMARINO_STAGE_TEST_BINARY, "-f"},
     false,
     2,
     "",
     "usage: pelmarino-stage-test"},
    {"StageTestUnknownSong",
     {PELMARINO_STAGE_TEST_BINARY, CONTENT, "--song", "nope"},
     false,
     1,
     "",
     "no song \"nope\"; the songs there: none"},
    {"StageTestWithoutContent",
     {PELMARINO_STAGE_TEST_BINARY},
     false,
     1,
     "",
     "pelmarino-stage-test CONTENT_DIR"},
    {"ScenarioHelp",
     {PELMARINO_SCENARIO_BINARY, "--help"},
     false,
     0,
     "usage: pelmarino-scenario [--help] [--version] [--stage [--song NAME] [--from TIME | --loop "
     "A-B] [--rate R]] SCRIPT [CONTENT_DIR]\n\n",
     ""},
    {"ScenarioPracticeNeedsStage",
     {PELMARINO_SCENARIO_BINARY, "--rate", "1.5", "play.txt"},
     false,
     2,
     "",
     "pelmarino-scenario: option '--rate' needs --stage"},
    {"ScenarioBadLoop",
     {PELMARINO_SCENARIO_BINARY, "--stage", "--loop", "45-30", "play.txt"},
     false,
     1,
     "",
     "--loop 45-30: the passage must end after it starts"},
    {"ScenarioVersion",
     {PELMARINO_SCENARIO_BINARY, "--version"},
     false,
     0,
     "pelmarino-scenario " + VERSION + "\n",
     ""},
    {"CheckHelp",
     {PELMARINO_CHECK_BINARY, "--help"},
     false,
     0,
     "usage: pelmarino-check [--help] [--version] [--json] [CONTENT_DIR]\n\n",
     ""},
    {"CheckVersion",
     {PELMARINO_CHECK_BINARY, "--version"},
     false,
     0,
     "pelmarino-check " + VERSION + "\n",
     ""},
    {"ChartHelp",
     {PELMARINO_CHART_BINARY, "--help"},
     false,
     0,
     "usage: pelmarino-chart [--help] [--version] import INPUT (OUTPUT.json | --into CONTENT_DIR "
     "[--song NAME] [--force]) [--difficulty NAME]\n\n",
     ""},
    {"ChartVersion",
     {PELMARINO_CHART_BINARY, "--version"},
     false,
     0,
     "pelmarino-chart " + VERSION + "\n",
     ""},
    {"ChartHelpAfterTheCommand",
     {PELMARINO_CHART_BINARY, "import", "--help"},
     false,
     2,
     "",
     "usage: pelmarino-chart import"},
    {"ScenarioWithoutScript",
     {PELMARINO_SCENARIO_BINARY},
     false,
     2,
     "",
     "usage: pelmarino-scenario"},
};

// Names each test after its row, as in Table/ProgramArgumentsTest.StatusAndOutput/GameHelp, where
// the default would be an index. GoogleTest needs these names to be unique and made of letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Table, ProgramArgumentsTest, ::testing::ValuesIn(kCommandLines),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace pelmarino::testing
