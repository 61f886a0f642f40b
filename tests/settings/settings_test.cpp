/*
 * Checks how settings are read, corrected, written back and found on disk. Most tests go through
 * parse, which gives parse_settings a text and the fixed names of test_names and gathers the
 * warnings beside the result; the BadSettings table runs one faulty text per case that way. The
 * SettingsFile tests use load_settings and save_settings in a folder of their own. The rule
 * throughout is that a fault in reading costs a warning and a default value, while a save that
 * fails throws an Error. The last test covers the choice of folder from the environment.
 */
#include "settings/settings.hpp"

#include "core/error.hpp"
#include "core/utf8_path.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace pelmarino::settings {
namespace {

namespace fs = std::filesystem;

// What one parse gave: the settings to use and the warnings, in the order they were reported.
struct Parsed {
    Settings settings;
    std::vector<std::string> warnings;
};

// Only the names a test keyboard and pad have count as real.
BindNames test_names() {
    const auto among = [](std::vector<std::string> names) {
        // The list is captured by value because the returned check outlives this function; a
        // reference to it would dangle.
        return [names](const std::string& name) {
            for (const std::string& known : names) {
                // The sizes are compared first because std::equal reads as many characters from
                // name as known has, and would run past the end of a shorter name. Letter case is
                // ignored, so "j" is as real a name as "J"; the duplicate cases in the table rely
                // on that.
                if (known.size() == name.size() &&
                    std::equal(known.begin(), known.end(), name.begin(), [](char a, char b) {
                        // std::tolower is undefined for negative values other than EOF, and a
                        // plain char may be negative, hence the casts.
                        return std::tolower(static_cast<unsigned char>(a)) ==
                               std::tolower(static_cast<unsigned char>(b));
                    })) {
                    return true;
                }
            }
            return false;
        };
    };
    // Keys come first, pad buttons second. Every default bind must be in these lists, or parsing
    // the written defaults would give warnings. J, K, Space and start are there for tests that
    // bind something other than a default.
    return {among({"A", "S", "W", "D", "J", "K", "Left", "Down", "Up", "Right", "Space"}),
            among({"dpleft", "dpdown", "dpup", "dpright", "a", "b", "x", "y", "start"})};
}

// The name "settings.json" is what each warning begins with, so the expected positions read
// "settings.json:line:column". The text itself comes from the caller.
Parsed parse(std::string_view text) {
    Parsed out;
    out.settings = parse_settings(
        text, "settings.json", [&](const std::string& line) { out.warnings.push_back(line); },
        test_names());
    return out;
}

// Binary mode keeps "\r\n" as it is on every platform, which the byte-for-byte comparisons need. A
// file that cannot be opened gives an empty string, not an error.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before the caller goes on.
void write_file(const fs::path& path, std::string_view text) {
    std::ofstream(path, std::ios::binary) << text;
}

TEST(Settings, NoFileAnEmptyObjectAndTheDefaultsAllGiveTheDefaultsSilently) {
    const Settings defaults;
    // Lanes are indexed left, down, up, right, from 0 to 3, for both keys and pad; the tests below
    // use the bare numbers.
    EXPECT_EQ(defaults.keys[0], (std::vector<std::string>{"A", "Left"}));
    EXPECT_EQ(defaults.keys[3], (std::vector<std::string>{"D", "Right"}));
    EXPECT_EQ(defaults.pad[0], (std::vector<std::string>{"dpleft", "x"}));
    for (const std::string_view text : {"{}", "  {\n}\n"}) {
        const Parsed parsed = parse(text);
        EXPECT_TRUE(parsed.warnings.empty()) << text;
        EXPECT_EQ(parsed.settings, defaults) << text;
    }
    // Reading back what the writer made of the defaults would show a warning if the writer used a
    // form the reader refuses.
    const Parsed written = parse(to_json_text(defaults));
    EXPECT_TRUE(written.warnings.empty());
    EXPECT_EQ(written.settings, defaults);

    std::vector<std::string> warnings;
    // Neither the file nor its folder exists. That is the normal state before a first save, so it
    // stays silent, unlike a file that is there but cannot be read.
    const Settings missing =
        load_settings(fs::path(::testing::TempDir()) / "no-such-folder" / "settings.json",
                      [&](const std::string& line) { warnings.push_back(line); });
    EXPECT_TRUE(warnings.empty());
    EXPECT_EQ(missing, defaults);
}

TEST(Settings, TheDefaultsAreWrittenAsThePlayerWouldWriteThem) {
    // Comparing the whole text fixes the order of the keys, the two-space indent, each bind list
    // on one line and the final newline. It also fixes how numbers look: auto_forward_delay can
    // hold 4.5, yet its default is written as 15, without a decimal point. A new setting or a
    // changed default has to be entered here too.
    EXPECT_EQ(to_json_text(Settings{}),
              "{\n"
              "  \"keys\": {\n"
              "    \"left\": [\"A\", \"Left\"],\n"
              "    \"down\": [\"S\", \"Down\"],\n"
              "    \"up\": [\"W\", \"Up\"],\n"
              "    \"right\": [\"D\", \"Right\"]\n"
              "  },\n"
              "  \"pad\": {\n"
              "    \"left\": [\"dpleft\", \"x\"],\n"
              "    \"down\": [\"dpdown\", \"a\"],\n"
              "    \"up\": [\"dpup\", \"y\"],\n"
              "    \"right\": [\"dpright\", \"b\"]\n"
              "  },\n"
              "  \"volume\": {\n"
              "    \"master\": 100,\n"
              "    \"music\": 100,\n"
              "    \"instrumental\": 100,\n"
              "    \"voices\": 100\n"
              "  },\n"
              "  \"typing_speed\": 1,\n"
              "  \"reduce_flashing\": false,\n"
              "  \"downscroll\": false,\n"
              "  \"audio_offset_ms\": 0,\n"
              "  \"visual_offset_ms\": 0,\n"
              "  \"hud\": true,\n"
              "  \"resume_countdown\": 3,\n"
              "  \"auto_forward\": false,\n"
              "  \"auto_forward_delay\": 15,\n"
              "  \"skip_unread\": false\n"
              "}\n");
}

TEST(Settings, EverySettingIsReadAndWrittenBack) {
    // Several values sit on the edge of their range, such as volumes of 0 and 100 and an offset of
    // -1000, to show that the limits themselves are accepted. The pad object leaves out two lanes.
    const Parsed parsed = parse(R"({
      "keys": {"left": ["J"], "down": ["K", "Space"], "up": [], "right": ["D", "Right"]},
      "pad": {"left": ["x", "dpleft"], "down": ["start"]},
      "volume": {"master": 0, "music": 35, "instrumental": 100, "voices": 7},
      "typing_speed": 0,
      "reduce_flashing": true,
      "downscroll": true,
      "audio_offset_ms": -1000,
      "visual_offset_ms": 250,
      "hud": false,
      "resume_countdown": 0,
      "auto_forward": true,
      "auto_forward_delay": 4.5,
      "skip_unread": true
    })");
    // The streamed part runs only when the check fails, so front() is never called on an empty
    // list.
    EXPECT_TRUE(parsed.warnings.empty()) << parsed.warnings.front();
    const Settings& s = parsed.settings;
    EXPECT_EQ(s.keys[0], (std::vector<std::string>{"J"}));
    EXPECT_EQ(s.keys[1], (std::vector<std::string>{"K", "Space"}));
    // An empty list is a valid choice, a lane without a key, and does not bring the default back.
    EXPECT_TRUE(s.keys[2].empty());
    // The order within a lane is kept as written, here the reverse of the default.
    EXPECT_EQ(s.pad[0], (std::vector<std::string>{"x", "dpleft"}));
    EXPECT_EQ(s.pad[1], (std::vector<std::string>{"start"}));
    // A lane that the file does not mention keeps its default binds, even when its neighbours are
    // set.
    EXPECT_EQ(s.pad[2], (std::vector<std::string>{"dpup", "y"}));
    // The four numbers are master, music, instrumental and voices, in that order.
    EXPECT_EQ(s.volume, (Volume{0, 35, 100, 7}));
    EXPECT_EQ(s.typing_speed, 0.0);
    EXPECT_TRUE(s.reduce_flashing);
    EXPECT_TRUE(s.downscroll);
    EXPECT_EQ(s.audio_offset_ms, -1000);
    EXPECT_EQ(s.visual_offset_ms, 250);
    EXPECT_FALSE(s.hud);
    EXPECT_EQ(s.resume_countdown, 0);
    EXPECT_TRUE(s.auto_forward);
    EXPECT_EQ(s.auto_forward_delay, 4.5);
    EXPECT_TRUE(s.skip_unread);

