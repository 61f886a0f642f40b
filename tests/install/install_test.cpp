// The game as installed: `cmake --install` into a prefix that was then moved
// (see install_and_move.cmake), its programs run from a folder of their own;
// and the Debian package CPack makes.
#include "core/utf8_path.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"
#include "run_process.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pelmarino::testing {
namespace {

namespace fs = std::filesystem;

// Has to be absolute: the programs run in a folder of their own, where a relative path would lead
// elsewhere.
const fs::path PREFIX = PELMARINO_INSTALLED;
const std::string VERSION = PELMARINO_VERSION;

std::string bin(const std::string& program) {
    return path_text(PREFIX / "bin" / program);
}

// A fresh empty folder, removed with the object: where the programs are run from.
class Folder {
  public:
    // The process id keeps test processes that run at the same time apart. Within one process two
    // living objects must not share a name, as the second would empty the first one's folder.
    explicit Folder(const std::string& name)
        : path_(fs::temp_directory_path() /
                ("pelmarino-" + name + "-" + std::to_string(::getpid()))) {
        // Clears what an earlier process with the same id may have left behind.
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~Folder() { fs::remove_all(path_); }
    // A copy would remove the folder while the other object still uses it.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    const fs::path& path() const { return path_; }
    std::string str() const { return path_text(path_); }

  private:
    fs::path path_;
};

// Gives an empty string for a file that cannot be opened, so callers have to check that it exists
// or look for text in the result.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(InstalledTreeTest, ProgramsAnswerHelpAndVersionFromAnotherFolder) {
    const Folder here("elsewhere");
    for (const std::string program : {"pelmarino", "pelmarino-stage-test", "pelmarino-scenario"}) {
        const ProcessResult version = run_process({bin(program), "--version"}, here.str());
        EXPECT_EQ(version.status, 0) << program << ": " << version.err;
        EXPECT_EQ(version.out, program + " " + VERSION + "\n");
        const ProcessResult help = run_process({bin(program), "--help"}, here.str());
        EXPECT_EQ(help.status, 0) << program << ": " << help.err;
        // rfind with position 0 tests for a prefix. The space after the name matters: without it
        // "pelmarino" would also accept the usage line of "pelmarino-stage-test".
        EXPECT_EQ(help.out.rfind("usage: " + program + " ", 0), 0u) << help.out;
        EXPECT_EQ(help.err, "");
    }
}

TEST(InstalledTreeTest, GameAndStageTestStartOnTheInstalledDemoFromAnotherFolder) {
    const Folder here("elsewhere");
    for (const std::string program : {"pelmarino", "pelmarino-stage-test"}) {
        // No content folder is passed, so each program has to find the installed demo by itself,
        // whatever folder it is started from.
        const ProcessResult run = run_until_quit({bin(program)}, here.str());
        EXPECT_EQ(run.signal, 0) << program;
        EXPECT_EQ(run.status, 0) << program << ": " << run.err;
    }
}

TEST(InstalledTreeTest, ScenarioRunnerPlaysTheInstalledDemo) {
    const Folder here("elsewhere");
    const fs::path shot = here.path() / "menu.png";
    {
        // The inner scope closes the stream, so the script is on disk in full before the runner
        // reads it.
        std::ofstream script(here.path() / "menu.txt");
        script << "frame 2 capture " << path_text(shot) << "\nframe 3 quit\n";
    }
    // The script is named relative to the folder the runner is started in, the content by its full
    // path.
    const ProcessResult run = run_process(
        {bin("pelmarino-scenario"), "menu.txt", path_text(PREFIX / "share/pelmarino")}, here.str());
    // Fatal, because without a successful run there may be no picture to load.
    ASSERT_EQ(run.status, 0) << run.err;
    Platform platform;
    const SurfacePtr menu = load_image(shot, Alpha::opaque);
    // The start menu's first option box is selected: its outline is hot pink.
    EXPECT_EQ(read_pixel(*menu, 60, 451), (Color{255, 105, 180, 255}));
}

// The stage test entry's song with a video from its start: the installed
// programs find the installed decoder module, and the video covers the stage.
TEST(InstalledTreeTest, StageVideoPlays) {
    const Folder here("elsewhere");
    const fs::path demo = PREFIX / "share/pelmarino";
    ContentCopy content(path_text(demo));
    const std::string chart = "assets/minigame/songs/morrowlark/morrowlark.json";
    nlohmann::json song = nlohmann::json::parse(content.read(chart));
    // Replaces the song's whole event list with one event at 100, well ahead of the capture at
    // 500ms.
    song["song"]["events"] = nlohmann::json::parse(R"([[100, [["vid", "", ""]]]])");
    content.write(chart, song.dump());
    const fs::path before = here.path() / "before.png";
    const fs::path during = here.path() / "during.png";
    {
        std::ofstream script(here.path() / "video.txt");
        // The first capture is the reference from before the event; the second is taken once the
        // video has had time to show.
        script << "frame 1 capture " << path_text(before) << "\n"
               << "500ms capture " << path_text(during) << "\n"
               << "520ms quit\n";
    }
    const ProcessResult run = run_process(
        {bin("pelmarino-scenario"), "--stage", "video.txt", content.path()}, here.str());
    ASSERT_EQ(run.status, 0) << run.err;
    // This line tells that the event was reached, not that a picture appeared, which is why the
    // two captures are compared below.
    EXPECT_NE(run.out.find("[EVENT] Play video: assets/video/default.mp4\n"), std::string::npos)
        << run.out;
    EXPECT_EQ(run.out.find("Cannot play videos"), std::string::npos) << run.out;

    // The video covers the stage: all but the foreground, which is drawn over
    // it, has changed since the first frame (without the video, only the
    // characters and the first notes have).
    Platform platform;
    const SurfacePtr first = load_image(before, Alpha::opaque);
    const SurfacePtr shown = load_image(during, Alpha::opaque);
    // Loaded with its alpha, since the loop below picks the points where the foreground is fully
    // transparent.
    const SurfacePtr foreground =
        load_image(demo / "assets/minigame/backgrounds/lakeside/foreground.png", Alpha::per_pixel);
    int open = 0;
    int covered = 0;
    // Samples a grid of 45 rows by 80 columns, 3600 points in all, rather than each of the 921600
    // pixels.
    for (int y = 4; y < 720; y += 16) {
        for (int x = 4; x < 1280; x += 16) {
            // Scales the screen position to the image's own size: in an image 640 wide, x = 20
            // would read column 10. As x stays below 1280, the result stays below the width.
            const Color front =
                read_pixel(*foreground, x * foreground->w / 1280, y * foreground->h / 720);
            if (front.a == 0) {
                ++open;
                covered += read_pixel(*first, x, y) != read_pixel(*shown, x, y) ? 1 : 0;
            }
        }
    }
    // Makes sure that enough points are open for the share to mean something. Of 2000 open points,
    // for instance, more than 1800 must then have changed.
    ASSERT_GT(open, 1000);
    EXPECT_GT(covered, open * 9 / 10) << covered << " of " << open;
}

// The width and height in a PNG file's header.
std::pair<std::uint32_t, std::uint32_t> png_size(const std::string& bytes) {
    // Reads four bytes with the highest first, as PNG stores its numbers: 00 00 01 00 gives 256. A
    // file that is too short makes at() throw, which fails the test.
    const auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (std::size_t i = 0; i < 4; ++i) {
            // The cast keeps a byte of 0x80 or more from being sign-extended where char is signed,
            // which would set all the higher bits.
            v = (v << 8) | static_cast<unsigned char>(bytes.at(at + i));
        }
        return v;
    };
    EXPECT_EQ(bytes.substr(1, 3), "PNG");
    // The header chunk's data starts at byte 16, after the 8-byte signature, the chunk's length
    // and its type. The width comes first, then the height.
    return {word(16), word(20)};
}

