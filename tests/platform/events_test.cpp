// The platform's key events as the loops see them: SDL's queue read through
// SdlEventSource, with the text a key typed and the auto-repeat flag.
#include "platform/events.hpp"

#include "platform/platform.hpp"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace
}  // namespace pelmarino