    // The same round trip as for the defaults, now with nearly every value changed, so a setting
    // the writer forgot would come back as its default and break the equality.
    const Parsed again = parse(to_json_text(s));
    EXPECT_TRUE(again.warnings.empty());
    EXPECT_EQ(again.settings, s);
}

// One row of the table: a text with a single fault, the exact warning it must give, and a check on
// the settings that result. The name also becomes part of the test's name.
struct BadCase {
    const char* name;
    std::string text;
    // The one warning, whole.
    std::string warning;
    // What the faulty setting became.
    std::function<bool(const Settings&)> used;
};

// GoogleTest prints a parameter through this operator; without it a failure would show the struct
// as raw bytes.
std::ostream& operator<<(std::ostream& out, const BadCase& c) {
    return out << c.name;
}

class BadSettings : public ::testing::TestWithParam<BadCase> {};

TEST_P(BadSettings, GiveOneWarningAtTheValueAndUseTheDefault) {
    const BadCase& c = GetParam();
    const Parsed parsed = parse(c.text);
    // Asserted, not just expected, because the next line reads the first element. Exactly one also
    // means that a fault must not set off a second warning.
    ASSERT_EQ(parsed.warnings.size(), 1u);
    EXPECT_EQ(parsed.warnings[0], c.warning);
    EXPECT_TRUE(c.used(parsed.settings));
}

