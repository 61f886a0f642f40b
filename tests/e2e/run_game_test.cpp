// Runs the real game binary headless and ends it with a quit request.
#include "content_dir.hpp"
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <csignal>
#include <cstdlib>
#include <string>

namespace pelmarino {
namespace {

struct Outcome {
    int status = -1;
    bool signalled = false;
};

// Starts the game in `dir` with a quit request already waiting: SIGTERM is
// sent while it is blocked, so it is delivered the moment the game is ready
// to take it as a quit request, and never kills the process outright.
Outcome run_game_until_quit(const std::string& dir) {
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // Blocked before the fork, so that the child is born with it blocked.
    sigset_t previous;
    sigprocmask(SIG_BLOCK, &term, &previous);
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        execl(PELMARINO_BINARY, PELMARINO_BINARY, static_cast<char*>(nullptr));
        _exit(127);
    }
    sigprocmask(SIG_SETMASK, &previous, nullptr);
    kill(pid, SIGTERM);
    int raw = 0;
    waitpid(pid, &raw, 0);
    Outcome outcome;
    outcome.signalled = WIFSIGNALED(raw);
    outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return outcome;
}

TEST(RunGameTest, QuitRequestOnTheStartScreenEndsWithStatusZero) {
    std::string dir;
    {
        Platform platform;  // for writing the fixture images
        testing::ContentDir content;
        content.write_shell_assets();
        const Outcome outcome = run_game_until_quit(content.path().string());
        EXPECT_FALSE(outcome.signalled);
        EXPECT_EQ(outcome.status, 0);
    }
}

#ifdef PELMARINO_DEMO_DIR
TEST(RunGameTest, DemoContentStartsAndQuits) {
    const Outcome outcome = run_game_until_quit(PELMARINO_DEMO_DIR);
    EXPECT_FALSE(outcome.signalled);
    EXPECT_EQ(outcome.status, 0);
}
#endif

}  // namespace
}  // namespace pelmarino
