// Reading the programs' arguments, and finding the content folder.
#include "command_line/command_line.hpp"
#include "core/error.hpp"
#include "core/utf8_path.hpp"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

namespace pelmarino::command_line {
namespace {

namespace fs = std::filesystem;

// One command line and what read_arguments must make of it. status and out together tell the
// outcome: 0 with an empty out means the program runs, 0 with text means help or version, and 2 a
// usage error. values stands last with a default, so rows without valued options can leave it out.
struct ArgumentCase {
    // Becomes part of the test's name, so GoogleTest needs it to be unique in the table and made
    // of letters, digits and underscores.
    const char* name;
    const Syntax* syntax;
    std::vector<const char*> arguments;  // after the program's name
    int status;
    std::vector<std::string> operands;  // when the program runs
    std::vector<std::string> flags;
    std::string out;                                            // the start of standard output
    std::string err_contains;                                   // empty: nothing on standard error
    std::vector<std::pair<std::string, std::string>> values{};  // options with a value
};

// Shown by name where a test lists or reports its parameter.
void PrintTo(const ArgumentCase& c, std::ostream* out) {
    *out << c.name;
}

class ArgumentsTest : public ::testing::TestWithParam<ArgumentCase> {};

TEST_P(ArgumentsTest, StatusOperandsAndOutput) {
    const ArgumentCase& c = GetParam();
    // The first entry stands for the program's name and is not read as an argument. No null
    // pointer ends this array, so the count passed below is what bounds the reading.
    std::vector<const char*> argv{"program"};
    argv.insert(argv.end(), c.arguments.begin(), c.arguments.end());
    std::ostringstream out, err;
    const Reading reading =
        read_arguments(*c.syntax, static_cast<int>(argv.size()), argv.data(), out, err);
    EXPECT_EQ(reading.status, c.status);
    if (c.status == 0 && c.out.empty()) {
        // An ASSERT, because the lines below read through run. In the other branch, for help,
        // version and usage errors, run must be empty.
        ASSERT_TRUE(reading.run);
        EXPECT_EQ(reading.run->operands, c.operands);
        EXPECT_EQ(reading.run->flags, c.flags);
        EXPECT_EQ(reading.run->values, c.values);
    } else {
        EXPECT_FALSE(reading.run);
    }
    // Compares just as many characters as the row gives, so a help row can state the opening
    // alone. For an empty out this holds whatever was printed, hence the separate check that
    // nothing was.
    EXPECT_EQ(out.str().substr(0, c.out.size()), c.out);
    if (c.out.empty()) {
        EXPECT_EQ(out.str(), "");
    }
    if (c.err_contains.empty()) {
        EXPECT_EQ(err.str(), "");
    } else {
        EXPECT_NE(err.str().find(c.err_contains), std::string::npos) << err.str();
        // The reason, then the usage line.
        EXPECT_NE(err.str().find("\n" + usage_line(*c.syntax) + "\n"), std::string::npos)
            << err.str();
    }
}

// Ends in two newlines, the second making the blank line before the description. The Help row adds
// "Plays the story" to reach into that description.
const std::string GAME_USAGE = "usage: pelmarino [--help] [--version] [CONTENT_DIR]\n\n";
const std::string VERSION = std::string("pelmarino ") + PELMARINO_VERSION + "\n";

// Rows that fix less obvious rules: after "--" even --help is an operand; a lone "-" is a folder;
// --song takes the next argument whatever it looks like, so "--song --help" names a song; and an
// unknown option ahead of --help still gives status 2.
const ArgumentCase kArgumentCases[] = {
    {"NothingPlaysTheDefault", &GAME, {}, 0, {}, {}, "", ""},
    {"AFolder", &GAME, {"stories/mine"}, 0, {"stories/mine"}, {}, "", ""},
    {"LoneDashIsAFolder", &GAME, {"-"}, 0, {"-"}, {}, "", ""},
    {"DoubleDashEndsOptions", &GAME, {"--", "--help"}, 0, {"--help"}, {}, "", ""},
    {"Help", &GAME, {"--help"}, 0, {}, {}, GAME_USAGE + "Plays the story", ""},
    {"HelpAfterAFolder", &GAME, {"dir", "--help"}, 0, {}, {}, GAME_USAGE, ""},
    {"Version", &GAME, {"--version"}, 0, {}, {}, VERSION, ""},
    {"UnknownOption", &GAME, {"--fullscreen"}, 2, {}, {}, "", "unknown option '--fullscreen'"},
    {"UnknownShortOption", &GAME, {"-x", "dir"}, 2, {}, {}, "", "unknown option '-x'"},
    {"UnknownOptionBeforeHelp", &GAME, {"--bogus", "--help"}, 2, {}, {}, "", "'--bogus'"},
    {"AnotherProgramsFlag", &GAME, {"--stage"}, 2, {}, {}, "", "unknown option '--stage'"},
    {"TwoFolders", &GAME, {"a", "b"}, 2, {}, {}, "", "unexpected argument 'b'"},
    {"Settings", &GAME, {"--settings"}, 0, {}, {"--settings"}, "", ""},
    {"CalibrateAFolder", &GAME, {"dir", "--calibrate"}, 0, {"dir"}, {"--calibrate"}, "", ""},
    {"ScenarioSettings",
     &SCENARIO,
     {"--settings", "play.txt"},
     0,
     {"play.txt"},
     {"--settings"},
     "",
     ""},
    {"ScenarioCalibrate",
     &SCENARIO,
     {"--calibrate", "p.txt"},
     0,
     {"p.txt"},
     {"--calibrate"},
     "",
     ""},
    {"StageTestSettingsIsNotItsOwn", &STAGE_TEST, {"--settings"}, 2, {}, {}, "", "'--settings'"},
    {"StageTestVersion",
     &STAGE_TEST,
     {"--version"},
     0,
     {},
     {},
     std::string("pelmarino-stage-test ") + PELMARINO_VERSION + "\n",
     ""},
    {"StageTestTwoFolders", &STAGE_TEST, {"a", "b"}, 2, {}, {}, "", "unexpected argument 'b'"},
    {"StageTestSong",
     &STAGE_TEST,
     {"--song", "lanternhop", "demo"},
     0,
     {"demo"},
     {},
     "",
     "",
     {{"--song", "lanternhop"}}},
    {"StageTestSongAfterTheFolder",
     &STAGE_TEST,
     {"demo", "--song=lanternhop"},
     0,
     {"demo"},
     {},
     "",
     "",
     {{"--song", "lanternhop"}}},
    {"StageTestSongNamedLikeAnOption",
     &STAGE_TEST,
     {"--song", "--help"},
     0,
     {},
     {},
     "",
     "",
     {{"--song", "--help"}}},
    {"StageTestSongWithoutName", &STAGE_TEST, {"demo", "--song"}, 2, {}, {}, "", "needs a value"},
    {"StageTestSongTwice",
     &STAGE_TEST,
     {"--song", "a", "--song=b"},
     2,
     {},
     {},
     "",
     "'--song' given twice"},
    {"StageTestSongPrefixIsUnknown",
     &STAGE_TEST,
     {"--songs", "a"},
     2,
     {},
     {},
     "",
     "unknown option '--songs'"},
    {"GameHasNoSong", &GAME, {"--song", "a"}, 2, {}, {}, "", "unknown option '--song'"},
    {"ScenarioScript", &SCENARIO, {"play.txt"}, 0, {"play.txt"}, {}, "", ""},
    {"ScenarioStageFirst",
     &SCENARIO,
     {"--stage", "play.txt", "demo"},
     0,
     {"play.txt", "demo"},
     {"--stage"},
     "",
     ""},
    {"ScenarioStageLast", &SCENARIO, {"play.txt", "--stage"}, 0, {"play.txt"}, {"--stage"}, "", ""},
    {"ScenarioWithoutScript", &SCENARIO, {"--stage"}, 2, {}, {}, "", "missing"},
    {"ScenarioThreeOperands", &SCENARIO, {"a", "b", "c"}, 2, {}, {}, "", "'c'"},
    {"ScenarioHelp",
     &SCENARIO,
     {"--help"},
     0,
     {},
     {},
     "usage: pelmarino-scenario [--help] [--version] [--stage [--song NAME] [--from TIME | --loop "
     "A-B] [--rate R]] SCRIPT [CONTENT_DIR]\n\n",
     ""},
};

// The last argument names the tests after their rows in place of a number, as in
// Table/ArgumentsTest.StatusOperandsAndOutput/AFolder.
INSTANTIATE_TEST_SUITE_P(Table, ArgumentsTest, ::testing::ValuesIn(kArgumentCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A scratch tree: a working directory and an installed prefix.
class FindContentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id and the test's name keep tests apart when several run at once. remove_all
        // then clears what an earlier run with the same id may have left. demo() is not created
        // here, so each test decides whether an installed demo exists.
        root_ = fs::temp_directory_path() /
                ("pelmarino-find-content-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(working());
        fs::create_directories(program());
    }
    void TearDown() override { fs::remove_all(root_); }

    fs::path working() const { return root_ / "here"; }
    fs::path program() const { return root_ / "prefix" / "bin"; }
#ifdef _WIN32
    // The Windows folder keeps the demo beside the programs.
    fs::path demo() const {
        return program() / "demo";
    }
#else
    // Seen from program(), this is one step up from bin and then down into share/pelmarino.
    fs::path demo() const {
        return root_ / "prefix" / "share" / "pelmarino";
    }
#endif
    // An empty list of pages is enough, because the search goes by the file's presence and no test
    // here plays the story.
    static void story_in(const fs::path& folder) {
        fs::create_directories(folder);
        std::ofstream(folder / "story.json") << "[]";
    }

    fs::path root_;
};

TEST_F(FindContentTest, NamedFolderWinsOverTheOthers) {
    story_in(working());
    story_in(demo());
    // Nothing creates "elsewhere", and it comes back as given even so: a folder named by the user
    // is not swapped for one that has a story.
    EXPECT_EQ(find_content(GAME, fs::path("elsewhere"), working(), program()), "elsewhere");
}

// Both places hold a story, so the result shows which comes first and not merely which one exists.
TEST_F(FindContentTest, WorkingDirectoryWithAStoryComesBeforeTheDemo) {
    story_in(working());
    story_in(demo());
    EXPECT_EQ(find_content(GAME, std::nullopt, working(), program()), working());
}

TEST_F(FindContentTest, InstalledDemoBesideTheProgramsFolder) {
    // Asked before demo() has been created, so installed_content has to work the path out without
    // finding the folder there.
    EXPECT_EQ(installed_content(program()), demo());
    story_in(demo());
    // A folder named story.json is not a story.
    fs::create_directories(working() / "story.json");
    EXPECT_EQ(find_content(GAME, std::nullopt, working(), program()), demo());
}

TEST_F(FindContentTest, NeitherSaysWhereItLookedAndHowToNameAFolder) {
    fs::create_directories(demo());  // installed without its story
    try {
        // Neither place has a story.json: working() is empty and demo() is a bare folder. The call
        // must end in an Error that names both.
        find_content(STAGE_TEST, std::nullopt, working(), program());
        // Records the failure and returns from the test; the catch below is for Error alone.
        FAIL() << "no content was found, yet no error";
    } catch (const Error& e) {
        const std::string message = e.what();
        EXPECT_NE(message.find(path_text(working())), std::string::npos) << message;
        EXPECT_NE(message.find(path_text(demo())), std::string::npos) << message;
        EXPECT_NE(message.find("story.json"), std::string::npos) << message;
        // The hint takes the program's name from the Syntax passed in, here STAGE_TEST, so the
        // user is told the command that was really run.
        EXPECT_NE(message.find("pelmarino-stage-test CONTENT_DIR"), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
    }
}

TEST_F(FindContentTest, UnknownProgramFolderLooksInTheWorkingDirectoryOnly) {
    // An empty path stands for a program folder that is not known. With no story in working()
    // there is nowhere else to look, so the call throws, and once the story is written the same
    // call succeeds.
    EXPECT_THROW(find_content(GAME, std::nullopt, working(), fs::path()), Error);
    story_in(working());
    EXPECT_EQ(find_content(GAME, std::nullopt, working(), fs::path()), working());
}

TEST(ProgramFolderTest, IsTheFolderOfThisTestProgram) {
    const fs::path folder = program_folder();
    // An empty folder would turn the path below into one relative to the working directory, and
    // the check could then pass by chance when the test is started from its own folder.
    ASSERT_FALSE(folder.empty());
#ifdef _WIN32
    EXPECT_TRUE(fs::is_regular_file(folder / "command_line_test.exe")) << folder;
#else
    // Looks for this test's own executable, so renaming the test program means changing the name
    // here and in the Windows branch.
    EXPECT_TRUE(fs::is_regular_file(folder / "command_line_test")) << folder;
#endif
}

// The game's and the runner's --help name the settings screen and calibration.
TEST(HelpTest, NamesTheSettingsScreenAndCalibration) {
    // STAGE_TEST is left out because it does not have these options: the argument table expects it
    // to refuse --settings.
    for (const Syntax* syntax : {&GAME, &SCENARIO}) {
        EXPECT_NE(syntax->help.find("--settings"), std::string_view::npos) << syntax->program;
        EXPECT_NE(syntax->help.find("--calibrate"), std::string_view::npos) << syntax->program;
    }
}

}  // namespace
}  // namespace pelmarino::command_line
