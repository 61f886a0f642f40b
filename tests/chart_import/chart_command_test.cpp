/*
 * Runs the chart import command inside the test process and checks it by exit status, by the text
 * on both streams and by the files it leaves. A test writes its sources into a temporary folder of
 * its own, passes the arguments to run(), and often reads the resulting chart back through
 * load_chart, so that converter and game are tested against each other. A derived fixture adds a
 * content folder for the --into form, which also brings the audio and builds a song folder. The
 * last two tests call the number, report and song name helpers directly and touch no disk.
 */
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

#include "chart_import/song_folder.hpp"
#include "chart_import/text_lines.hpp"
#include "check/content_check.hpp"
#include "content/song_folder.hpp"
#include "core/utf8_path.hpp"
#include "read_back.hpp"

namespace pelmarino::chart_import {
namespace {

namespace fs = std::filesystem;

// Gives a test its own temporary folder and the command as a function call. GoogleTest builds a
// new fixture for each test, so files never carry over from one test to another, though they do
// between the rounds of a loop within one.
class ChartCommandTest : public ::testing::Test {
  protected:
    ChartCommandTest() {
        // mkdtemp overwrites the XXXXXX in place with a unique ending, so the pattern has to be a
        // writable string, and dir_ can be taken from it only after the call.
        std::string pattern = path_text(fs::temp_directory_path() / "pelmarino-chart-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            // Throwing makes the test fail before its body runs; otherwise it would go on with an
            // empty dir_ and write relative to the working directory.
            throw std::runtime_error("mkdtemp failed");
        }
        dir_ = pattern;
    }
    ~ChartCommandTest() override {
        // The error_code overload keeps a failed removal from throwing out of the destructor,
        // which would end the whole test program.
        std::error_code ignored;
        fs::remove_all(dir_, ignored);
    }

    // Writes or overwrites a file below dir_ and returns its full path. The stream is a temporary,
    // so it is closed and flushed by the end of that statement, before a caller can use the path.
    // Binary mode keeps the line ends as given. The parent folder must exist already.
    std::string write(const std::string& name, const std::string& text) {
        std::ofstream(dir_ / name, std::ios::binary) << text;
        return path_text(dir_ / name);
    }
    std::string path(const std::string& name) const { return path_text(dir_ / name); }

    struct Run {
        int status;
        std::string out;
        std::string err;
    };
    // Takes the arguments that follow the program name and captures each stream apart, so that a
    // test can also require one of them to be empty.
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

// Without --difficulty the hardest chart is taken, here Hard with meter 8 over Medium with meter
// 5. Its four rows make three notes: the tap, the hold whose head is 2 and whose end is 3, and the
// tap in the last column of M001. The mine M in that same row is dropped and counted.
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
        "audio: not brought along; put bringin.ogg or bringin.mp3, or Inst.ogg and Voices.ogg, "
        "in assets/minigame/songs/bringin/ beside bringin.json (the source plays "
        "\"bring-in.ogg\")\n"
        "wrote: " +
        output + " (1 section, 0 events)\n";
    // The whole report is compared, so a change to the wording, the order or the number of its
    // lines has to be made here as well.
    EXPECT_EQ(result.out, expected);
    // 400 ms a beat from 200 ms: beats 0, 1 (a hold to beat 2) and 3.
    Chart chart;
    pelmarino::testing_support::log_of([&] { chart = *load_chart(output, "fnf"); });
    EXPECT_EQ(testing_support::played(chart.player_notes),
              (std::vector<testing_support::Played>{
                  {200, "left", 0, 150}, {600, "down", 400, 150}, {1400, "right", 0, 150}}));
}

// Naming either half of a chart and metadata pair must lead to the other half beside it. Of the
// two notes, direction 1 goes to the player and direction 6 to the opponent, hence one note on
// each side.
TEST_F(ChartCommandTest, SplitChartIsFoundFromEitherOfItsFiles) {
    write("tune-chart.json", R"({"scrollSpeed": {"normal": 1.5},
        "notes": {"normal": [{"t": 250, "d": 1}, {"t": 500, "d": 6}]}})");
    const auto metadata = write("tune-metadata.json", R"({"songName": "Tune",
        "timeChanges": [{"t": 0, "bpm": 120}], "playData": {"difficulties": ["normal"]}})");
    // The second round writes to the tune.json left by the first, so importing to a plain output
    // path has to accept a file that is already there.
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
    // None of the files named here exist, yet status 2 is expected and not 1: the arguments have
    // to be judged before any file is opened. The list also fixes that --song and --force are
    // refused beside an output file, that --into takes the place of that file, and that an option
    // may not be given twice.
    const std::vector<std::vector<std::string>> usage_errors{
        {},
        {"import", "a.sm"},
        {"import", "a.sm", "b.json", "c.json"},
        {"export", "a.sm", "b.json"},
        {"import", "a.sm", "b.json", "--difficulty"},
        {"import", "a.sm", "b.json", "--speed", "2"},
        {"import", "a.sm", "b.json", "--difficulty", "Hard", "--difficulty", "Easy"},
        {"import", "a.sm", "b.json", "--song", "a"},
        {"import", "a.sm", "b.json", "--force"},
        {"import", "a.sm", "b.json", "--into", "content"},
        {"import", "a.sm", "--into"},
        {"import", "--into", "content"},
        {"import", "a.sm", "--into", "content", "--into", "other"},
    };
    for (const auto& args : usage_errors) {
        const Run result = run(args);
        EXPECT_EQ(result.status, 2) << testing::PrintToString(args);
        EXPECT_EQ(result.err, usage);
        EXPECT_EQ(result.out, "");
    }

