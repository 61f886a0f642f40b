// Input as the game sees it: SDL's events are turned at the edge into one small
// value, and loops take them from an EventSource that tests can script.
#pragma once

#include "platform/clock.hpp"

#include <SDL_gamecontroller.h>
#include <SDL_keycode.h>

#include <SDL_events.h>

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmarino {

struct Event {
    // pad_* events come from gamepads through SDL's game-controller interface.
    enum class Type {
        quit,
        key_down,
        key_up,
        resize,
        pad_down,
        pad_up,
        pad_added,
        pad_removed,
        mouse_motion,
        mouse_down,
        mouse_wheel,
        // The window lost the keyboard focus or was minimised.
        focus_lost
    };

    Type type = Type::quit;
    SDL_Keycode key = SDLK_UNKNOWN;
    // For a key-down: the text the key produced (as Shift and the layout make
    // it), the control character of Tab, Escape, Backspace and Return, or empty.
    std::string text;
    int width = 0;  // resize only
    int height = 0;
    // For a key-down: sent again by the keyboard's auto-repeat while the key
    // stays held. Only text entry treats it as a new press.
    bool repeat = false;
    // For pad_* events: the pad's joystick instance id, and for pad_down and
    // pad_up the button.
    int pad = -1;
    SDL_GameControllerButton button = SDL_CONTROLLER_BUTTON_INVALID;
    // For mouse_* events: the pointer in window coordinates, and for
    // mouse_down the button (SDL_BUTTON_LEFT ...).
    int x = 0;
    int y = 0;
    int mouse_button = 0;
    // For mouse_wheel: notches turned, positive away from the user (up),
    // whatever way the system's "natural scrolling" flips them.
    int wheel = 0;
    // When the event happened, on the time base of the Clock of the loop that
    // reads it, when its source knows: a tap is timed by this, not by the
    // frame that handles it.
    std::optional<std::int64_t> time_ns;

    static Event quit() { return {}; }
    static Event focus_lost() { return of(Type::focus_lost); }
    static Event key_down(SDL_Keycode key, std::string text = {}) {
        Event event = of(Type::key_down);
        event.key = key;
        event.text = std::move(text);
        return event;
    }
    // A key-down the auto-repeat sent for a key held since an earlier one.
    static Event key_repeat(SDL_Keycode key, std::string text = {}) {
        Event event = key_down(key, std::move(text));
        event.repeat = true;
        return event;
    }
    static Event key_up(SDL_Keycode key) {
        Event event = of(Type::key_up);
        event.key = key;
        return event;
    }
    static Event resize(int width, int height) {
        Event event = of(Type::resize);
        event.width = width;
        event.height = height;
        return event;
    }
    static Event pad_down(int pad, SDL_GameControllerButton button) {
        Event event = of(Type::pad_down);
        event.pad = pad;
        event.button = button;
        return event;
    }
    static Event pad_up(int pad, SDL_GameControllerButton button) {
        Event event = pad_down(pad, button);
        event.type = Type::pad_up;
        return event;
    }
    static Event pad_added(int pad) {
        Event event = of(Type::pad_added);
        event.pad = pad;
        return event;
    }
    static Event pad_removed(int pad) {
        Event event = of(Type::pad_removed);
        event.pad = pad;
        return event;
    }
    static Event mouse_motion(int x, int y) {
        Event event = of(Type::mouse_motion);
        event.x = x;
        event.y = y;
        return event;
    }
    static Event mouse_down(int x, int y, int mouse_button) {
        Event event = mouse_motion(x, y);
        event.type = Type::mouse_down;
        event.mouse_button = mouse_button;
        return event;
    }
    static Event mouse_wheel(int notches) {
        Event event = of(Type::mouse_wheel);
        event.wheel = notches;
        return event;
    }
    // The same event, stamped with the time it happened.
    Event at(std::int64_t when_ns) const {
        Event event = *this;
        event.time_ns = when_ns;
        return event;
    }
    // An event of the type with every other field at its default.
    static Event of(Type type) {
        Event event;
        event.type = type;
        return event;
    }
    // A key-down that is a new press of `k`, not a repeat.
    bool is_key_down(SDL_Keycode k) const { return is_press() && key == k; }
    // A key going down now: a key-down that is not a repeat.
    bool is_press() const { return type == Type::key_down && !repeat; }
};

// The control character SDL reports no text-input event for.
std::string control_text(SDL_Keycode key);

// When an event the X server stamped `server_ms` (its monotonic clock in whole
// ms, 32 bits that wrap) happened, on a clock that reads `clock_now_ns` while
// the monotonic clock reads `monotonic_now_ns`: the middle of that ms, carried
// across by the age. Absent for a stamp more than 10 s old or in the future
// (a server on another machine, or one that keeps other time).
std::optional<std::int64_t> carried_server_time(std::int64_t clock_now_ns,
                                                std::int64_t monotonic_now_ns,
                                                std::uint32_t server_ms);

struct GameControllerDeleter {
    void operator()(SDL_GameController* c) const noexcept { SDL_GameControllerClose(c); }
};
using GameControllerPtr = std::unique_ptr<SDL_GameController, GameControllerDeleter>;

// The gamepads SDL's game-controller interface reports, plugged in before or
// while the game runs: each is opened when it comes and closed when it goes,
// and its button and device events become pad_* events.
class Gamepads {
  public:
    // Turns `e` into an event appended to `out`; false for an event that is
    // not a gamepad's.
    bool take(const SDL_Event& e, std::vector<Event>& out);
    std::size_t open_count() const { return open_.size(); }

  private:
    std::map<SDL_JoystickID, GameControllerPtr> open_;
};

class EventSource {
  public:
    virtual ~EventSource() = default;
    // Every event pending now, in the order it arrived.
    virtual std::vector<Event> poll() = 0;
};

// The platform's queue. SDL stamps an event when it takes it from the window
// system, which is once a frame; under X11 each key and button event is
// timed by the X server's own stamp instead, to the millisecond.
class SdlEventSource final : public EventSource {
  public:
    SdlEventSource();
    ~SdlEventSource() override;
    SdlEventSource(const SdlEventSource&) = delete;
    SdlEventSource& operator=(const SdlEventSource&) = delete;
    std::vector<Event> poll() override;
    // From now on every event is stamped with when it happened on `clock`.
    void set_clock(Clock& clock) { clock_ = &clock; }

  private:
    Gamepads pads_;
    Clock* clock_ = nullptr;  // not owned
};

// Batches handed out one per poll, then nothing; for tests.
class ScriptedEventSource final : public EventSource {
  public:
    void push_batch(std::vector<Event> batch) { batches_.push_back(std::move(batch)); }
    std::vector<Event> poll() override {
        if (batches_.empty()) {
            return {};
        }
        auto batch = std::move(batches_.front());
        batches_.pop_front();
        return batch;
    }
    bool empty() const { return batches_.empty(); }

  private:
    std::deque<std::vector<Event>> batches_;
};

}  // namespace pelmarino
