// Standard error of the programs holds only their own lines: the libraries'
// messages about a missing sound card, a damaged MP3 or where sound goes stay
// off it.
#include "run_process.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmarino::testing {
namespace {

// An MP3 whose ID3 tag claims no length and whose middle is torn frames, the
// kind of damage the decoder skips over while it complains about each frame.
std::string damaged_mp3() {
    std::string frame(417, '\0');
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFB);
    frame[2] = static_cast<char>(0x90);
    frame[3] = static_cast<char>(0x64);
    std::string mp3("ID3\3\0\0\0\0\0\0", 10);
    for (int i = 0; i < 20; ++i) {
        mp3 += frame;
    }
    for (int i = 0; i < 50; ++i) {
        mp3 += std::string("\xFF\xFB\0garbage", 10);
    }
    for (int i = 0; i < 20; ++i) {
        mp3 += frame;
    }
    return mp3;
}

struct Machine {
    const char* name;
    std::vector<std::string> environment;  // set over the dummy drivers
    std::string out_contains;              // a line of the game's own
};

TEST(QuietStandardError, OnlyTheGamesOwnLines) {
    ContentCopy content(PELMARINO_DEMO_DIR);
    content.write("assets/minigame/songs/brambleway/brambleway.mp3", damaged_mp3());
    const std::vector<Machine> machines{
        // ALSA without the device it is told to open, as on a machine with no
        // sound card: the game runs silent and says so on standard output.
        {"no sound card",
         {"SDL_AUDIODRIVER=alsa", "AUDIODEV=pelmarino-no-such-device"},
         "Audio unavailable, running silent: "},
        {"a damaged MP3 on a working device", {}, "Section 0: "},
        // SDL's notice that sound goes to a file is its own log, not the game's.
        {"sound written to a file",
         {"SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + content.path() + "/sound.raw"},
         "Section 0: "},
    };
    for (const Machine& machine : machines) {
        SCOPED_TRACE(machine.name);
        std::vector<std::string> argv{"/usr/bin/env"};
        argv.insert(argv.end(), machine.environment.begin(), machine.environment.end());
        argv.insert(argv.end(), {PELMARINO_STAGE_TEST_BINARY, "--song", "brambleway"});
        const ProcessResult run = run_until_quit(argv, content.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_EQ(run.err, "");
        EXPECT_THAT(run.out, ::testing::HasSubstr(machine.out_contains));
    }
}

}  // namespace
}  // namespace pelmarino::testing