// At namespace scope, so the lambdas in the table can use it without capturing anything.
const Settings kDefaults;

// Lines and columns count from 1 and point at the start of the value, not the key: in
// {"downscrol": true} the word true starts at column 15. A tab counts as one column, which puts
// "yes" at 2:16 in the downscroll case. A bind list of the wrong shape is reported at its bracket,
// a wrong name inside it at that name. Broken JSON or a top level that is no object loses the
// whole file; other faults lose only the value, list or object they are in.
INSTANTIATE_TEST_SUITE_P(
    Table, BadSettings,
    ::testing::Values(
        BadCase{"malformed", "{\n  \"downscroll\": true,\n}\n",
                "settings.json:3:1: not valid JSON: syntax error while parsing object key - "
                "unexpected '}'; expected string literal; using the default settings",
                [](const Settings& s) { return s == kDefaults; }},
        BadCase{"not an object", "\n[1, 2]",
                "settings.json:2:1: the settings must be a JSON object, not [1,2]; using the "
                "default settings",
                [](const Settings& s) { return s == kDefaults; }},
        BadCase{"unknown key", "{\"downscrol\": true}",
                "settings.json:1:15: unknown key \"downscrol\" (did you mean \"downscroll\"?); it "
                "is kept and not used",
                [](const Settings& s) { return !s.downscroll && s.unknown.contains("downscrol"); }},
        BadCase{"unknown key, nothing close", "{\"theme\": \"dark\"}",
                "settings.json:1:11: unknown key \"theme\"; it is kept and not used",
                [](const Settings& s) { return s.unknown["theme"] == "dark"; }},
        BadCase{"unknown lane", "{\"keys\": {\"lfet\": [\"J\"]}}",
                "settings.json:1:19: unknown key \"keys.lfet\" (did you mean \"keys.left\"?); it "
                "is kept and not used",
                [](const Settings& s) { return s.keys == kDefaults.keys; }},
        BadCase{"unknown volume", "{\"volume\": {\"mastr\": 5}}",
                "settings.json:1:22: unknown key \"volume.mastr\" (did you mean "
                "\"volume.master\"?); it is kept and not used",
                [](const Settings& s) { return s.volume.master == 100; }},
        BadCase{"volume too high", "{\"volume\": {\"master\": 101}}",
                "settings.json:1:23: \"volume.master\" must be a whole number from 0 to 100, not "
                "101; using 100",
                [](const Settings& s) { return s.volume == kDefaults.volume; }},
        BadCase{"volume below zero", "{\"volume\": {\"voices\": -1, \"music\": 20}}",
                "settings.json:1:23: \"volume.voices\" must be a whole number from 0 to 100, not "
                "-1; using 100",
                [](const Settings& s) { return s.volume.voices == 100 && s.volume.music == 20; }},
        BadCase{"volume a fraction", "{\"volume\": {\"music\": 50.5}}",
                "settings.json:1:22: \"volume.music\" must be a whole number from 0 to 100, not "
                "50.5; using 100",
                [](const Settings& s) { return s.volume.music == 100; }},
        BadCase{"volume a string", "{\"volume\": {\"music\": \"50\"}}",
                "settings.json:1:22: \"volume.music\" must be a whole number from 0 to 100, not "
                "\"50\"; using 100",
                [](const Settings& s) { return s.volume.music == 100; }},
        BadCase{"volume not an object", "{\"volume\": 50}",
                "settings.json:1:12: \"volume\" must be an object, not 50; using the default "
                "volumes",
                [](const Settings& s) { return s.volume == kDefaults.volume; }},
        BadCase{"typing speed negative", "{\"typing_speed\": -0.5}",
                "settings.json:1:18: \"typing_speed\" must be a number from 0 to 10, not -0.5; "
                "using 1",
                [](const Settings& s) { return s.typing_speed == 1.0; }},
        BadCase{"typing speed too fast", "{\"typing_speed\": 11}",
                "settings.json:1:18: \"typing_speed\" must be a number from 0 to 10, not 11; "
                "using 1",
                [](const Settings& s) { return s.typing_speed == 1.0; }},
        BadCase{"typing speed a word", "{\"typing_speed\": \"fast\"}",
                "settings.json:1:18: \"typing_speed\" must be a number from 0 to 10, not "
                "\"fast\"; using 1",
                [](const Settings& s) { return s.typing_speed == 1.0; }},
        BadCase{"flashing a number", "{\"reduce_flashing\": 1}",
                "settings.json:1:21: \"reduce_flashing\" must be true or false, not 1; using "
                "false",
                [](const Settings& s) { return !s.reduce_flashing; }},
        BadCase{"downscroll a string", "{\n\t\"downscroll\": \"yes\"\n}",
                "settings.json:2:16: \"downscroll\" must be true or false, not \"yes\"; using "
                "false",
                [](const Settings& s) { return !s.downscroll; }},
        BadCase{"audio offset too late", "{\"audio_offset_ms\": 1001}",
                "settings.json:1:21: \"audio_offset_ms\" must be a whole number from -1000 to "
                "1000, not 1001; using 0",
                [](const Settings& s) { return s.audio_offset_ms == 0; }},
        BadCase{"visual offset too early", "{\"visual_offset_ms\": -1001}",
                "settings.json:1:22: \"visual_offset_ms\" must be a whole number from -1000 to "
                "1000, not -1001; using 0",
                [](const Settings& s) { return s.visual_offset_ms == 0; }},
        BadCase{"three binds", "{\"keys\": {\"left\": [\"J\", \"K\", \"A\"], \"up\": [\"Space\"]}}",
                "settings.json:1:19: \"keys.left\" has 3 binds; a lane takes at most two; using "
                "[\"A\", \"Left\"]",
                [](const Settings& s) {
                    // Only the lane with three binds goes back to its default; the up lane from
                    // the same object is still used.
                    return s.keys[0] == kDefaults.keys[0] &&
                           s.keys[2] == std::vector<std::string>{"Space"};
                }},
        BadCase{"bind not a list", "{\"keys\": {\"down\": \"K\"}}",
                "settings.json:1:19: \"keys.down\" must be a list of at most two SDL key names, "
                "not \"K\"; using [\"S\", \"Down\"]",
                [](const Settings& s) { return s.keys == kDefaults.keys; }},
        BadCase{"bind a number", "{\"pad\": {\"up\": [3]}}",
                "settings.json:1:16: \"pad.up\" must be a list of at most two SDL game-controller "
                "button names, not [3]; using [\"dpup\", \"y\"]",
                [](const Settings& s) { return s.pad == kDefaults.pad; }},
        BadCase{"keys not an object", "{\"keys\": [\"A\"]}",
                "settings.json:1:10: \"keys\" must be an object of the four lanes, not [\"A\"]; "
                "using the default binds",
                [](const Settings& s) { return s.keys == kDefaults.keys; }},
        BadCase{"unknown key name", "{\"keys\": {\"right\": [\"D\", \"Rihgt\"]}}",
                "settings.json:1:26: \"keys.right\": \"Rihgt\" is not an SDL key name; using "
                "[\"D\", \"Right\"]",
                [](const Settings& s) { return s.keys == kDefaults.keys; }},
        BadCase{"empty key name", "{\"keys\": {\"right\": [\"\"]}}",
                "settings.json:1:21: \"keys.right\": \"\" is not an SDL key name; using [\"D\", "
                "\"Right\"]",
                [](const Settings& s) { return s.keys == kDefaults.keys; }},
        BadCase{"unknown button name", "{\"pad\": {\"left\": [\"dpleftt\"]}}",
                "settings.json:1:19: \"pad.left\": \"dpleftt\" is not an SDL game-controller "
                "button name; using [\"dpleft\", \"x\"]",
                [](const Settings& s) { return s.pad == kDefaults.pad; }},
        BadCase{"a key on two lanes", "{\"keys\": {\"left\": [\"J\"], \"down\": [\"j\", \"K\"]}}",
                "settings.json:1:35: \"keys.down\": \"j\" is bound to another lane already; "
                "using [\"K\"] for this lane",
                [](const Settings& s) {
                    // J and j are the same key. The left lane keeps it, and the down lane loses
                    // just that bind and keeps K, whereas an unknown name sends the whole lane
                    // back to its default.
                    return s.keys[0] == std::vector<std::string>{"J"} &&
                           s.keys[1] == std::vector<std::string>{"K"};
                }},
        BadCase{"a key twice on one lane", "{\"keys\": {\"up\": [\"W\", \"w\"]}}",
                "settings.json:1:23: \"keys.up\": \"w\" is bound to another lane already; using "
                "[\"W\"] for this lane",
                [](const Settings& s) { return s.keys[2] == std::vector<std::string>{"W"}; }}),
    [](const ::testing::TestParamInfo<BadCase>& info) {
        // GoogleTest allows only letters, digits and underscores in a test name, so every other
        // character is replaced: "unknown key, nothing close" becomes unknown_key__nothing_close.
        // The results must stay unique, so two names may not differ in spaces or punctuation
        // alone.
        std::string name = info.param.name;
        for (char& c : name) {
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        }
        return name;
    });

