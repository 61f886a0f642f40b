// pelmarino-scenario: plays a scripted run of the game headless.
//
//   pelmarino-scenario SCRIPT [CONTENT_DIR]
//
// Runs the real game in CONTENT_DIR (default: the working directory) with the
// dummy video and audio drivers on a manual clock that the frame limiter
// advances by the frame period, feeding the script's inputs and saving its
// captures (paths relative to CONTENT_DIR). The game's log lines go to
// standard output as usual.
#include "discord/ipc_presence.hpp"
#include "gui/game.hpp"
#include "gui/widgets.hpp"
#include "platform/error.hpp"
#include "platform/platform.hpp"
#include "scenario/scenario.hpp"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

int run_scenario(const std::filesystem::path& script_path,
                 const std::filesystem::path& content_dir) {
    using namespace pelmarino;
    auto steps = scenario::load_script(script_path);
    std::filesystem::current_path(content_dir);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    Platform platform;
    Display display(gui::SCREEN_WIDTH, gui::SCREEN_HEIGHT, Display::Mode::fullscreen);
    ManualClock clock;
    scenario::Driver driver(std::move(steps), clock);
    display.set_present_observer([&](const SDL_Surface& canvas) { driver.frame_shown(canvas); });
    Audio audio;
    discord::NullPresence presence;
    gui::ShellContext context{display, clock, driver, audio, presence};
    return gui::run_game_with(context);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: pelmarino-scenario SCRIPT [CONTENT_DIR]\n");
        return 2;
    }
    const auto script = std::filesystem::absolute(argv[1]);
    const auto dir = argc == 3 ? std::filesystem::path(argv[2]) : std::filesystem::current_path();
    return pelmarino::gui::guarded_main([&] { return run_scenario(script, dir); });
}
