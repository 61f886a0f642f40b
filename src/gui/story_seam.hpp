// How the shell hands control to story mode once "Start Game" is chosen.
#pragma once

#include "platform/events.hpp"

#include <SDL_surface.h>

namespace pelmarino::gui {

enum class KeyResult {
    go_on,      // handle the next event of this frame
    drop_rest,  // drop the events of this frame not yet handled
};

class StoryMode {
  public:
    virtual ~StoryMode() = default;
    // Once at start-up: builds the presenters and reads the story script.
    virtual void prepare() = 0;
    // When "Start Game" is chosen, before the story's first frame.
    virtual void begin() {}
    // One key-down after the start screen was left, auto-repeats of a held key
    // included (`Event::repeat`): only text entry takes those as presses.
    virtual KeyResult handle_key(const Event& event, SDL_Surface& screen) = 0;
    // Every other event after the start screen was left except a quit
    // request: key-ups, the mouse, gamepad buttons the menus do not take.
    virtual KeyResult handle_event(const Event& /*event*/, SDL_Surface& /*screen*/) {
        return KeyResult::go_on;
    }
    // The whole frame except the white fill.
    virtual void draw(SDL_Surface& screen) = 0;
    // Once when the main loop has ended.
    virtual void end() {}
};

}  // namespace pelmarino::gui