TEST(Settings, ADefaultBindGivesWayToALaneTheFileBindsItTo) {
    // The player moved Down to the left lane: the down lane keeps S alone.
    const Parsed parsed = parse(R"({"keys": {"left": ["A", "Down"]}})");
    // Two lanes of the file claiming one key is a fault, as in the table. Here the file claims a
    // key that the down lane has only by default, so the default yields without a warning.
    EXPECT_TRUE(parsed.warnings.empty());
    EXPECT_EQ(parsed.settings.keys[0], (std::vector<std::string>{"A", "Down"}));
    EXPECT_EQ(parsed.settings.keys[1], (std::vector<std::string>{"S"}));
}

TEST(Settings, EachFaultOfOneFileIsItsOwnWarningAndTheRestIsUsed) {
    const Parsed parsed = parse(R"({
  "volume": {"master": 300, "music": 40},
  "typing_speed": 2,
  "downscroll": "yes",
  "colour": "red"
})");
    // The bad volume, the word in place of a boolean and the unknown key each count once. The
    // number is asserted because the three elements are read below.
    ASSERT_EQ(parsed.warnings.size(), 3u);
    EXPECT_TRUE(parsed.warnings[0].starts_with("settings.json:2:24: ")) << parsed.warnings[0];
    EXPECT_TRUE(parsed.warnings[1].starts_with("settings.json:4:17: ")) << parsed.warnings[1];
    EXPECT_TRUE(parsed.warnings[2].starts_with("settings.json:5:13: ")) << parsed.warnings[2];
    // The faulty master volume falls back alone; music, from the same object, and typing_speed
    // keep the values of the file.
    EXPECT_EQ(parsed.settings.volume.master, 100);
    EXPECT_EQ(parsed.settings.volume.music, 40);
    EXPECT_EQ(parsed.settings.typing_speed, 2.0);
    EXPECT_FALSE(parsed.settings.downscroll);
}

