// Launching the rhythm stage from a game page: the stage's sprites and sides
// are built, the song plays and the stage loop runs until a quit request,
// which the stage consumes before control comes back to story mode.
#pragma once

#include "conductor/results_panel.hpp"
#include "gui/stage_sprites.hpp"
#include "platform/audio.hpp"
#include "platform/clock.hpp"
#include "platform/display.hpp"
#include "platform/events.hpp"
#include "platform/font_fallback.hpp"
#include "settings/settings.hpp"

#include <SDL_surface.h>

#include <string>

namespace pelmarino::gui {

// What the stage runs on, owned by the caller: the game passes its own,
// tests and the scenario runner pass a manual clock and scripted events.
struct StageContext {
    Display& display;  // shows each finished frame
    Clock& clock;
    EventSource& events;
    Audio& audio;
    StageSprites& sprites;  // read ahead and kept between stages
    FontChain& fonts;       // draws what the loading frame's font lacks
    // The binds, downscroll and timing offsets of the player's settings; an
    // offset saved from the results is kept here for the next stage.
    settings::Settings settings{};
    // Where plays are recorded and the offset saved.
    ResultsSetup results{};
};

// Until the stage's sprites are read (read ahead, they usually are), shows a
// frame saying that the song is loading, with how far reading has come, and
// keeps answering the window. False when a quit request came meanwhile: it is
// consumed, as the stage consumes its own, and no song starts.
bool wait_for_stage_sprites(StageContext& context, SDL_Surface& screen,
                            const std::string& song_name);

// Runs the stage for one song on `screen` and returns after the frame in which
// a quit request came, or the player went on from the results or left the song
// from the pause menu; a song asked for again (Restart, on the pause menu or
// the results) is played on a stage built anew. After a quit request the
// song's audio is not stopped; leaving from the pause menu ends it.
void run_rhythm_minigame(StageContext& context, SDL_Surface& screen,
                         const std::string& song_name = "tutorial");

}  // namespace pelmarino::gui
