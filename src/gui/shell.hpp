// The application shell: start-up, the 30 fps main loop, the start menu and the
// menu screens. Story mode plugs in through StoryMode.
#pragma once

#include "discord/presence.hpp"
#include "gui/story_seam.hpp"
#include "gui/widgets.hpp"
#include "platform/audio.hpp"
#include "platform/clock.hpp"
#include "platform/display.hpp"
#include "platform/events.hpp"
#include "settings/settings.hpp"

#include <array>
#include <string>

namespace pelmarino::gui {

inline const std::array<std::string, 3> start_options = {"Start Game", "Load (Disabled)", "Exit"};
inline constexpr int kMenuFps = 30;

// Everything the shell drives, made by its caller: the real game passes the
// platform's own, the scenario runner and tests pass manual ones.
struct ShellContext {
    Display& display;
    Clock& clock;
    EventSource& events;
    Audio& audio;
    discord::Presence& presence;
    // The fonts that draw what the game's fonts lack, made for the content.
    FontChain& fonts;
    // The player's settings; the defaults play as the game always did.
    settings::Settings settings{};
};

// Runs the game from start-up to the quit request; returns the exit status.
int run_gui(ShellContext& context, StoryMode& story);

// Streams content::song_file(song_name, song_type), `loops` repeats after the
// first play.
void load_song(Audio& audio, const std::string& song_name = "song",
               const std::string& song_type = "mp3", int loops = 0);

// The backdrop file is looked at on every call and decoded again only when it
// changed, so an edited image shows at once.
void draw_start_screen(SDL_Surface& screen, int selected_option,
                       const std::array<std::string, 3>& options, DrawCache& cache);
void draw_glitched_menu(SDL_Surface& screen, FontFileCache& fonts);

// The start menu's state and key table.
struct StartMenu {
    bool in_start_screen = true;
    int selected_option = 0;
};
enum class MenuAction { none, start_game, load_disabled, exit };
MenuAction apply_start_menu_key(StartMenu& menu, const Event& event);

}  // namespace pelmarino::gui