TEST(Settings, UnknownKeysAreWrittenBackWhereTheyWere) {
    const Parsed parsed = parse(R"({
  "theme": {"name": "night", "stars": [1, 2]},
  "volume": {"bass": 12, "music": 40},
  "keys": {"extra": ["Q"]},
  "downscroll": true
})");
    // One warning each for theme, volume.bass and keys.extra. The names inside theme are not
    // reported, since the object is kept as a whole.
    EXPECT_EQ(parsed.warnings.size(), 3u);
    const std::string text = to_json_text(parsed.settings);
    // The ordered variant keeps keys as they stand in the text. Plain nlohmann::json sorts them by
    // name, and the checks on the first and last key would then say nothing about the writer.
    const nlohmann::ordered_json written = nlohmann::ordered_json::parse(text);
    EXPECT_EQ(written["theme"],
              nlohmann::ordered_json::parse(R"({"name": "night", "stars": [1, 2]})"));
    // An unknown key inside a known object goes back into that object, not to the top level.
    EXPECT_EQ(written["volume"]["bass"], 12);
    EXPECT_EQ(written["volume"]["music"], 40);
    EXPECT_EQ(written["keys"]["extra"], nlohmann::ordered_json::parse(R"(["Q"])"));
    EXPECT_EQ(written["downscroll"], true);
    // Known keys first, in their order; the unknown one after them.
    EXPECT_EQ(written.begin().key(), "keys");
    // end() is one past the last entry, so it is stepped back once to reach the last key.
    EXPECT_EQ((--written.end()).key(), "theme");
    // Reading the written file again and writing it keeps it as it is.
    EXPECT_EQ(to_json_text(parse(text).settings), text);
}

