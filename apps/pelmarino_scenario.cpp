// pelmarino-scenario: plays a scripted run of the game headless.
//
//   pelmarino-scenario [--help] [--version] [--stage [--song NAME]
//                      [--from TIME | --loop A-B] [--rate R]] SCRIPT [CONTENT_DIR]
//
// With --stage it runs the stage test entry instead of the game (its song
// and practice options as the entry takes them), with
// --settings the settings screen and with --calibrate the calibration (both
// on the player's settings file, under $XDG_CONFIG_HOME).
// Runs the real game in CONTENT_DIR (default: the working directory) with the
// dummy video and audio drivers on a manual clock that the frame limiter
// advances by the frame period, feeding the script's inputs and saving its
// captures (paths relative to CONTENT_DIR). The game's log lines go to
// standard output as usual.
#include "command_line/command_line.hpp"
#include "conductor/stage_test.hpp"
#include "core/error.hpp"
#include "discord/ipc_presence.hpp"
#include "gui/game.hpp"
#include "gui/player_settings.hpp"
#include "gui/settings_run.hpp"
#include "gui/widgets.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "scenario/scenario.hpp"

#include <SDL_stdinc.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <utility>

namespace {

enum class Entry { game, stage, settings, calibrate };

// What --stage plays.
struct StageChoice {
    std::string song = pelmarino::STAGE_TEST_SONG;
    pelmarino::Practice practice{};
};

int run_scenario(const std::filesystem::path& script_path, const std::filesystem::path& content_dir,
                 Entry entry, const StageChoice& stage) {
    using namespace pelmarino;
    auto steps = scenario::load_script(script_path);
    // The player's settings file, as the game reads it.
    settings::Settings settings = gui::load_player_settings();
    std::filesystem::current_path(content_dir);
    if (entry == Entry::stage) {
        require_song(stage.song);
    }
    SDL_setenv("SDL_VIDEODRIVER", "dummy", 1);
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 1);
    Platform platform(gui::player_pad_mappings());
    // Song time too runs on this clock: the audio below reports no device
    // position, so the dummy device's own pace never reaches the stage.
    ManualClock clock;
    scenario::Driver driver(std::move(steps), clock);
    if (entry == Entry::stage) {
        Audio audio;
        discord::NullPresence presence;
        StageTestWindow window;
        window.set_present_observer([&](const SDL_Surface& canvas) { driver.frame_shown(canvas); });
        StageTestContext context{clock, driver, audio, presence, &window, std::move(settings)};
        context.song = stage.song;
        context.practice = stage.practice;
        context.results = player_results_setup();
        return run_stage_test(context);
    }
    FontChain fonts(std::filesystem::absolute(kGameFontPath),
                    std::filesystem::absolute(kContentFontsDir));
    Display display(gui::SCREEN_WIDTH, gui::SCREEN_HEIGHT, Display::Mode::fullscreen);
    display.set_present_observer([&](const SDL_Surface& canvas) { driver.frame_shown(canvas); });
    Audio audio;
    discord::NullPresence presence;
    gui::ShellContext context{display, clock, driver, audio, presence, fonts, std::move(settings)};
    switch (entry) {
        case Entry::settings:
            return gui::run_settings_screen(context, settings::settings_path());
        case Entry::calibrate:
            return gui::run_calibration_screen(context, settings::settings_path());
        default:
            return gui::run_game_with(context);
    }
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pelmarino;
    const auto reading =
        command_line::read_arguments(command_line::SCENARIO, argc, argv, std::cout, std::cerr);
    if (!reading.run) {
        return reading.status;
    }
    const auto& operands = reading.run->operands;
    const auto script = std::filesystem::absolute(operands[0]);
    const auto dir =
        operands.size() == 2 ? std::filesystem::path(operands[1]) : std::filesystem::current_path();
    const Entry entry = reading.run->has("--stage")       ? Entry::stage
                        : reading.run->has("--settings")  ? Entry::settings
                        : reading.run->has("--calibrate") ? Entry::calibrate
                                                          : Entry::game;
    const auto& run = *reading.run;
    if (entry != Entry::stage && !run.values.empty()) {
        std::cerr << "pelmarino-scenario: option '" << run.values.front().first
                  << "' needs --stage\n"
                  << command_line::usage_line(command_line::SCENARIO) << "\n";
        return 2;
    }
    return gui::guarded_main([&] {
        StageChoice stage;
        stage.song = run.value("--song").value_or(STAGE_TEST_SONG);
        stage.practice =
            read_practice(run.value("--from"), run.value("--rate"), run.value("--loop"));
        return run_scenario(script, dir, entry, stage);
    });
}