    // These three sources can be opened, so their cases fail at a later step: song.json at the
    // option, lone-chart.json at its absent metadata half, and song.sm only when its output is
    // written.
    write("song.json", R"({"song": {"notes": []}})");
    write("song.sm", "#BPMS:0=120;\n#NOTES:dance-single::Hard:1::\n1000\n;");
    write("lone-chart.json", R"({"notes": {}})");
    // Each case stops at a different stage: opening the input, telling the format by the
    // extension, applying --difficulty, finding the second half of a pair, and writing the output.
    // The message names the file at fault, which for the lone chart is the metadata path derived
    // from its name and not the argument given.
    const struct {
        std::vector<std::string> args;
        std::string error;
    } input_errors[] = {
        {{"import", path("missing.sm"), path("out.json")},
         path("missing.sm") + ": cannot open: No such file or directory"},
        {{"import", path_text(dir_), path("out.json")},
         path_text(dir_) + ": unknown chart format (.sm, .ssc, .osu or .json are read)"},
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

// Stand-ins for audio files: the converter copies them byte for byte and
// never decodes them.
const std::string OGG_BYTES = std::string("OggS\0\2", 6) + "vorbis stand-in";
// The length is passed because the literal holds a zero byte, at which the constructor without a
// length would stop. It must match the literal: four bytes and the zero make 5.
const std::string MP3_BYTES = std::string("ID3\4\0", 5) + "mp3 stand-in";

// Reads the raw bytes, white space included. A file that cannot be opened gives an empty string,
// not an error.
std::string read_file(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
}

// The names in a folder, sorted; hidden scratch folders included.
std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    std::error_code ignored;
    // With the error_code overloads, a folder that does not exist yields the end iterator at once
    // and so an empty list, and an error while stepping ends the loop. Neither throws.
    for (fs::directory_iterator it(folder, ignored), end; it != end; it.increment(ignored)) {
        names.push_back(path_text(it->path().filename()));
    }
    // Directory order is unspecified, so the names are sorted to be comparable with a fixed list.
    std::sort(names.begin(), names.end());
    return names;
}

// Adds a content folder to import into and a folder "in" for the sources. The two are kept apart
// so that listing the songs shows only what the command made.
class ImportIntoTest : public ChartCommandTest {
  protected:
    ImportIntoTest() {
        fs::create_directories(dir_ / "content");
        fs::create_directories(dir_ / "in");
        std::ofstream(dir_ / "content" / "story.json") << "[]";
    }
    std::string content() const { return path("content"); }
    // The constructor does not create this folder. A first import has to make it, and names_in
    // reads it as empty until then.
    fs::path songs() const { return dir_ / "content" / content::SONGS_DIR; }
    // Like write(), but relative to in/ and creating the folders on the way, so a name such as
    // "tide/tide.osu" works at once.
    std::string in(const std::string& name, const std::string& text) {
        fs::create_directories((dir_ / "in" / name).parent_path());
        return write("in/" + name, text);
    }
};

// One tap in each of the four columns, four notes in all. The music's file name differs from the
// name made from the title, so copying it under the song's name is a visible change.
const char* const SM_WITH_MUSIC = R"(#TITLE:Lantern Walk (Night Mix);
#MUSIC:lantern walk.ogg;
#BPMS:0=120;
#NOTES:dance-single::Hard:5::
1000
0100
0010
0001
;
)";