TEST(InstalledTreeTest, DesktopEntryIconsManualAndLicences) {
    const Folder here("elsewhere");
    const ProcessResult desktop =
        run_process({"/usr/bin/desktop-file-validate",
                     path_text(PREFIX / "share/applications/pelmarino.desktop")},
                    here.str());
    EXPECT_EQ(desktop.status, 0) << desktop.out << desktop.err;
    // The validator can warn and still exit with 0, so it must also print nothing.
    EXPECT_EQ(desktop.out + desktop.err, "");

    // The theme's usual sizes, each drawn at its size.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256}) {
        const std::string name = std::to_string(size) + "x" + std::to_string(size);
        const fs::path icon = PREFIX / "share/icons/hicolor" / name / "apps/pelmarino.png";
        // Fatal and checked first: for a missing file read_file gives an empty string, on which
        // png_size would throw.
        ASSERT_TRUE(fs::is_regular_file(icon)) << icon;
        EXPECT_EQ(png_size(read_file(icon)),
                  std::make_pair(std::uint32_t(size), std::uint32_t(size)))
            << icon;
    }

    // The manual page reads without a warning, under each program's name.
    for (const std::string program : {"pelmarino", "pelmarino-stage-test", "pelmarino-scenario"}) {
        const fs::path page = PREFIX / "share/man/man6" / (program + ".6");
        // Runs from share/man, because a page that includes another one names it relative to
        // there, as in man6/pelmarino.6. The formatted output is thrown away, so what remains to
        // check is the exit status and the warnings on standard error.
        const ProcessResult man = run_process(
            {"/bin/sh", "-c",
             "cd " + path_text(PREFIX / "share/man") +
                 " && LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z man6/" +
                 program + ".6 >/dev/null"},
            here.str());
        EXPECT_EQ(man.status, 0) << page << ": " << man.err;
        EXPECT_EQ(man.err, "") << page;
    }
    // Formats the page again, this time keeping the text, to see that it documents the content
    // folder argument.
    const ProcessResult shown = run_process(
        {"/bin/sh", "-c", "MANWIDTH=80 man -l " + path_text(PREFIX / "share/man/man6/pelmarino.6")},
        here.str());
    EXPECT_NE(shown.out.find("CONTENT_DIR"), std::string::npos) << shown.out << shown.err;

    const std::string copyright = read_file(PREFIX / "share/doc/pelmarino/copyright");
    // The font's notice and its licence, in full.
    EXPECT_NE(copyright.find("Copyright: 2023 The Varela Round Project Authors"), std::string::npos)
        << copyright;
    EXPECT_NE(copyright.find("License: OFL-1.1\n Copyright 2023 The Varela Round Project Authors"),
              std::string::npos);
    EXPECT_NE(copyright.find("\n SIL OPEN FONT LICENSE Version 1.1"), std::string::npos);
    EXPECT_NE(copyright.find("\n OTHER DEALINGS IN THE FONT SOFTWARE."), std::string::npos);
    EXPECT_TRUE(fs::is_regular_file(PREFIX / "share/pelmarino/assets/fonts/OFL.txt"));
}

