#include "gui/story_flow.hpp"

#include "content_dir.hpp"
#include "core/error.hpp"
#include "gui/shell.hpp"
#include "gui/widgets.hpp"
#include "platform/platform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace pelmarino::gui {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

class RecordingPresence final : public discord::Presence {
  public:
    void set_presence(const discord::PresenceUpdate& update) override {
        calls.push_back(update.details.value_or("") + " | " + update.state.value_or("") + " | " +
                        update.small_image.value_or(""));
    }
    std::vector<std::string> calls;
};

class StoryFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        content.write_shell_assets();
        content.write_png("assets/backgrounds/meadow.png", 64, 36, {40, 200, 60, 255});
        content.write_png("assets/backgrounds/SUDDEN", 64, 36, {200, 30, 30, 255});
    }

    void load(const std::string& story) {
        content.write("story.json", story);
        flow.prepare();
    }
    void frame() {
        fill(screen(), {255, 255, 255, 255});
        flow.draw(screen());
        clock.advance_ms(33);
    }
    KeyResult press(SDL_Keycode key, std::string text = {}) {
        return flow.handle_key(Event::key_down(key, std::move(text)), screen());
    }
    SDL_Surface& screen() { return display.canvas(); }

    Platform platform;
    testing::ContentDir content;
    FontChain fonts{kGameFontPath, kContentFontsDir};
    Display display{SCREEN_WIDTH, SCREEN_HEIGHT, Display::Mode::fullscreen};
    ManualClock clock;
    RecordingPresence presence;
    std::vector<std::string> launched;
    StoryFlow flow{display, clock, presence, fonts, [this](SDL_Surface&, const std::string& song) {
                       launched.push_back(song);
                       presence.calls.push_back("stage " + song);
                   }};
};

TEST_F(StoryFlowTest, ReturnCompletesTheTextThenTurnsThePage) {
    load(R"([{"speaker": "Mira", "text": "Hello there, traveller.", "text_speed": 100},
             {"speaker": "Tod", "text": "Hi."}])");
    frame();  // page 0's text starts
    EXPECT_TRUE(flow.typewriter().typing());
    EXPECT_EQ(press(SDLK_a, "a"), KeyResult::go_on);  // other keys do nothing
    EXPECT_EQ(press(SDLK_RETURN, "\r"), KeyResult::go_on);
    EXPECT_EQ(flow.current_page(), 0U);
    EXPECT_FALSE(flow.typewriter().typing());
    EXPECT_EQ(flow.typewriter().typed_text(), "Hello there, traveller.");
    press(SDLK_RETURN, "\r");
    EXPECT_EQ(flow.current_page(), 1U);
    frame();
    EXPECT_EQ(flow.typewriter().full_text(), "Hi.");
}

// The shell's loop with story mode, keys held down past the repeat delay. On a
// dialogue page a held Return completes the text and then does nothing more
// until it is let go; on a prompt the repeats type and erase, but neither a
// held Return nor a held Down commits or moves; a game page waits for a new
// key.
TEST_F(StoryFlowTest, AHeldKeyIsOnePressExceptForTypingInAPrompt) {
    content.write("story.json",
                  R"([{"speaker": "Mira", "text": "Hello there, traveller.", "text_speed": 100},
                      {"speaker": "Mira", "inputs": ["Name", "Pet"]},
                      {"speaker": "DJ", "type": "game", "song": "orbit"},
                      {"speaker": "Tod", "text": "Hi."}])");
    ScriptedEventSource events;
    // One batch a frame: the key-down, `repeats` frames of one repeat each, the key-up.
    const auto hold = [&events](SDL_Keycode key, const std::string& text, int repeats) {
        events.push_batch({Event::key_down(key, text)});
        for (int i = 0; i < repeats; ++i) {
            events.push_batch({Event::key_repeat(key, text)});
        }
        events.push_batch({Event::key_up(key)});
    };
    hold(SDLK_RETURN, "\r", 1);            // "Start Game"; its repeat reaches page 0
    hold(SDLK_RETURN, "\r", 20);           // completes page 0's text, nothing more
    const std::size_t before_prompt = 25;  // frames shown so far
    hold(SDLK_RETURN, "\r", 20);           // to the prompt, which the repeats must not commit
    hold(SDLK_w, "w", 3);                  // "wwww"
    hold(SDLK_BACKSPACE, "\b", 2);         // "w"
    hold(SDLK_DOWN, "", 3);                // the second box, once
    hold(SDLK_p, "p", 1);                  // "pp"
    hold(SDLK_RETURN, "\r", 3);            // commits once: to the game page, which waits
    events.push_batch({Event::key_down(SDLK_SPACE, " ")});  // a new key starts the song
    events.push_batch({Event::quit()});

    std::vector<std::pair<std::size_t, std::string>> frames;  // page and typed text
    display.set_present_observer([&](const SDL_Surface&) {
        frames.emplace_back(flow.current_page(), flow.typewriter().typed_text());
    });
    Audio audio;
    ShellContext context{display, clock, events, audio, presence, fonts};
    EXPECT_EQ(run_gui(context, flow), 0);

    ASSERT_GT(frames.size(), before_prompt);
    EXPECT_EQ(frames[before_prompt - 1],
              (std::pair<std::size_t, std::string>{0, "Hello there, traveller."}));
    EXPECT_THAT(launched, ElementsAre("orbit"));
    EXPECT_EQ(flow.current_page(), 3U);
    ASSERT_EQ(flow.variables().entries().size(), 2U);
    EXPECT_EQ(flow.variables().entries()[0].second, "w");
    EXPECT_EQ(flow.variables().entries()[1].second, "pp");
}