// One source of each family, with the audio it names or has beside it: the
// song folder gets the chart under the song's name and the audio as the game
// plays it.
TEST_F(ImportIntoTest, EachSourceFamilyBringsItsAudio) {
    const std::string osu =
        "osu file format v14\n[General]\nAudioFilename: tune.mp3\nMode: 3\n"
        "[Metadata]\nTitle:Tidewater\nVersion:Hard\n[Difficulty]\n"
        "CircleSize:4\n[TimingPoints]\n0,500,4,1,0,100,1,0\n"
        "[HitObjects]\n64,192,1000,1,0,0:0:0:0:\n";
    // With mustHitSection true, direction 0 belongs to the player and 5 to the opponent. That is
    // why the loop below adds up both sides before comparing with the expected 2.
    const std::string fnf = R"({"song": {"song": "Bramble Way", "bpm": 120, "notes": [
        {"mustHitSection": true, "sectionNotes": [[500, 0, 0], [750, 5, 0]]}]}})";
    const std::string chart = R"({"scrollSpeed": 1.2, "notes": {"hard": [{"t": 250, "d": 1}]}})";
    const std::string metadata =
        R"({"songName": "Moss & Stone", "timeChanges": [{"t": 0, "bpm": 100}]})";
    struct Case {
        const char* family;
        std::vector<std::pair<std::string, std::string>> files;  // under in/
        std::string input;
        std::string song;
        std::vector<std::pair<std::string, std::string>> audio;  // copied: from, as
        std::string audio_line;
        std::size_t notes;
    };
    // A single audio file takes the song's name and keeps its extension, even when the source
    // calls it Inst.ogg; Inst.ogg and Voices.ogg together keep their own names. Those two get
    // different last bytes, so that swapping them would be noticed.
    const std::vector<Case> cases{
        {"StepMania",
         {{"lantern/lantern.sm", SM_WITH_MUSIC}, {"lantern/lantern walk.ogg", OGG_BYTES}},
         "lantern/lantern.sm",
         "lantern-walk-night-mix",
         {{"lantern/lantern walk.ogg", "lantern-walk-night-mix.ogg"}},
         "audio: copied \"lantern walk.ogg\" as lantern-walk-night-mix.ogg",
         4},
        {"osu!mania",
         {{"tide/tide.osu", osu}, {"tide/tune.mp3", MP3_BYTES}},
         "tide/tide.osu",
         "tidewater",
         {{"tide/tune.mp3", "tidewater.mp3"}},
         "audio: copied \"tune.mp3\" as tidewater.mp3",
         1},
        {"fnf",
         {{"bramble/bramble.json", fnf},
          {"bramble/Inst.ogg", OGG_BYTES + "i"},
          {"bramble/Voices.ogg", OGG_BYTES + "v"}},
         "bramble/bramble.json",
         "bramble-way",
         {{"bramble/Inst.ogg", "Inst.ogg"}, {"bramble/Voices.ogg", "Voices.ogg"}},
         "audio: copied Inst.ogg and Voices.ogg",
         2},
        {"fnf chart and metadata, the instrumental alone",
         {{"moss/moss-chart.json", chart},
          {"moss/moss-metadata.json", metadata},
          {"moss/Inst.ogg", OGG_BYTES}},
         "moss/moss-metadata.json",
         "moss-stone",
         {{"moss/Inst.ogg", "moss-stone.ogg"}},
         "audio: copied \"Inst.ogg\" as moss-stone.ogg",
         1},
    };
    // All rounds import into the same content folder. The song names therefore have to differ, or
    // a later import would be refused because its folder exists.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.family);
        for (const auto& [name, text] : c.files) {
            in(name, text);
        }
        const Run result = run({"import", path("in/" + c.input), "--into", content()});
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        const fs::path folder = songs() / c.song;
        // The expected list is built from the chart and the audio copies and compared as a whole,
        // so a stray file or a leftover scratch folder fails the test too.
        std::vector<std::string> expected{c.song + ".json"};
        for (const auto& [from, as] : c.audio) {
            expected.push_back(as);
            EXPECT_EQ(read_file(folder / as), read_file(dir_ / "in" / from)) << as;
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(names_in(folder), expected);
        // The line breaks on both sides require a complete line of the report and not just a part
        // of one.
        EXPECT_THAT(result.out, ::testing::HasSubstr("\n" + c.audio_line + "\n"));
        EXPECT_THAT(result.out,
                    ::testing::HasSubstr("\nwrote: " + path_text(folder / (c.song + ".json"))));
        EXPECT_THAT(result.out, ::testing::EndsWith("\nplay: pelmarino-stage-test " + content() +
                                                    " --song " + c.song + "\n"));
        Chart read;
        pelmarino::testing_support::log_of(
            [&] { read = *load_chart(folder / (c.song + ".json"), "fnf"); });
        EXPECT_EQ(read.player_notes.size() + read.opponent_notes.size(), c.notes);
    }
}