// The installed programs look for nothing by an absolute path: their library
// folders are relative to where they are.
TEST(InstalledTreeTest, ProgramsSearchLibrariesRelativeToThemselves) {
    const Folder here("elsewhere");
    for (const std::string program : {"pelmarino", "pelmarino-stage-test", "pelmarino-scenario"}) {
        const ProcessResult dynamic =
            run_process({"/usr/bin/readelf", "-d", bin(program)}, here.str());
        ASSERT_EQ(dynamic.status, 0) << dynamic.err;
        std::istringstream lines(dynamic.out);
        int paths = 0;
        for (std::string line; std::getline(lines, line);) {
            // Which of the two tags is written depends on how the linker was set up, so either is
            // accepted.
            if (line.find("(RUNPATH)") == std::string::npos &&
                line.find("(RPATH)") == std::string::npos) {
                continue;
            }
            ++paths;
            // Takes what is between the brackets: from "[$ORIGIN/../lib]" it keeps
            // "$ORIGIN/../lib".
            const std::string list =
                line.substr(line.find('[') + 1, line.rfind(']') - line.find('[') - 1);
            std::istringstream folders(list);
            for (std::string folder; std::getline(folders, folder, ':');) {
                // The loader replaces $ORIGIN with the folder the program is in, so such an entry
                // still holds after the prefix has moved.
                EXPECT_EQ(folder.rfind("$ORIGIN", 0), 0u) << program << ": " << line;
            }
        }
        // Without this count a program with no search path would pass, as the loop above would
        // have checked nothing.
        EXPECT_EQ(paths, 1) << program << ":\n" << dynamic.out;
    }
}

