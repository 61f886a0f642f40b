// The platform's key events as the loops see them: SDL's queue read through
// SdlEventSource, with the text a key typed and the auto-repeat flag.
#include "platform/events.hpp"

#include "platform/clock.hpp"

#include "platform/input_names.hpp"
#include "platform/menu_command.hpp"
#include "platform/platform.hpp"
#include "platform/virtual_pad.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>
#include <optional>

namespace pelmarino {
namespace {

void push_key(Uint32 type, SDL_Keycode key, bool repeat) {
    SDL_Event event{};
    event.type = type;
    event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
    event.key.repeat = repeat ? 1 : 0;
    event.key.keysym.sym = key;
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

void push_text(const char* text) {
    SDL_Event event{};
    event.type = SDL_TEXTINPUT;
    std::strncpy(event.text.text, text, sizeof(event.text.text) - 1);
    ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
}

// A key held down: its press, two auto-repeats (each with the text it typed
// again), a repeated Backspace, then the release.
TEST(SdlEventSourceTest, KeyDownsCarryTheAutoRepeatFlag) {
    Platform platform;
    SdlEventSource source;
    source.poll();  // whatever start-up left in the queue
    push_key(SDL_KEYDOWN, SDLK_a, false);
    push_text("a");
    push_key(SDL_KEYDOWN, SDLK_a, true);
    push_text("a");
    push_key(SDL_KEYDOWN, SDLK_a, true);
    push_text("a");
    push_key(SDL_KEYDOWN, SDLK_BACKSPACE, true);
    push_key(SDL_KEYUP, SDLK_a, false);

    const std::vector<Event> events = source.poll();
    ASSERT_EQ(events.size(), 5U);
    const bool repeats[] = {false, true, true, true};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].type, Event::Type::key_down);
        EXPECT_EQ(events[i].repeat, repeats[i]);
        EXPECT_EQ(events[i].is_press(), !repeats[i]);
    }
    EXPECT_EQ(events[0].text, "a");
    EXPECT_EQ(events[2].text, "a");
    EXPECT_EQ(events[3].key, SDLK_BACKSPACE);
    EXPECT_EQ(events[3].text, "\b");
    EXPECT_TRUE(events[0].is_key_down(SDLK_a));
    EXPECT_FALSE(events[1].is_key_down(SDLK_a)) << "a repeat is no new press";
    EXPECT_EQ(events[4].type, Event::Type::key_up);
    EXPECT_FALSE(events[4].repeat);
}

// A pad plugged in while the game runs: SDL's game-controller events become
// pad events, the controller opened on its arrival and closed when it goes.
TEST(SdlEventSourceTest, APadIsOpenedOnArrivalAndItsButtonsAndRemovalAreReported) {
    Platform platform;
    SdlEventSource source;
    source.poll();
    std::optional<VirtualPad> pad(std::in_place);
    std::vector<Event> events = source.poll();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].type, Event::Type::pad_added);
    const int id = events[0].pad;

    pad->set(SDL_CONTROLLER_BUTTON_DPAD_LEFT, true);
    pad->set(SDL_CONTROLLER_BUTTON_A, true);
    events = source.poll();
    ASSERT_EQ(events.size(), 2U);
    for (const Event& e : events) {
        EXPECT_EQ(e.type, Event::Type::pad_down);
        EXPECT_EQ(e.pad, id);
    }
    EXPECT_EQ(events[0].button, SDL_CONTROLLER_BUTTON_A);  // SDL reports in button order
    EXPECT_EQ(events[1].button, SDL_CONTROLLER_BUTTON_DPAD_LEFT);

    pad->set(SDL_CONTROLLER_BUTTON_A, false);
    events = source.poll();
    ASSERT_EQ(events.size(), 1U);
    EXPECT_EQ(events[0].type, Event::Type::pad_up);
    EXPECT_EQ(events[0].button, SDL_CONTROLLER_BUTTON_A);

    pad.reset();  // pulled out with the D-pad still held
    events = source.poll();
    ASSERT_FALSE(events.empty());
    EXPECT_EQ(events.back().type, Event::Type::pad_removed);
    EXPECT_EQ(events.back().pad, id);
    EXPECT_TRUE(source.poll().empty());
}