// Gives each test an empty folder of its own and removes it afterwards. The folder is named after
// the running test, so tests of this fixture do not meet each other's files even when run at the
// same time.
class SettingsFile : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("settings-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Clears what a run that was cut short may have left, since some tests count the files in
        // the folder.
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override {
        // Entries can only be removed from a folder its owner may write to and enter, so those
        // rights are put back first in case a test took them away.
        fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(dir_);
    }

    // Returns the warnings of one load, so a caller can check their number directly. The settings
    // go to out when it is given and are dropped when it is null.
    std::vector<std::string> load(const fs::path& path, Settings* out = nullptr) const {
        std::vector<std::string> warnings;
        Settings s =
            load_settings(path, [&](const std::string& line) { warnings.push_back(line); });
        if (out != nullptr) {
            *out = s;
        }
        return warnings;
    }

    // Files in the folder besides `path`.
    std::vector<std::string> others(const fs::path& path) const {
        // Only the names are gathered, not the paths. An empty result shows that loading left no
        // backup or temporary file beside the one it read.
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path() != path) {
                names.push_back(path_text(entry.path().filename()));
            }
        }
        return names;
    }

    fs::path dir_;
};

TEST_F(SettingsFile, AMalformedFileWarnsOnceWithItsLineAndIsLeftByteForByte) {
    const fs::path path = dir_ / "settings.json";
    const std::string text = "{\r\n  \"volume\": {\"master\": 40},\r\n  \"downscroll\": tru\r\n}";
    write_file(path, text);
    // Taken before loading: a rewrite with the same bytes would pass the comparison of contents
    // but is likely to change this time.
    const auto before = fs::last_write_time(path);
    Settings loaded;
    const std::vector<std::string> warnings = load(path, &loaded);
    ASSERT_EQ(warnings.size(), 1u);
    // Only the line is checked; the column and the parser's own words after it are left open.
    EXPECT_TRUE(warnings[0].starts_with(path_text(path) + ":3:")) << warnings[0];
    EXPECT_TRUE(warnings[0].ends_with("; using the default settings")) << warnings[0];
    EXPECT_EQ(loaded, Settings{});
    EXPECT_EQ(read_file(path), text);
    EXPECT_EQ(fs::last_write_time(path), before);
    EXPECT_TRUE(others(path).empty());
}