TEST_F(ImportIntoTest, SongNameFromTheCommandLineAndReplacingWithForce) {
    in("lantern/lantern.sm", SM_WITH_MUSIC);
    in("lantern/lantern walk.ogg", OGG_BYTES);
    const std::string input = path("in/lantern/lantern.sm");
    ASSERT_EQ(run({"import", input, "--into", content(), "--song", "lantern"}).status, 0);
    EXPECT_EQ(names_in(songs() / "lantern"),
              (std::vector<std::string>{"lantern.json", "lantern.ogg"}));

    // The song exists: kept as it is without --force, replaced whole with it.
    std::ofstream(songs() / "lantern" / "notes.txt") << "the author's own";
    // The options are written here with an equals sign, which must mean the same as the separate
    // words used for the first import.
    const Run refused = run({"import", input, "--into=" + content(), "--song=lantern"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_EQ(refused.err, path_text(songs() / "lantern") +
                               ": the song's folder exists already; --force replaces it\n");
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(names_in(songs() / "lantern"),
              (std::vector<std::string>{"lantern.json", "lantern.ogg", "notes.txt"}));

    // The source audio is changed before the forced import, so the comparison below can tell a
    // fresh copy from the one already in the folder.
    in("lantern/lantern walk.ogg", OGG_BYTES + "remastered");
    const Run forced = run({"import", input, "--into", content(), "--song", "lantern", "--force"});
    ASSERT_EQ(forced.status, 0) << forced.err;
    // The absence of notes.txt shows that the old folder was replaced and not merged with the new
    // one.
    EXPECT_EQ(names_in(songs() / "lantern"),
              (std::vector<std::string>{"lantern.json", "lantern.ogg"}));
    EXPECT_EQ(read_file(songs() / "lantern" / "lantern.ogg"), OGG_BYTES + "remastered");
    // Nothing may stay beside the song, such as a scratch folder or a set-aside copy of the old
    // one.
    EXPECT_EQ(names_in(songs()), std::vector<std::string>{"lantern"});
}

// Runs with another working directory, the one before restored at the end.
class InFolder {
  public:
    // The old directory is stored before the change. If the change throws, the destructor does not
    // run, and none is needed because the working directory is still the old one.
    explicit InFolder(const fs::path& folder) : before_(fs::current_path()) {
        fs::current_path(folder);
    }
    // Copying is ruled out because each copy would set the working directory again at its own end,
    // perhaps in the middle of another one's scope.
    InFolder(const InFolder&) = delete;
    InFolder& operator=(const InFolder&) = delete;
    ~InFolder() {
        std::error_code ignored;
        fs::current_path(before_, ignored);
    }

  private:
    fs::path before_;
};

// A chart whose audio is not beside it is imported as one that names none:
// the chart alone, and a line naming the file and where to put it, whether
// the chart is named with its folder or, from its folder, by its name alone.
// The checker then finds the song without audio.
TEST_F(ImportIntoTest, AChartWhoseAudioIsNotThereIsImportedWithoutIt) {
    // An empty music name leaves out the whole #MUSIC line, which gives the source that names no
    // audio.
    const auto simfile = [](const std::string& title, const std::string& music) {
        return "#TITLE:" + title + ";\n" + (music.empty() ? "" : "#MUSIC:" + music + ";\n") +
               "#BPMS:0=120;\n#NOTES:dance-single::Hard:5::\n1000\n;\n";
    };
    const auto osu = [](const std::string& title, const std::string& audio) {
        return "osu file format v14\n[General]\nAudioFilename: " + audio +
               "\nMode: 3\n[Metadata]\nTitle:" + title +
               "\nVersion:Hard\n[Difficulty]\nCircleSize:4\n[TimingPoints]\n"
               "0,500,4,1,0,100,1,0\n[HitObjects]\n64,192,1000,1,0,0:0:0:0:\n";
    };
    struct Case {
        const char* what;
        std::string file;  // under in/
        std::string text;
        bool from_its_folder;  // run in the chart's folder, the chart named alone
        std::string song;
        std::string audio_line;  // "{songs}" stands for the songs' folder
    };
    // The file name asked for is the song's name with the source's extension in lower case, so
    // there.MP3 becomes there.mp3. A format the game does not play becomes .ogg, with the advice
    // to convert it first. With no audio named, both accepted layouts are offered.
    const std::vector<Case> cases{
        {"StepMania", "gone/gone.sm", simfile("Gone", "gone tune.ogg"), false, "gone",
         "audio: the source names \"gone tune.ogg\", which is not beside the chart; put it in "
         "{songs}/gone/ as gone.ogg"},
        {"osu!mania", "tide/tide.osu", osu("Tidewater", "tune.mp3"), false, "tidewater",
         "audio: the source names \"tune.mp3\", which is not beside the chart; put it in "
         "{songs}/tidewater/ as tidewater.mp3"},
        {"StepMania from its folder", "here/here.sm", simfile("Here", "here.ogg"), true, "here",
         "audio: the source names \"here.ogg\", which is not beside the chart; put it in "
         "{songs}/here/ as here.ogg"},
        {"osu!mania from its folder", "there/there.osu", osu("There", "there.MP3"), true, "there",
         "audio: the source names \"there.MP3\", which is not beside the chart; put it in "
         "{songs}/there/ as there.mp3"},
        {"a format the game does not play", "wave/wave.sm", simfile("Wave", "wave.wav"), false,
         "wave",
         "audio: the source names \"wave.wav\", which is not beside the chart; convert it to "
         "OGG and put it in {songs}/wave/ as wave.ogg"},
        {"no audio named", "mute/mute.sm", simfile("Mute", ""), false, "mute",
         "audio: the source names none; put mute.ogg or mute.mp3, or Inst.ogg and Voices.ogg, "
         "in {songs}/mute/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path input = in(c.file, c.text);
        // Declared outside the branches so that InFolder ends, and the working directory is
        // restored, before the result is checked.
        Run result;
        if (c.from_its_folder) {
            InFolder here(input.parent_path());
            result = run({"import", path_text(input.filename()), "--into", content()});
        } else {
            result = run({"import", path_text(input), "--into", content()});
        }
        ASSERT_EQ(result.status, 0) << result.err;
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(names_in(songs() / c.song), std::vector<std::string>{c.song + ".json"});
        std::string line = c.audio_line;
        // The 7 is the length of "{songs}". Each audio_line must contain that mark, because
        // replace throws when find does not meet it.
        line.replace(line.find("{songs}"), 7, path_text(songs()));
        EXPECT_THAT(result.out, ::testing::HasSubstr("\n" + line + "\n"));

        // The checker names files relative to the content folder and with forward slashes, unlike
        // the report, which prints the full path.
        const std::string chart = "assets/minigame/songs/" + c.song + "/" + c.song + ".json";
        std::vector<std::string> about_the_song;
        // The check covers the whole content folder, including songs from earlier rounds, so only
        // the findings on this round's chart are kept.
        for (const check::Finding& finding : check::check_content(content())) {
            if (finding.file == chart) {
                about_the_song.push_back(finding.message);
            }
        }
        // Exactly one finding is allowed: the lack of audio is reported, and the imported chart
        // itself must give the checker nothing else to report.
        EXPECT_THAT(about_the_song,
                    ::testing::ElementsAre("song \"" + c.song +
                                           "\": no song audio in assets/minigame/songs/" + c.song +
                                           ": " + content::song_audio_needed(c.song)));
    }
}

// Every refusal: status 1, one line on standard error naming the file and the
// cause, nothing on standard output and nothing left in the content folder.
TEST_F(ImportIntoTest, RefusalsLeaveTheContentFolderAsItWas) {
    const auto simfile = [](const std::string& title, const std::string& music) {
        return "#TITLE:" + title + ";\n#MUSIC:" + music +
               ";\n#BPMS:0=120;\n#NOTES:dance-single::Hard:5::\n1000\n;\n";
    };
    // The audio outside the chart's folder really exists, so the first three cases are refused for
    // where the file lies and not because it cannot be found. Likewise song.wav exists and is
    // refused for its format, and folder.ogg has a good extension but is a directory.
    in("outside.ogg", OGG_BYTES);
    in("song/song.wav", "RIFF");
    in("song/real.ogg", OGG_BYTES);
    fs::create_directories(dir_ / "in" / "song" / "folder.ogg");
    // Windows makes links only with a privilege most players lack: that case is
    // left out where none can be made.
    std::error_code no_link;
    fs::create_symlink(dir_ / "in" / "outside.ogg", dir_ / "in" / "song" / "linked.ogg", no_link);
    fs::create_directories(songs());
    // The file name stands last and has a default, so a case lists it only when it needs a name
    // other than song.sm.
    struct Case {
        const char* what;
        std::string simfile;
        std::vector<std::string> extra;  // more arguments
        std::string error;
        std::string file = "song.sm";  // its name in in/song/
    };
    const std::string input = path("in/song/song.sm");
    // The nameless case needs both a title and a file name that give no song name: "!!!" has no
    // letter or digit, and neither has "___". With song.sm the file name could have served
    // instead, hence its own file.
    const std::vector<Case> cases{
        {"audio above the chart's folder",
         simfile("Up", "../outside.ogg"),
         {},
         input + ": the audio \"../outside.ogg\" lies outside the chart's folder; put it beside "
                 "the chart"},
        {"audio at an absolute path",
         simfile("Abs", path("in/outside.ogg")),
         {},
         input + ": the audio " + in_quotes(path("in/outside.ogg")) +
             " lies outside the chart's folder; put it beside the chart"},
        {"audio through a link that leads out",
         simfile("Link", "linked.ogg"),
         {},
         input +
             ": the audio \"linked.ogg\" lies outside the chart's folder; put it beside the chart"},
        {"audio that is a folder",
         simfile("Folder", "folder.ogg"),
         {},
         path("in/song/folder.ogg") + ": no such audio file (the chart " + input + " names it)"},
        {"audio in a format the game does not play",
         simfile("Wave", "song.wav"),
         {},
         path("in/song/song.wav") +
             ": the game plays song audio from OGG or MP3 files; convert it to OGG (for "
             "instance: ffmpeg -i \"song.wav\" \"song.ogg\"), name that file in the chart, and "
             "import again"},
        {"a title and a file name without a letter to name the song by",
         simfile("!!!", "real.ogg"),
         {},
         path("in/song/___.sm") +
             ": no song name can be made from the title \"!!!\"; name one with --song NAME",
         "___.sm"},
        {"a song name that is a path",
         simfile("Fine", "real.ogg"),
         {"--song", "../../escape"},
         "--song \"../../escape\": a song's name is letters, digits, '-', '_' and '.', starting "
         "with a letter or digit"},
        {"a content folder that is not there",
         simfile("Fine", "real.ogg"),
         {"--into", path("no-such-content")},
         path("no-such-content") + ": not a content folder (no such folder)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Without the link, linked.ogg would simply not exist and the case would test something
        // else.
        if (no_link && c.simfile.find("linked.ogg") != std::string::npos) {
            continue;
        }
        // Each round overwrites the previous song.sm, while the audio files made above stay for
        // all of them.
        write("in/song/" + c.file, c.simfile);
        std::vector<std::string> args{"import", path("in/song/" + c.file)};
        // The usual content folder is added only when the case brings none, since a second --into
        // is a usage error and would give status 2 instead of the refusal under test.
        if (std::find(c.extra.begin(), c.extra.end(), "--into") == c.extra.end()) {
            args.insert(args.end(), {"--into", content()});
        }
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const Run result = run(args);
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, c.error + "\n");
        EXPECT_EQ(result.out, "");
        // names_in lists hidden entries as well, so a scratch folder left behind by a refused
        // import would show up here.
        EXPECT_EQ(names_in(songs()), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(dir_ / "escape"));
    }
}

// Figures in the report read as a person writes them: a tempo of 60000 / 222.2222...
// ms a beat is 270 bpm, not 270.0000000000003.
TEST(ImportReportNumbers, RoundedToWhatAPersonReads) {
    // At most three decimals are kept, rounded, without trailing zeros: 123.4567 gives 123.457,
    // and 0.1 + 0.2, which is slightly above 0.3 in binary, gives 0.3. A value that rounds to zero
    // loses its sign, so -0.0001 is "0" and not "-0", and 1e9 is written without an exponent.
    const std::vector<std::pair<double, std::string>> cases{
        {60000.0 / 222.22222222222, "270"},
        {150.0, "150"},
        {-0.2, "-0.2"},
        {0.1 + 0.2, "0.3"},
        {123.4567, "123.457"},
        {-0.0001, "0"},
        {1e9, "1000000000"},
        {0.0, "0"},
    };
    for (const auto& [value, text] : cases) {
        EXPECT_EQ(decimal_text(value), text) << value;
    }
    // Filled in by hand, with the other fields left at their defaults. The counts of 1 and 0 check
    // singular against plural: "1 hold", "1 section" and "1 event", but "0 changes".
    ImportReport report;
    report.format = "osu!mania";
    report.bpm = 60000.0 / 222.22222222222;
    report.holds = 1;
    report.sections = 1;
    report.events = 1;
    const auto lines = report_lines(report, "out.json", "out");
    // Contains compares whole lines, so the tempo line has to end after the changes here, without
    // the offset and stops that the StepMania report lists.
    EXPECT_THAT(lines, ::testing::Contains("tempo: 270 bpm, 0 changes"));
    EXPECT_THAT(lines, ::testing::Contains("notes: 0 for the player, 0 for the opponent; 1 hold"));
    EXPECT_THAT(lines, ::testing::Contains("wrote: out.json (1 section, 1 event)"));
}

TEST(SongSlug, TitlesBecomeSafeFolderNames) {
    // Each run of characters other than ASCII letters and digits becomes one hyphen, none stays at
    // either end, and capitals are lowered. In "Über_Café 2" the Ü falls away at the start, the
    // underscore turns into a hyphen, and é with the space after it makes a single one: ber-caf-2.
    // A title with nothing usable gives an empty slug, which callers have to handle.
    const std::vector<std::pair<std::string, std::string>> cases{
        {"Bring In", "bring-in"},
        {"  Lantern Walk (Night Mix)!  ", "lantern-walk-night-mix"},
        {"../../etc/passwd", "etc-passwd"},
        {"C:\\Songs\\Tune", "c-songs-tune"},
        {"Über_Café 2", "ber-caf-2"},
        {"夜の歌", ""},
        {"...", ""},
    };
    for (const auto& [title, slug] : cases) {
        EXPECT_EQ(song_slug(title), slug) << title;
        // Ties the two functions together: a slug that is not empty must also pass as a song name.
        EXPECT_TRUE(slug.empty() || is_song_name(slug)) << slug;
    }
    // Path separators, spaces and a leading dot or hyphen are refused. So is "a..b", although
    // single dots inside a name are accepted, as "v1.5-mix" below shows.
    for (const std::string name : {"", ".", "..", ".hidden", "a/b", "a\\b", "a..b", "-x", "a b"}) {
        EXPECT_FALSE(is_song_name(name)) << name;
    }
    // A name may hold more than song_slug would produce: capitals, underscores and dots are
    // accepted when someone types them.
    for (const std::string name : {"tune", "Tune_2", "v1.5-mix"}) {
        EXPECT_TRUE(is_song_name(name)) << name;
    }
}

}  // namespace
}  // namespace pelmarino::chart_import