TEST(MenuKeys, ThePadsDPadAndAOrStartWorkTheMenus) {
    struct Case {
        SDL_GameControllerButton button;
        SDL_Keycode key;  // SDLK_UNKNOWN: stays a pad event
    };
    for (const Case c : {Case{SDL_CONTROLLER_BUTTON_DPAD_UP, SDLK_UP},
                         Case{SDL_CONTROLLER_BUTTON_DPAD_DOWN, SDLK_DOWN},
                         Case{SDL_CONTROLLER_BUTTON_A, SDLK_RETURN},
                         Case{SDL_CONTROLLER_BUTTON_START, SDLK_RETURN},
                         Case{SDL_CONTROLLER_BUTTON_DPAD_LEFT, SDLK_UNKNOWN},
                         Case{SDL_CONTROLLER_BUTTON_B, SDLK_UNKNOWN}}) {
        SCOPED_TRACE(SDL_GameControllerGetStringForButton(c.button));
        const Event down = as_menu_key(Event::pad_down(3, c.button));
        const Event up = as_menu_key(Event::pad_up(3, c.button));
        if (c.key == SDLK_UNKNOWN) {
            EXPECT_EQ(down.type, Event::Type::pad_down);
            EXPECT_EQ(up.type, Event::Type::pad_up);
            continue;
        }
        EXPECT_TRUE(down.is_key_down(c.key));
        EXPECT_EQ(down.text, c.key == SDLK_RETURN ? "\r" : "");
        EXPECT_EQ(up.type, Event::Type::key_up);
        EXPECT_EQ(up.key, c.key);
    }
    EXPECT_TRUE(as_menu_key(Event::key_down(SDLK_x, "x")).is_key_down(SDLK_x));
}

