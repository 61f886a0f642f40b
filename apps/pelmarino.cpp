/*
 * Starts the game, or shows the calibration or settings screen in its place, each on the file at
 * settings_path(). The int returned by the chosen branch goes back through play_content and
 * guarded_main to become the exit status.
 */
#include "command_line/command_line.hpp"
#include "gui/game.hpp"
#include "gui/settings_run.hpp"
#include "settings/settings.hpp"

int main(int argc, char** argv) {
    using namespace pelmarino;
    return gui::guarded_main([&] {
        return command_line::play_content(
            command_line::GAME, argc, argv, [](const command_line::Arguments& arguments) {
                // Tested before --settings, so calibration wins if both are present.
                if (arguments.has("--calibrate")) {
                    return gui::run_with_platform([](gui::ShellContext& context) {
                        return gui::run_calibration_screen(context, settings::settings_path());
                    });
                }
                if (arguments.has("--settings")) {
                    return gui::run_with_platform([](gui::ShellContext& context) {
                        return gui::run_settings_screen(context, settings::settings_path());
                    });
                }
                return gui::run_game();
            });
    });
}