TEST_F(StoryFlowTest, InputPageCommitsInLabelOrderAndLaterPagesQuoteIt) {
    load(R"([{"speaker": "Mira", "inputs": ["Name", "Pet"], "text": "never shown"},
             {"speaker": "Mira", "text": "So, [Name] and [Pet]! Not [name]."}])");
    frame();
    ASSERT_THAT(flow.input_texts(), ElementsAre("", ""));
    press(SDLK_UP);  // wraps from the first box to the last
    EXPECT_EQ(flow.selected_input(), 1U);
    press(SDLK_b, "B");
    press(SDLK_o, "o");
    press(SDLK_DOWN);
    EXPECT_EQ(flow.selected_input(), 0U);
    press(SDLK_w, "W");
    press(SDLK_LEFT);
    press(SDLK_BACKSPACE, "\b");
    press(SDLK_BACKSPACE, "\b");
    press(SDLK_w, "W");
    press(SDLK_r, "r");
    EXPECT_THAT(flow.input_texts(), ElementsAre("Wr", "Bo"));
    press(SDLK_RETURN, "\r");
    EXPECT_EQ(flow.current_page(), 1U);
    EXPECT_TRUE(flow.input_texts().empty());
    EXPECT_EQ(flow.pages()[0]["inputs_done"], true);
    ASSERT_EQ(flow.variables().entries().size(), 2U);
    EXPECT_EQ(flow.variables().entries()[0].first, "Name");
    frame();
    EXPECT_EQ(flow.typewriter().full_text(), "So, Wr and Bo! Not [name].");
}

TEST_F(StoryFlowTest, InputPageShowsLabelsAndBoxesButNoSpeaker) {
    load(R"([{"speaker": "Mira", "inputs": ["Name"], "text": "never shown"}])");
    frame();
    // The label's caption at (50, 100) and the selected box's red frame.
    EXPECT_EQ(read_pixel(screen(), 150, 120), (Color{255, 0, 0, 255}));
    bool caption_ink = false;
    for (int x = 50; x < 140 && !caption_ink; ++x) {
        for (int y = 100; y < 130; ++y) {
            caption_ink = caption_ink || read_pixel(screen(), x, y).r < 100;
        }
    }
    EXPECT_TRUE(caption_ink);
    EXPECT_EQ(flow.typewriter().full_text(), "");
}

TEST_F(StoryFlowTest, AKeyReachingAnInputPageBeforeItsFirstFrameStillTypes) {
    load(R"([{"speaker": "Mira", "text": "Hi"}, {"speaker": "M", "inputs": ["Name"]}])");
    frame();
    press(SDLK_RETURN, "\r");  // completes the text
    press(SDLK_RETURN, "\r");  // turns to the input page, not drawn yet
    press(SDLK_k, "K");
    EXPECT_THAT(flow.input_texts(), ElementsAre("K"));
}

TEST_F(StoryFlowTest, GamePageLaunchesTheStageOnAnyKeyWithPresenceAround) {
    load(R"([{"speaker": "DJ", "type": "game", "song": "orbit"},
             {"speaker": "DJ", "type": "game"},
             {"speaker": "DJ", "text": "Done."}])");
    frame();
    press(SDLK_F11);
    press(SDLK_LSHIFT);
    EXPECT_THAT(launched, ElementsAre("orbit", "tutorial"));
    EXPECT_THAT(presence.calls, ElementsAre("Playing Rhythm Game | Track: orbit | rhythm",
                                            "stage orbit", "Reading VN | Act Unknown | vn",
                                            "Playing Rhythm Game | Track: tutorial | rhythm",
                                            "stage tutorial", "Reading VN | Act Unknown | vn"));
    EXPECT_EQ(flow.current_page(), 2U);
    frame();
    EXPECT_EQ(flow.typewriter().full_text(), "Done.");
}