TEST(MenuKeys, KeysPadAndMouseGiveTheSameCommands) {
    using C = MenuCommand;
    struct Case {
        const char* what;
        Event event;
        MenuCommand command;
    };
    const auto pad = [](SDL_GameControllerButton button) { return Event::pad_down(0, button); };
    const Case cases[] = {
        {"Up", Event::key_down(SDLK_UP), C::up},
        {"D-pad up", pad(SDL_CONTROLLER_BUTTON_DPAD_UP), C::up},
        {"Down held", Event::key_repeat(SDLK_DOWN), C::down},
        {"D-pad down", pad(SDL_CONTROLLER_BUTTON_DPAD_DOWN), C::down},
        {"Left", Event::key_down(SDLK_LEFT), C::left},
        {"D-pad left", pad(SDL_CONTROLLER_BUTTON_DPAD_LEFT), C::left},
        {"Right held", Event::key_repeat(SDLK_RIGHT), C::right},
        {"D-pad right", pad(SDL_CONTROLLER_BUTTON_DPAD_RIGHT), C::right},
        {"Return", Event::key_down(SDLK_RETURN, "\r"), C::confirm},
        {"Return held", Event::key_repeat(SDLK_RETURN, "\r"), C::none},
        {"keypad Enter", Event::key_down(SDLK_KP_ENTER, "\r"), C::none},
        {"a", pad(SDL_CONTROLLER_BUTTON_A), C::confirm},
        {"start", pad(SDL_CONTROLLER_BUTTON_START), C::confirm},
        {"Escape", Event::key_down(SDLK_ESCAPE), C::back},
        {"Escape held", Event::key_repeat(SDLK_ESCAPE), C::none},
        {"b", pad(SDL_CONTROLLER_BUTTON_B), C::back},
        {"back", pad(SDL_CONTROLLER_BUTTON_BACK), C::back},
        {"Delete", Event::key_down(SDLK_DELETE), C::clear},
        {"x", pad(SDL_CONTROLLER_BUTTON_X), C::none},
        {"a letter", Event::key_down(SDLK_a, "a"), C::none},
        {"a key-up", Event::key_up(SDLK_RETURN), C::none},
        {"a button's release", Event::pad_up(0, SDL_CONTROLLER_BUTTON_A), C::none},
        {"the pointer moving", Event::mouse_motion(3, 4), C::point},
        {"a left click", Event::mouse_down(3, 4, SDL_BUTTON_LEFT), C::click},
        {"a right click", Event::mouse_down(3, 4, SDL_BUTTON_RIGHT), C::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(menu_command(c.event), c.command) << c.what;
    }
}

TEST(BindNames, AreSdlsKeyAndButtonNames) {
    EXPECT_EQ(key_from_name("A"), SDLK_a);
    EXPECT_EQ(key_from_name("a"), SDLK_a);
    EXPECT_EQ(key_from_name("Left"), SDLK_LEFT);
    EXPECT_EQ(key_from_name("Keypad 4"), SDLK_KP_4);
    EXPECT_EQ(key_from_name("Lft"), SDLK_UNKNOWN);
    EXPECT_EQ(key_from_name(""), SDLK_UNKNOWN);
    EXPECT_EQ(pad_button_from_name("dpleft"), SDL_CONTROLLER_BUTTON_DPAD_LEFT);
    EXPECT_EQ(pad_button_from_name("start"), SDL_CONTROLLER_BUTTON_START);
    EXPECT_EQ(pad_button_from_name("dpleftt"), SDL_CONTROLLER_BUTTON_INVALID);
    // The names of keys and buttons read back as them.
    for (const SDL_Keycode key : {SDLK_a, SDLK_LEFT, SDLK_KP_4, SDLK_SPACE, SDLK_RETURN}) {
        EXPECT_EQ(key_from_name(key_name(key)), key) << key_name(key);
    }
    EXPECT_EQ(key_name(SDLK_UNKNOWN), "");
    for (const auto button : {SDL_CONTROLLER_BUTTON_A, SDL_CONTROLLER_BUTTON_DPAD_LEFT,
                              SDL_CONTROLLER_BUTTON_LEFTSHOULDER}) {
        EXPECT_EQ(pad_button_from_name(pad_button_name(button)), button);
    }
    EXPECT_EQ(pad_button_name(SDL_CONTROLLER_BUTTON_INVALID), "");
}

// The window losing the keyboard focus, or being minimised, is one event:
// the stage pauses on it. Gaining the focus back, or being shown again, is none.
TEST(SdlEventSourceTest, LosingTheFocusOrMinimisingIsReported) {
    Platform platform;
    SdlEventSource source;
    source.poll();
    for (const Uint8 window_event : {SDL_WINDOWEVENT_FOCUS_LOST, SDL_WINDOWEVENT_FOCUS_GAINED,
                                     SDL_WINDOWEVENT_MINIMIZED, SDL_WINDOWEVENT_RESTORED}) {
        SDL_Event event{};
        event.type = SDL_WINDOWEVENT;
        event.window.event = window_event;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
    }
    const auto events = source.poll();
    ASSERT_EQ(events.size(), 2U);
    EXPECT_EQ(events[0].type, Event::Type::focus_lost);
    EXPECT_EQ(events[1].type, Event::Type::focus_lost);
}

// With a clock, every event carries when it happened on that clock: SDL's
// millisecond stamp carried over by the event's age. The mouse's motion and
// presses come through with their window positions.
TEST(SdlEventSourceTest, EventsAreStampedOnTheClockAndTheMouseComesThrough) {
    Platform platform;
    SdlEventSource source;
    source.poll();
    ManualClock clock(5'000'000'000);
    source.set_clock(clock);
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.x = 12;
    motion.motion.y = 34;
    ASSERT_EQ(SDL_PushEvent(&motion), 1) << SDL_GetError();
    SDL_Event press{};
    press.type = SDL_MOUSEBUTTONDOWN;
    press.button.button = SDL_BUTTON_LEFT;
    press.button.x = 56;
    press.button.y = 78;
    ASSERT_EQ(SDL_PushEvent(&press), 1) << SDL_GetError();
    push_key(SDL_KEYDOWN, SDLK_SPACE, false);
    const auto events = source.poll();
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[0].type, Event::Type::mouse_motion);
    EXPECT_EQ(events[0].x, 12);
    EXPECT_EQ(events[0].y, 34);
    EXPECT_EQ(events[1].type, Event::Type::mouse_down);
    EXPECT_EQ(events[1].mouse_button, SDL_BUTTON_LEFT);
    EXPECT_EQ(events[1].x, 56);
    EXPECT_EQ(events[1].y, 78);
    for (const Event& event : events) {
        ASSERT_TRUE(event.time_ns.has_value());
        // Pushed a moment ago: at most a few milliseconds before the clock's now.
        EXPECT_LE(*event.time_ns, clock.now_ns());
        EXPECT_GE(*event.time_ns, clock.now_ns() - 200'000'000);
    }
    // Without a clock nothing is stamped.
    SdlEventSource unstamped;
    push_key(SDL_KEYDOWN, SDLK_SPACE, false);
    const auto plain = unstamped.poll();
    ASSERT_FALSE(plain.empty());
    EXPECT_FALSE(plain.back().time_ns.has_value());
}

// The wheel comes as notches, positive away from the user whichever way the
// system flips it; a sideways turn alone gives nothing.
TEST(SdlEventSourceTest, TheWheelComesAsNotchesUpOrDown) {
    Platform platform;
    SdlEventSource source;
    source.poll();
    struct Turn {
        int y;
        Uint32 direction;
    };
    for (const Turn turn : {Turn{2, SDL_MOUSEWHEEL_NORMAL}, Turn{-1, SDL_MOUSEWHEEL_NORMAL},
                            Turn{1, SDL_MOUSEWHEEL_FLIPPED}, Turn{0, SDL_MOUSEWHEEL_NORMAL}}) {
        SDL_Event wheel{};
        wheel.type = SDL_MOUSEWHEEL;
        wheel.wheel.x = turn.y == 0 ? 3 : 0;
        wheel.wheel.y = turn.y;
        wheel.wheel.direction = turn.direction;
        ASSERT_EQ(SDL_PushEvent(&wheel), 1) << SDL_GetError();
    }
    const auto events = source.poll();
    ASSERT_EQ(events.size(), 3U);
    EXPECT_EQ(events[0].type, Event::Type::mouse_wheel);
    EXPECT_EQ(events[0].wheel, 2);
    EXPECT_EQ(events[1].wheel, -1);
    EXPECT_EQ(events[2].wheel, -1);
}

}  // namespace
}  // namespace pelmarino