TEST_F(SettingsFile, AnUnreadableFileWarnsOnceAndGivesTheDefaults) {
    // A folder in the place of the file cannot be read as one by any user, root included, so this
    // half of the test always runs.
    const fs::path folder = dir_ / "settings.json";
    fs::create_directories(folder);
    Settings loaded;
    const std::vector<std::string> warnings = load(folder, &loaded);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0],
              path_text(folder) + ": cannot open: it is a directory; using the default settings");
    EXPECT_EQ(loaded, Settings{});

    // Root can read a file whatever its permission bits say, so the refusal below would not happen
    // for it.
    if (::geteuid() != 0) {
        const fs::path locked = dir_ / "locked.json";
        write_file(locked, "{\"downscroll\": true}");
        fs::permissions(locked, fs::perms::none);
        const std::vector<std::string> denied = load(locked, &loaded);
        ASSERT_EQ(denied.size(), 1u);
        // The reason comes in the system's wording, so just that part is looked for.
        EXPECT_NE(denied[0].find("Permission denied"), std::string::npos) << denied[0];
        // The locked file says true, so false shows that its content was not used. The same
        // variable was filled anew by this load.
        EXPECT_FALSE(loaded.downscroll);
    }
}

TEST_F(SettingsFile, SavingMakesTheFolderAndReadsBackTheSame) {
    // Two levels of folder are missing, so saving has to create both and not just the last one.
    const fs::path path = dir_ / "new" / "pelmarino" / "settings.json";
    Settings s;
    s.keys[0] = {"J"};
    s.volume.music = 20;
    // An unknown key has to survive the trip to disk as well, which is why loading below gives
    // exactly one warning and not none.
    s.unknown["theme"] = "night";
    save_settings(path, s);
    Settings loaded;
    EXPECT_EQ(load(path, &loaded).size(), 1u);  // the unknown key
    EXPECT_EQ(loaded, s);
    // The file holds the writer's text and nothing else, so the exact layout checked for the
    // defaults applies to saved files too.
    EXPECT_EQ(read_file(path), to_json_text(s));
    // Only the file: the temporary one became it.
    EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()),
              1);
}

TEST_F(SettingsFile, ASaveThatCannotWriteThrowsNamingTheFile) {
    // A plain file stands where the folder would be made.
    write_file(dir_ / "pelmarino", "not a folder");
    const fs::path path = dir_ / "pelmarino" / "settings.json";
    // Caught by hand and not with EXPECT_THROW because the message is checked too. An exception of
    // another type would leave the test body, and GoogleTest would report that as a failure.
    try {
        save_settings(path, Settings{});
        // Reached only when save_settings returns normally, which must count as a failure here.
        ADD_FAILURE() << "saved below a plain file";
    } catch (const Error& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(path_text(path) + ": ")) << e.what();
    }
    // The file in the way must come through untouched: a failed save may not delete or replace it
    // to make room for the folder.
    EXPECT_EQ(read_file(dir_ / "pelmarino"), "not a folder");
}

#ifndef _WIN32  // the folder on Windows: tests/core/xdg_windows_test.cpp
// Changes the environment of the whole process, so the old value is put back at the end. HOME must
// be set for the two checks that build on it.
TEST(SettingsPath, FollowsXdgConfigHomeThenHome) {
    const char* old_config = std::getenv("XDG_CONFIG_HOME");
    // Copied at once, because the pointer from getenv may no longer be valid after the setenv
    // calls below.
    const std::string saved = old_config != nullptr ? old_config : "";
    ::setenv("XDG_CONFIG_HOME", "/tmp/cfg", 1);
    EXPECT_EQ(settings_path(), fs::path("/tmp/cfg/pelmarino/settings.json"));
    ::setenv("XDG_CONFIG_HOME", "relative/cfg", 1);
    // The XDG rules accept absolute paths only, so a relative value is treated as if the variable
    // were not set, and the folder under HOME is used.
    EXPECT_EQ(settings_dir(), fs::path(std::getenv("HOME")) / ".config" / "pelmarino");
    ::unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(settings_path(), fs::path(std::getenv("HOME")) / ".config/pelmarino/settings.json");
    // The pointer serves only as a sign that the variable existed; the value comes from the copy.
    // If it was not set before, the unsetenv above has already restored that state.
    if (old_config != nullptr) {
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    }
}
#endif

}  // namespace
}  // namespace pelmarino::settings