TEST_F(StoryFlowTest, CorruptedMenuFlashesOnceForHalfASecond) {
    load(R"([{"speaker": "?", "text": "...", "glitch_menu_flash": true}])");
    frame();
    EXPECT_EQ(clock.ticks_ms(), 500 + 33);
    EXPECT_EQ(flow.pages()[0]["flashed"], true);
    frame();
    EXPECT_EQ(clock.ticks_ms(), 500 + 66);
}

TEST_F(StoryFlowTest, ReducedFlashingLeavesTheCorruptedMenuOutAndGoesOn) {
    content.write("story.json", R"([{"speaker": "?", "text": "...", "glitch_menu_flash": true}])");
    int presented = 0;
    display.set_present_observer([&](const SDL_Surface&) { ++presented; });
    StoryFlow calm(display, clock, presence, fonts, {}, {}, {.reduce_flashing = true});
    calm.prepare();
    fill(screen(), {255, 255, 255, 255});
    calm.draw(screen());
    EXPECT_EQ(clock.ticks_ms(), 0);  // no half second held
    EXPECT_EQ(presented, 0);         // no frame of the menu shown
    EXPECT_EQ(calm.pages()[0]["flashed"], true);
    EXPECT_EQ(calm.typewriter().full_text(), "...");
    display.set_present_observer({});
}

TEST(PlayerTypingSpeed, DividesThePagesTimeOfACharacter) {
    EXPECT_EQ(player_typing_ms(40, 1.0), 40);
    EXPECT_EQ(player_typing_ms(40, 2.0), 20);
    EXPECT_EQ(player_typing_ms(100, 0.5), 200);
    EXPECT_EQ(player_typing_ms(100, 3.0), 33);
    EXPECT_EQ(player_typing_ms(5, 10.0), 1);  // still types, one character a ms
    EXPECT_EQ(player_typing_ms(100, 0.0), 0);
    EXPECT_EQ(player_typing_ms(0, 2.0), 0);  // a page shown whole stays so
}

// A page typed at 100 ms a character: at the player's speed 0 it shows whole
// on its first frame; at 2 it types in half the time it takes at 1.
TEST_F(StoryFlowTest, ThePlayersTypingSpeedScalesEveryPage) {
    const std::string text = "A slow, slow page of text.";
    content.write("story.json",
                  R"([{"speaker": "Mira", "text": ")" + text + R"(", "text_speed": 100}])");
    const auto typed_over = [&](double speed, int frames, int every) {
        clock.set_ms(0);
        StoryFlow reader(display, clock, presence, fonts, {}, {}, {.typing_speed = speed});
        reader.prepare();
        std::vector<std::size_t> typed;
        for (int f = 0; f < frames; ++f) {
            fill(screen(), {255, 255, 255, 255});
            reader.draw(screen());
            if (f % every == 0) {
                typed.push_back(reader.typewriter().typed_text().size());
            }
            clock.advance_ms(33);
        }
        return typed;
    };
    const std::vector<std::size_t> whole = typed_over(0.0, 1, 1);
    EXPECT_EQ(whole, std::vector<std::size_t>{text.size()});

    const std::vector<std::size_t> normal = typed_over(1.0, 41, 2);  // every 66 ms
    const std::vector<std::size_t> twice = typed_over(2.0, 21, 1);   // every 33 ms
    EXPECT_EQ(normal, twice);
    EXPECT_LT(normal[5], text.size());  // still typing at 330 ms
    EXPECT_GT(normal.back(), normal[5]);
}

TEST_F(StoryFlowTest, SuddenInAnyCaseCutsAtOnce) {
    load(R"([{"speaker": "A", "background": "SUDDEN"}])");
    frame();
    EXPECT_EQ(read_pixel(screen(), 640, 100), (Color{200, 30, 30, 255}));
}

TEST_F(StoryFlowTest, ABackgroundChangeCrossfades) {
    load(
        R"([{"speaker": "A", "background": "SUDDEN"}, {"speaker": "A", "background": "meadow.png"}])");
    frame();
    press(SDLK_RETURN, "\r");  // no text to complete: turns the page
    for (int i = 0; i < 12; ++i) {
        frame();
    }
    const Color mid = read_pixel(screen(), 640, 100);
    EXPECT_NE(mid, (Color{200, 30, 30, 255}));
    EXPECT_NE(mid, (Color{40, 200, 60, 255}));
    for (int i = 0; i < 30; ++i) {
        frame();
    }
    EXPECT_EQ(read_pixel(screen(), 640, 100), (Color{40, 200, 60, 255}));
}