namespace pelmarino {
namespace {

// The X server's whole-ms stamp, carried onto the game's clock by its age on
// the monotonic clock: the event is taken to have happened mid-millisecond.
TEST(CarriedServerTimeTest, AStampBecomesATimeOnTheGamesClock) {
    constexpr std::int64_t kMs = 1'000'000;
    struct Case {
        std::int64_t monotonic_now_ns;
        std::uint32_t server_ms;
        std::optional<std::int64_t> age_ns;  // how long before now on the game's clock
    };
    const std::int64_t wrapped = (std::int64_t{1} << 32) * kMs;  // the stamp's 32 bits wrap here
    const std::vector<Case> cases{
        {5'000'000 * kMs + 300'000, 4'999'990, 10 * kMs - 200'000},
        {5'000'000 * kMs, 5'000'000, -500'000},  // in the ms now running
        {wrapped + 3 * kMs, 0xFFFF'FFFEu, 5 * kMs - 500'000},
        {5'000'000 * kMs, 4'989'999, std::nullopt},  // older than 10 s
        {5'000'000 * kMs, 5'000'002, std::nullopt},  // from the future
    };
    for (const Case& c : cases) {
        const auto carried = carried_server_time(777 * kMs, c.monotonic_now_ns, c.server_ms);
        if (c.age_ns) {
            ASSERT_TRUE(carried) << c.server_ms;
            EXPECT_EQ(777 * kMs - *carried, *c.age_ns) << c.server_ms;
        } else {
            EXPECT_FALSE(carried) << c.server_ms;
        }
    }
}

}  // namespace
}  // namespace pelmarino
