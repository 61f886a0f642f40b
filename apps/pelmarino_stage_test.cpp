/*
 * Plays the stage test of one song in real time, with SDL input and sound. The arguments and the
 * player's settings are read first, then the platform, clock, events, audio and presence are built
 * and gathered in one context for run_stage_test. What that returns becomes the exit status.
 */
#include <functional>
#include <string>

#include "command_line/command_line.hpp"
#include "conductor/stage_test.hpp"
#include "discord/ipc_presence.hpp"
#include "gui/game.hpp"
#include "gui/player_settings.hpp"
#include "platform/platform.hpp"

#include <utility>

namespace {

int run(const pelmarino::command_line::Arguments& arguments) {
    const pelmarino::Practice practice = pelmarino::read_practice(
        arguments.value("--from"), arguments.value("--rate"), arguments.value("--loop"));
    const std::string song = arguments.value("--song").value_or(pelmarino::STAGE_TEST_SONG);
    pelmarino::require_song(song);
    // Read before anything opens: a bad file is warned of and the game plays.
    pelmarino::settings::Settings settings = pelmarino::gui::load_player_settings();
    // Declared before the clock, events and audio, so it is destroyed after them.
    pelmarino::Platform platform(pelmarino::gui::player_pad_mappings());
    pelmarino::RealClock clock;
    pelmarino::SdlEventSource events;
    // Presses are judged at the moment they were made, on the stage's clock.
    events.set_clock(clock);
    pelmarino::Audio audio(clock);
    pelmarino::discord::IpcPresence presence;
    // No window is handed over, unlike the scripted run, which needs one to observe frames. The
    // settings are moved from and must not be read below.
    pelmarino::StageTestContext context{clock,    events,  audio,
                                        presence, nullptr, std::move(settings)};
    context.song = song;
    context.practice = practice;
    context.results = pelmarino::player_results_setup();
    return pelmarino::run_stage_test(context);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace pelmarino;
    return gui::guarded_main([&] {
        return command_line::play_content(command_line::STAGE_TEST, argc, argv,
                                          std::function<int(const command_line::Arguments&)>(&run));
    });
}
