#include "platform/events.hpp"

#include <SDL.h>
#include <SDL_syswm.h>

#include <time.h>

#include <utility>

namespace pelmarino {

std::string control_text(SDL_Keycode key) {
    switch (key) {
        case SDLK_TAB:
            return "\t";
        case SDLK_ESCAPE:
            return "\x1b";
        case SDLK_BACKSPACE:
            return "\b";
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return "\r";
        case SDLK_DELETE:
            return "\x7f";
        default:
            return {};
    }
}

std::optional<std::int64_t> carried_server_time(std::int64_t clock_now_ns,
                                                std::int64_t monotonic_now_ns,
                                                std::uint32_t server_ms) {
    constexpr std::int64_t kMs = 1'000'000;
    const auto now_ms = static_cast<std::uint32_t>(monotonic_now_ns / kMs);
    const std::uint32_t age_ms = now_ms - server_ms;  // wraps as the server's stamp does
    if (age_ms > 10'000) {
        return std::nullopt;
    }
    const std::int64_t happened_ns =
        (monotonic_now_ns / kMs - static_cast<std::int64_t>(age_ms)) * kMs + kMs / 2;
    return clock_now_ns - (monotonic_now_ns - happened_ns);
}

namespace {

std::int64_t monotonic_now_ns() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// The X server's stamp of a key or button event that SDL passes on as a
// window-manager event just before its own; none for any other.
std::optional<std::uint32_t> server_stamp(const SDL_Event& e) {
#if defined(SDL_VIDEO_DRIVER_X11)
    if (e.type == SDL_SYSWMEVENT && e.syswm.msg != nullptr &&
        e.syswm.msg->subsystem == SDL_SYSWM_X11) {
        const XEvent& x = e.syswm.msg->msg.x11.event;
        switch (x.type) {
            case KeyPress:
            case KeyRelease:
                return static_cast<std::uint32_t>(x.xkey.time);
            case ButtonPress:
                return static_cast<std::uint32_t>(x.xbutton.time);
            default:
                break;
        }
    }
#else
    (void)e;
#endif
    return std::nullopt;
}

}  // namespace

bool Gamepads::take(const SDL_Event& e, std::vector<Event>& out) {
    switch (e.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            GameControllerPtr pad(SDL_GameControllerOpen(e.cdevice.which));
            if (!pad) {
                return true;  // gone again, or no mapping after all
            }
            const SDL_JoystickID id =
                SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(pad.get()));
            // SDL reports a pad present at start-up both ways; it is one pad.
            if (open_.emplace(id, std::move(pad)).second) {
                out.push_back(Event::pad_added(id));
            }
            return true;
        }
        case SDL_CONTROLLERDEVICEREMOVED:
            if (open_.erase(e.cdevice.which) > 0) {
                out.push_back(Event::pad_removed(e.cdevice.which));
            }
            return true;
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP: {
            const auto button = static_cast<SDL_GameControllerButton>(e.cbutton.button);
            out.push_back(e.type == SDL_CONTROLLERBUTTONDOWN
                              ? Event::pad_down(e.cbutton.which, button)
                              : Event::pad_up(e.cbutton.which, button));
            return true;
        }
        case SDL_CONTROLLERAXISMOTION:
        case SDL_CONTROLLERDEVICEREMAPPED:
        case SDL_CONTROLLERTOUCHPADDOWN:
        case SDL_CONTROLLERTOUCHPADMOTION:
        case SDL_CONTROLLERTOUCHPADUP:
        case SDL_CONTROLLERSENSORUPDATE:
            return true;
        default:
            return false;
    }
}

SdlEventSource::SdlEventSource() {
    SDL_StartTextInput();
    // Only the X11 driver sends these; they carry the server's timestamps.
    SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
}
SdlEventSource::~SdlEventSource() {
    SDL_StopTextInput();
}

std::vector<Event> SdlEventSource::poll() {
    std::vector<SDL_Event> raw;
    // The server's stamp of each key or button event, read from the
    // window-manager event before it: SDL keeps that event's message only
    // until the next poll.
    std::vector<std::optional<std::uint32_t>> stamps;
    std::optional<std::uint32_t> pending;
    SDL_Event e;
    while (SDL_PollEvent(&e) != 0) {
        if (const auto server = server_stamp(e)) {
            pending = server;
            continue;
        }
        const bool timed =
            e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_MOUSEBUTTONDOWN;
        stamps.push_back(timed ? std::exchange(pending, std::nullopt) : std::nullopt);
        raw.push_back(e);
    }
    std::vector<Event> events;
    // SDL stamps its events with its millisecond tick counter; the age of an
    // event on that counter carries it to the clock's time base.
    const std::int64_t clock_now = clock_ != nullptr ? clock_->now_ns() : 0;
    const Uint32 ticks_now = SDL_GetTicks();
    const std::int64_t monotonic_now = monotonic_now_ns();
    for (std::size_t i = 0; i < raw.size(); ++i) {
        const SDL_Event& ev = raw[i];
        const std::optional<std::uint32_t> stamp = stamps[i];  // before a key-down takes its text
        const std::size_t made_before = events.size();
        switch (ev.type) {
            case SDL_QUIT:
                events.push_back(Event::quit());
                break;
            case SDL_KEYDOWN: {
                const SDL_Keycode key = ev.key.keysym.sym;
                std::string text = control_text(key);
                // The text a key produces arrives as the text-input event right
                // after its key-down; it belongs to that key-down.
                if (text.empty() && i + 1 < raw.size() && raw[i + 1].type == SDL_TEXTINPUT) {
                    text = raw[i + 1].text.text;
                    ++i;
                }
                events.push_back(ev.key.repeat != 0 ? Event::key_repeat(key, std::move(text))
                                                    : Event::key_down(key, std::move(text)));
                break;
            }
            case SDL_KEYUP:
                events.push_back(Event::key_up(ev.key.keysym.sym));
                break;
            case SDL_WINDOWEVENT:
                if (ev.window.event == SDL_WINDOWEVENT_RESIZED) {
                    events.push_back(Event::resize(ev.window.data1, ev.window.data2));
                } else if (ev.window.event == SDL_WINDOWEVENT_FOCUS_LOST ||
                           ev.window.event == SDL_WINDOWEVENT_MINIMIZED) {
                    events.push_back(Event::focus_lost());
                }
                break;
            case SDL_MOUSEMOTION:
                events.push_back(Event::mouse_motion(ev.motion.x, ev.motion.y));
                break;
            case SDL_MOUSEBUTTONDOWN:
                events.push_back(Event::mouse_down(ev.button.x, ev.button.y, ev.button.button));
                break;
            case SDL_MOUSEWHEEL: {
                const int notches =
                    ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED ? -ev.wheel.y : ev.wheel.y;
                if (notches != 0) {
                    events.push_back(Event::mouse_wheel(notches));
                }
                break;
            }
            default:
                pads_.take(ev, events);
                break;
        }
        if (clock_ != nullptr && events.size() > made_before) {
            const Uint32 age_ms = ticks_now - ev.common.timestamp;  // wraps as SDL's ticks do
            std::optional<std::int64_t> happened;
            if (stamp) {
                happened = carried_server_time(clock_now, monotonic_now, *stamp);
            }
            for (std::size_t made = made_before; made < events.size(); ++made) {
                events[made].time_ns =
                    happened.value_or(clock_now - static_cast<std::int64_t>(age_ms) * 1'000'000);
            }
        }
    }
    return events;
}

}  // namespace pelmarino