TEST_F(StoryFlowTest, CharacterErrorsAreLoggedEveryFrameAndThePageGoesOn) {
    load(R"([{"speaker": "A", "text": "x", "position": [10, 20],
              "character": "mira", "custom_parts": "not a list"}])");
    ::testing::internal::CaptureStdout();
    frame();
    frame();
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string prefix = "[!] Character render error on page 0: ";
    EXPECT_EQ(out.find(prefix), 0U) << out;
    EXPECT_NE(out.find(prefix, 1), std::string::npos) << out;
    EXPECT_EQ(flow.typewriter().full_text(), "x");
}

TEST_F(StoryFlowTest, TheEndDropsTheRestOfTheFrame) {
    load("[]");
    frame();
    int dark = 0;
    for (int y = 360; y < 420; ++y) {
        for (int x = 560; x < 760; ++x) {
            dark += read_pixel(screen(), x, y).r < 100 ? 1 : 0;
        }
    }
    EXPECT_GT(dark, 100);
    EXPECT_EQ(read_pixel(screen(), 100, 100), (Color{255, 255, 255, 255}));
    EXPECT_EQ(press(SDLK_RETURN, "\r"), KeyResult::drop_rest);
}

TEST_F(StoryFlowTest, InvisibleTextsTypeInTheirTimeAndShowAsNothing) {
    // A byte-order mark before a text; a speaker and a text made only of
    // zero-width characters; a prompt whose label and answer take no room.
    load(R"([{"speaker": "Mira", "text": "\ufeffHi", "text_speed": 40},
             {"speaker": "\u200b", "text": "\u200b\u200d", "text_speed": 40},
             {"speaker": "Mira", "inputs": ["\u2060"]},
             {"speaker": "Mira", "text": "[\u2060]!"}])");
    const std::vector<std::string> typed = {"", "", "\xEF\xBB\xBF", "\xEF\xBB\xBFH",
                                            "\xEF\xBB\xBFHi"};
    for (const std::string& expected : typed) {
        ASSERT_NO_THROW(frame());
        EXPECT_EQ(flow.typewriter().typed_text(), expected);
    }
    press(SDLK_RETURN, "\r");

    // Page 1 with nothing typed yet, then with its whole invisible text: the
    // same picture.
    frame();
    const SurfacePtr nothing_typed = copy_surface(screen());
    for (int i = 0; i < 3; ++i) {
        ASSERT_NO_THROW(frame());
    }
    EXPECT_FALSE(flow.typewriter().typing());
    fill(screen(), {255, 255, 255, 255});
    flow.draw(screen());
    int differing = 0;
    for (int y = 0; y < SCREEN_HEIGHT; ++y) {
        for (int x = 0; x < SCREEN_WIDTH; ++x) {
            differing += read_pixel(screen(), x, y) == read_pixel(*nothing_typed, x, y) ? 0 : 1;
        }
    }
    EXPECT_EQ(differing, 0);
    press(SDLK_RETURN, "\r");

    ASSERT_NO_THROW(frame());
    press(SDLK_UNKNOWN, "\xE2\x80\x8B");
    ASSERT_NO_THROW(frame());
    press(SDLK_RETURN, "\r");
    ASSERT_NO_THROW(frame());
    EXPECT_EQ(flow.current_page(), 3U);
    EXPECT_EQ(flow.typewriter().full_text(), "\xE2\x80\x8B!");
}

TEST_F(StoryFlowTest, BadPagesNameTheFileAndPage) {
    struct Case {
        const char* story;
        const char* message;
    };
    const Case cases[] = {
        {R"({"speaker": "A"})", "story.json: the top level must be an array"},
        {R"([{"speaker": "A", "text": "hi"}, 3])", "story.json: page 1: a page must be an object"},
        {R"([{"text": "hi"}])", "story.json: page 0: a dialogue page needs a \"speaker\""},
        {R"([{"type": "game", "text": "hi"}])", "story.json: page 0: a dialogue page needs"},
        {R"([{"speaker": "A", "background": 5}])", "story.json: page 0: \"background\""},
        {R"([{"speaker": "A", "text": "x", "text_speed": "fast"}])", "story.json: page 0: "},
    };
    for (const auto& c : cases) {
        content.write("story.json", c.story);
        StoryFlow fresh(display, clock, presence, fonts, [](SDL_Surface&, const std::string&) {});
        fresh.prepare();
        EXPECT_THAT(
            [&] {
                for (int i = 0; i < 2; ++i) {
                    fresh.draw(screen());
                    fresh.handle_key(Event::key_down(SDLK_RETURN, "\r"), screen());
                    fresh.handle_key(Event::key_down(SDLK_RETURN, "\r"), screen());
                }
            },
            ::testing::ThrowsMessage<Error>(HasSubstr(c.message)))
            << c.story;
    }
}

}  // namespace
}  // namespace pelmarino::gui