// The fields of a Debian package's control file.
std::map<std::string, std::string> control_fields(const std::string& package,
                                                  const std::string& dir) {
    // With no field named, dpkg-deb prints the whole control file. The package is a bare file
    // name, looked up in dir.
    const ProcessResult info = run_process({"/usr/bin/dpkg-deb", "--field", package}, dir);
    EXPECT_EQ(info.status, 0) << info.err;
    std::map<std::string, std::string> fields;
    std::istringstream lines(info.out);
    for (std::string line; std::getline(lines, line);) {
        // Splits at the first ": ", so "Section: games" becomes "Section" and "games". Lines that
        // begin with a space continue the field above and are skipped, which leaves a long
        // description with its first line only.
        const auto colon = line.find(": ");
        if (colon != std::string::npos && line[0] != ' ') {
            fields[line.substr(0, colon)] = line.substr(colon + 2);
        }
    }
    return fields;
}

TEST(DebianPackageTest, NamedVersionedWithDependenciesFromTheBinaries) {
    const Folder here("package");
    // CPack takes its settings from the build tree but writes to the temporary folder, so the
    // build tree gets no package and the search below finds just this one.
    const ProcessResult pack =
        run_process({PELMARINO_CPACK, "-G", "DEB", "--config",
                     std::string(PELMARINO_BUILD_DIR) + "/CPackConfig.cmake", "-B", here.str()},
                    here.str());
    ASSERT_EQ(pack.status, 0) << pack.out << pack.err;
    std::string package;
    for (const auto& entry : fs::directory_iterator(here.path())) {
        if (entry.path().extension() == ".deb") {
            package = path_text(entry.path().filename());
        }
    }
    // If no package was found the name is empty and this fails too. What follows the version, the
    // architecture, is left open because it depends on the machine.
    ASSERT_EQ(package.rfind("pelmarino_" + VERSION + "_", 0), 0u) << package;

    // Not const, because reading with [] inserts a missing field as an empty string; the check on
    // that field then fails instead of throwing.
    auto fields = control_fields(package, here.str());
    EXPECT_EQ(fields["Package"], "pelmarino");
    EXPECT_EQ(fields["Version"], VERSION);
    EXPECT_EQ(fields["Section"], "games");
    EXPECT_NE(fields["Maintainer"].find('@'), std::string::npos) << fields["Maintainer"];
    // From the programs, from the video decoder module, and the default font.
    const std::string depends = fields["Depends"];
    // Looked for as parts of the list, so a version number that follows a name, as in the OpenCV
    // packages, does not matter.
    for (const std::string needed : {"libsdl2-2.0-0", "libsdl2-mixer-2.0-0", "libopencv-core",
                                     "libopencv-videoio", "libc6", "fonts-freefont-ttf"}) {
        EXPECT_NE(depends.find(needed), std::string::npos) << needed << " in " << depends;
    }

    const ProcessResult contents =
        run_process({"/usr/bin/dpkg-deb", "--contents", package}, here.str());
    ASSERT_EQ(contents.status, 0) << contents.err;
    for (const std::string file :
         {"./usr/bin/pelmarino", "./usr/bin/pelmarino-stage-test",
          "./usr/lib/pelmarino/libpelmarino_video_decoder.so", "./usr/share/pelmarino/story.json",
          "./usr/share/applications/pelmarino.desktop",
          "./usr/share/icons/hicolor/48x48/apps/pelmarino.png", "./usr/share/man/man6/pelmarino.6",
          "./usr/share/doc/pelmarino/copyright"}) {
        // The path must fill the end of its line, from the space before it to the newline.
        // Otherwise "./usr/bin/pelmarino" would be found in the line of
        // "./usr/bin/pelmarino-stage-test".
        EXPECT_NE(contents.out.find(" " + file + "\n"), std::string::npos) << file;
    }
}

}  // namespace
}  // namespace pelmarino::testing
