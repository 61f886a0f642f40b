#include "gui/game.hpp"

#include "core/error.hpp"
#include "discord/ipc_presence.hpp"
#include "gui/launcher.hpp"
#include "gui/shell.hpp"
#include "gui/story_flow.hpp"
#include "gui/widgets.hpp"
#include "platform/platform.hpp"
#include "platform/player_settings.hpp"
#include "reading/read_pages.hpp"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <utility>

namespace pelmarino::gui {

namespace {

// $XDG_DATA_HOME/pelmarino, or ~/.local/share/pelmarino. Interim: the core's
// data folder replaces this once it is on main.
std::filesystem::path player_data_dir() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') {
        return std::filesystem::path(data) / "pelmarino";
    }
    const char* home = std::getenv("HOME");
    return std::filesystem::path(home != nullptr ? home : ".") / ".local/share/pelmarino";
}

// Interim: the core's atomic writer replaces this once it is on main.
void write_whole(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    const std::filesystem::path temporary = path.string() + ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.flush();
        if (!out) {
            throw Error(path.string() + ": cannot write");
        }
    }
    std::filesystem::rename(temporary, path);
}

}  // namespace

int run_game_with(ShellContext& context) {
    StageSprites sprites;
    // The records of plays go beside the pages read, written whole.
    ResultsSetup results = player_results_setup();
    results.records_folder = player_data_dir() / "records";
    results.write_file = [](const std::filesystem::path& path, std::string_view text) {
        write_whole(path, std::string(text));
    };
    StageContext stage{context.display, context.clock,    context.events,    context.audio,
                       sprites,         context.settings, std::move(results)};
    context.audio.set_volume(context.settings.volume);
    // The pages read in this content folder (the working directory) on
    // earlier runs; a bad file is warned of and reading starts afresh.
    const std::filesystem::path content = std::filesystem::current_path();
    reading::ReadPagesFile read_pages(
        reading::read_pages_path(player_data_dir(), content), content.string(), &write_whole,
        [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); });
    StoryFlow story(
        context.display, context.clock, context.presence,
        [&stage](SDL_Surface& screen, const std::string& song_name) {
            run_rhythm_minigame(stage, screen, song_name);
        },
        // While the story is read: ready long before the first stage.
        [&sprites] { sprites.preload(); },
        {.typing_speed = context.settings.typing_speed,
         .reduce_flashing = context.settings.reduce_flashing,
         .read_pages = &read_pages});
    return run_gui(context, story);
}

int run_game() {
    return run_with_platform(&run_game_with);
}

int run_with_platform(const std::function<int(ShellContext&)>& body) {
    // Read before anything opens: a bad file is warned of and the game plays.
    settings::Settings settings = load_player_settings();
    Platform platform;
    Display display(SCREEN_WIDTH, SCREEN_HEIGHT, Display::Mode::fullscreen);
    RealClock clock;
    SdlEventSource events;
    events.set_clock(clock);
    Audio audio(clock);
    discord::IpcPresence presence;
    ShellContext context{display, clock, events, audio, presence, std::move(settings)};
    return body(context);
}

int guarded_main(const std::function<int()>& body) {
    try {
        return body();
    } catch (const std::exception& e) {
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
