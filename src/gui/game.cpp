/*
 * Builds the services the game needs, hands them to a body as one context and turns a failure into
 * an exit status. run_game passes run_game_with to run_with_platform, which owns the services for
 * as long as the body runs. run_game_with adds what story and stages share, the sprites and the
 * record of read pages, and starts the shell. Exceptions pass through all of these; guarded_main,
 * wrapped around them by the caller, is where they end.
 */
#include "gui/game.hpp"

#include "conductor/conductor.hpp"
#include "core/atomic_file.hpp"
#include "core/utf8_path.hpp"
#include "core/xdg.hpp"
#include "discord/ipc_presence.hpp"
#include "gui/launcher.hpp"
#include "gui/player_settings.hpp"
#include "gui/shell.hpp"
#include "gui/story_flow.hpp"
#include "gui/widgets.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "reading/read_pages.hpp"

#include <cmath>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

namespace pelmarino::gui {

int run_game_with(ShellContext& context) {
    StageSprites sprites;
    ResultsSetup results = player_results_setup();
    StageContext stage{context.display, context.clock, context.events,   context.audio,
                       sprites,         context.fonts, context.settings, std::move(results)};
    context.audio.set_gains(audio_gains(context.settings.volume));
    // The pages read in this content folder (the working directory) on
    // earlier runs; a bad file is warned of and reading starts afresh.
    const std::filesystem::path content = std::filesystem::current_path();
    reading::ReadPagesFile read_pages(
        reading::read_pages_path(data_dir(), content), path_text(content),
        [](const std::filesystem::path& path, const std::string& text) {
            write_file_atomically(path, text);
        },
        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    // The story holds callbacks that refer to `stage` and `sprites`, and a pointer to
    // `read_pages`; all three are declared before it and so outlive it. The delay setting is in
    // seconds and is rounded to whole milliseconds: 1.5 becomes 1500.
    StoryFlow story(
        context.display, context.clock, context.presence, context.fonts,
        [&stage](SDL_Surface& screen, const std::string& song_name) {
            run_rhythm_minigame(stage, screen, song_name);
        },
        // While the story is read: ready long before the first stage.
        [&sprites] { sprites.preload(); },
        {.typing_speed = context.settings.typing_speed,
         .reduce_flashing = context.settings.reduce_flashing,
         .auto_forward = context.settings.auto_forward,
         .auto_forward_delay_ms = std::llround(context.settings.auto_forward_delay * 1000.0),
         .skip_unread = context.settings.skip_unread,
         .read_pages = &read_pages});
    return run_gui(context, story);
}

int run_game() {
    return run_with_platform(&run_game_with);
}

// The order of the locals matters: they are destroyed in reverse, so the platform goes last and
// the clock outlives the events and audio that were given it. If one fails to open, those already
// built are closed as the exception leaves.
int run_with_platform(const std::function<int(ShellContext&)>& body) {
    // Read before anything opens: a bad file is warned of and the game plays.
    settings::Settings settings = load_player_settings();
    Platform platform(player_pad_mappings());
    // The game runs in its content's folder.
    FontChain fonts(std::filesystem::absolute(kGameFontPath),
                    std::filesystem::absolute(kContentFontsDir));
    Display display(SCREEN_WIDTH, SCREEN_HEIGHT, Display::Mode::fullscreen);
    RealClock clock;
    SdlEventSource events;
    events.set_clock(clock);
    Audio audio(clock);
    discord::IpcPresence presence;
    ShellContext context{display, clock, events, audio, presence, fonts, std::move(settings)};
    return body(context);
}

// Returns the body's own status when nothing is thrown. Only exceptions are turned into status 1;
// a crash by signal still ends the process.
int guarded_main(const std::function<int()>& body) {
    try {
        return body();
    } catch (const std::exception& e) {
        // Copied because what() gives read-only text. Each break becomes one space, so "a\r\nb"
        // prints with two between the letters.
        std::string line = e.what();
        // One line, whatever the message carries.
        for (char& c : line) {
            if (c == '\n' || c == '\r') {
                c = ' ';
            }
        }
        std::fprintf(stderr, "error: %s\n", line.c_str());
        return 1;
    } catch (...) {
        std::fprintf(stderr, "error: unknown failure\n");
        return 1;
    }
}

}  // namespace pelmarino::gui
