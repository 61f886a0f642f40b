// Input as the game sees it: SDL's events are turned at the edge into one small
// value, and loops take them from an EventSource that tests can script.
#pragma once

#include <SDL_gamecontroller.h>
#include <SDL_keycode.h>

#include <SDL_events.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace pelmarino {

struct Event {
    // pad_* events come from gamepads through SDL's game-controller interface.
    enum class Type { quit, key_down, key_up, resize, pad_down, pad_up, pad_added, pad_removed };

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

    static Event quit() { return {}; }
    static Event key_down(SDL_Keycode key, std::string text = {}) {
        return {
            Type::key_down, key, std::move(text), 0, 0, false, -1, SDL_CONTROLLER_BUTTON_INVALID};
    }
    // A key-down the auto-repeat sent for a key held since an earlier one.
    static Event key_repeat(SDL_Keycode key, std::string text = {}) {
        return {
            Type::key_down, key, std::move(text), 0, 0, true, -1, SDL_CONTROLLER_BUTTON_INVALID};
    }
    static Event key_up(SDL_Keycode key) {
        return {Type::key_up, key, {}, 0, 0, false, -1, SDL_CONTROLLER_BUTTON_INVALID};
    }
    static Event resize(int width, int height) {
        return {Type::resize, SDLK_UNKNOWN, {}, width,
                height,       false,        -1, SDL_CONTROLLER_BUTTON_INVALID};
    }
    static Event pad_down(int pad, SDL_GameControllerButton button) {
        return {Type::pad_down, SDLK_UNKNOWN, {}, 0, 0, false, pad, button};
    }
    static Event pad_up(int pad, SDL_GameControllerButton button) {
        return {Type::pad_up, SDLK_UNKNOWN, {}, 0, 0, false, pad, button};
    }
    static Event pad_added(int pad) {
        return {Type::pad_added, SDLK_UNKNOWN, {}, 0, 0, false, pad, SDL_CONTROLLER_BUTTON_INVALID};
    }
    static Event pad_removed(int pad) {
        return {
            Type::pad_removed, SDLK_UNKNOWN, {}, 0, 0, false, pad, SDL_CONTROLLER_BUTTON_INVALID};
    }
    // A key-down that is a new press of `k`, not a repeat.
    bool is_key_down(SDL_Keycode k) const { return is_press() && key == k; }
    // A key going down now: a key-down that is not a repeat.
    bool is_press() const { return type == Type::key_down && !repeat; }
};

// The control character SDL reports no text-input event for.
std::string control_text(SDL_Keycode key);

// Outside the stage a pad works the menus, the story and the prompts: the
// D-pad's up and down act as the Up and Down keys and "a" or "start" as
// Return. Any other event, and any other button, comes back as it is.
Event as_menu_key(const Event& event);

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

// The platform's queue.
class SdlEventSource final : public EventSource {
  public:
    SdlEventSource();
    ~SdlEventSource() override;
    SdlEventSource(const SdlEventSource&) = delete;
    SdlEventSource& operator=(const SdlEventSource&) = delete;
    std::vector<Event> poll() override;

  private:
    Gamepads pads_;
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
