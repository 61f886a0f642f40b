// Scripted, headless runs of the game: a small text script of timed inputs is
// played into the game's own loops on a manual clock, and chosen frames are
// saved as PNG files.
//
// One step a line; blank lines and text after '#' are ignored:
//   frame 12 key Return          key-down now, key-up on the next frame
//   frame 12 down Left           key-down only (hold it)
//   frame 12 down Left repeat 30ms after 500ms
//                                hold it with the keyboard's auto-repeat: the
//                                key-down is sent again, marked as a repeat,
//                                500 ms after it and then every 30 ms until its
//                                up (without "after": first one interval after)
//   frame 40 up Left             key-up
//   frame 12 type "Wren"         one key-down (and key-up) per character
//   1500ms key A "a"             at song-independent clock time 1500 ms; the
//                                quoted text is what the key produced
//   frame 90 resize 800 600      window resize
//   frame 95 capture shots/a.png save the frame shown at that point
//   frame 99 quit                quit request
//   frame 5 down pad:dpleft      a gamepad button, by its SDL name: pressed
//   frame 9 key pad:a            on a virtual pad plugged in at the start of
//                                a script that names one (no repeats)
//   frame 60 unplug              pulls the virtual pad out
//   frame 14 wheel up            the mouse wheel turned one notch up (away
//   frame 15 wheel down 3        from the user) or down, optionally by more
//   frame 16 click left          a mouse button pressed (left, middle or
//   frame 17 click middle 40 60  right) at the window's centre or at (x, y)
//   frame 70 focus-lost          the window loses the keyboard focus
// Key names are SDL's ("Return", "Up", "A", "F11", "Left Shift", "Space").
// Frames count the frames shown, from 0; times are the manual clock's ms.
// Every event carries the time of its step ("1500ms" steps their own time,
// "frame" steps the time of the frame that hands them over).
#pragma once

#include "platform/clock.hpp"
#include "platform/events.hpp"
#include "platform/virtual_pad.hpp"

#include <SDL_surface.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmarino::scenario {

struct Step {
    enum class Unit { frame, ms };
    enum class Action { key_down, key_up, quit, resize, capture, unplug, wheel, click, focus_lost };

    Unit unit = Unit::frame;
    std::int64_t at = 0;
    Action action = Action::quit;
    SDL_Keycode key = SDLK_UNKNOWN;
    // For a key_down or key_up of a gamepad button ("pad:NAME"): the button.
    SDL_GameControllerButton button = SDL_CONTROLLER_BUTTON_INVALID;
    std::string text;
    int width = 0, height = 0;
    // For a wheel: notches, positive up. For a click: the button (SDL_BUTTON_*)
    // and where, in window coordinates.
    int wheel = 0;
    int mouse_button = 0;
    int x = 0, y = 0;
    std::string path;
    int line = 0;
    // A key-down held with auto-repeat: the first repeat this long after it,
    // then one every `repeat_every_ms`; 0 means no repeats.
    std::int64_t repeat_every_ms = 0;
    std::int64_t repeat_after_ms = 0;
};

// Throws Error "{file}: line {n}: {cause}" for a line it cannot read.
std::vector<Step> parse_script(std::string_view text, const std::string& file_name);
std::vector<Step> load_script(const std::filesystem::path& path);

// Feeds the steps to the game as its event source and saves captures when
// frames are shown. A game still running `grace_frames` frames after the last
// step is an error, so a script without a quit cannot hang. A script that
// presses pad buttons plugs a virtual pad in when the driver is made (SDL's
// game-controller subsystem must be up) and presses its buttons through SDL,
// so the game's pad events come by SDL's own path.
class Driver final : public EventSource {
  public:
    Driver(std::vector<Step> steps, Clock& clock, std::int64_t grace_frames = 36000);

    std::vector<Event> poll() override;
    // Called with the canvas each time a frame is shown.
    void frame_shown(const SDL_Surface& canvas);

    std::int64_t frames_shown() const { return frame_; }
    bool finished() const { return next_input_ >= steps_.size() && captures_left_ == 0; }

  private:
    // A key held with auto-repeat, from its key-down step to its key-up.
    struct Repeating {
        SDL_Keycode key;
        std::string text;
        std::int64_t next_ms;
        std::int64_t every_ms;
    };

    bool due(const Step& step) const;
    // The pad events SDL has queued, turned into game events.
    void take_pad_events(std::vector<Event>& out);

    std::vector<Step> steps_;
    std::vector<bool> done_;
    Clock& clock_;
    std::int64_t grace_frames_;
    std::int64_t frame_ = 0;
    std::size_t next_input_ = 0;  // steps before this index are all done
    std::size_t captures_left_ = 0;
    std::int64_t frames_after_last_ = 0;
    std::vector<Repeating> repeating_;
    std::optional<VirtualPad> pad_;
    Gamepads pads_;
};

}  // namespace pelmarino::scenario
