#include "gui/shell.hpp"

#include "content_dir.hpp"
#include "core/error.hpp"
#include "gui/widgets.hpp"
#include "platform/platform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <utility>

#include <functional>
#include <string>
#include <vector>

namespace pelmarino::gui {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Writes down what the shell asks of story mode and of the presence service,
// in one shared journal so that their order shows.
struct Journal {
    std::vector<std::string> lines;
};

class RecordingPresence final : public discord::Presence {
  public:
    explicit RecordingPresence(Journal& journal) : journal_(journal) {}
    void set_presence(const discord::PresenceUpdate& update) override {
        updates.push_back(update);
        journal_.lines.push_back("presence " + update.details.value_or("-"));
    }
    std::vector<discord::PresenceUpdate> updates;

  private:
    Journal& journal_;
};

class RecordingStory final : public StoryMode {
  public:
    explicit RecordingStory(Journal& journal) : journal_(journal) {}
    void prepare() override {
        journal_.lines.push_back("prepare");
        if (fail_preparation) {
            throw Error("story.json: broken");
        }
    }
    void begin() override { journal_.lines.push_back("begin"); }
    KeyResult handle_key(const Event& event, SDL_Surface&) override {
        keys.push_back(event.key);
        repeats.push_back(event.repeat);
        return keys.size() == drop_after_key ? KeyResult::drop_rest : KeyResult::go_on;
    }
    void draw(SDL_Surface& screen) override {
        ++frames_drawn;
        fill_rect(screen, {0, 0, 10, 10}, {1, 2, 3, 255});
    }
    bool fail_preparation = false;
    std::size_t drop_after_key = 0;
    std::vector<SDL_Keycode> keys;
    std::vector<bool> repeats;
    int frames_drawn = 0;

  private:
    Journal& journal_;
};

class ShellTest : public ::testing::Test {
  protected:
    void SetUp() override { content.write_shell_assets(); }

    int run(settings::Settings settings = {}) {
        ShellContext context{display, clock, events, audio, presence, fonts, std::move(settings)};
        return run_gui(context, story);
    }
    static Event key(SDL_Keycode k) { return Event::key_down(k); }

    Platform platform;
    testing::ContentDir content;
    FontChain fonts{kGameFontPath, kContentFontsDir};
    Display display{SCREEN_WIDTH, SCREEN_HEIGHT, Display::Mode::fullscreen};
    ManualClock clock;
    ScriptedEventSource events;
    Audio audio;
    Journal journal;
    RecordingPresence presence{journal};
    RecordingStory story{journal};
};

TEST(StartMenuTest, KeyTable) {
    struct Case {
        int selected;
        SDL_Keycode key;
        int selected_after;
        MenuAction action;
    };
    const Case cases[] = {
        {0, SDLK_UP, 2, MenuAction::none},           {2, SDLK_DOWN, 0, MenuAction::none},
        {0, SDLK_DOWN, 1, MenuAction::none},         {1, SDLK_UP, 0, MenuAction::none},
        {0, SDLK_RETURN, 0, MenuAction::start_game}, {1, SDLK_RETURN, 1, MenuAction::load_disabled},
        {2, SDLK_RETURN, 2, MenuAction::exit},       {1, SDLK_KP_ENTER, 1, MenuAction::none},
        {1, SDLK_F11, 1, MenuAction::none},          {1, SDLK_a, 1, MenuAction::none},
        {1, SDLK_LEFT, 1, MenuAction::none},
    };
    for (const auto& c : cases) {
        StartMenu menu{true, c.selected};
        EXPECT_EQ(apply_start_menu_key(menu, Event::key_down(c.key)), c.action) << c.key;
        EXPECT_EQ(menu.selected_option, c.selected_after) << c.key;
        EXPECT_EQ(menu.in_start_screen, c.action != MenuAction::start_game);
    }
}

TEST_F(ShellTest, StartUpReportsTheMenuThenPreparesTheStory) {
    events.push_batch({Event::quit()});
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(journal.lines, ElementsAre("presence In Main Menu", "prepare"));
    ASSERT_EQ(presence.updates.size(), 1U);
    EXPECT_EQ(presence.updates[0], discord::PresenceUpdate{.details = "In Main Menu"});
}

TEST_F(ShellTest, AStoryThatCannotBeReadStopsStartUpBeforeAnyMusic) {
    // Without a title track, reaching the music would fail with its own error.
    content.remove("assets/songs/quinsyhollow.wav");
    story.fail_preparation = true;
    EXPECT_THAT([&] { run(); }, ::testing::ThrowsMessage<Error>(HasSubstr("story.json")));
}

TEST_F(ShellTest, AMissingTitleTrackEndsStartUp) {
    content.remove("assets/songs/quinsyhollow.wav");
    EXPECT_THAT([&] { run(); },
                ::testing::ThrowsMessage<Error>(HasSubstr("assets/songs/quinsyhollow.wav")));
}

TEST_F(ShellTest, StartGameHandsLaterKeysOfTheSameFrameToStoryMode) {
    events.push_batch({key(SDLK_DOWN), key(SDLK_UP), key(SDLK_RETURN), key(SDLK_a), key(SDLK_UP)});
    events.push_batch({Event::quit()});
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(story.keys, ElementsAre(SDLK_a, SDLK_UP));
    EXPECT_EQ(story.frames_drawn, 2);
    EXPECT_THAT(journal.lines,
                ElementsAre("presence In Main Menu", "prepare", "presence Reading VN", "begin"));
    ASSERT_EQ(presence.updates.size(), 2U);
    EXPECT_EQ(presence.updates[1], (discord::PresenceUpdate{.details = "Reading VN",
                                                            .state = "Act 1: Beginning",
                                                            .small_image = "vn",
                                                            .small_text = "Story Mode"}));
}

TEST_F(ShellTest, StoryModeCanDropTheRestOfAFrame) {
    story.drop_after_key = 1;
    // The quit after the dropping key is lost with it; the next one counts.
    events.push_batch({key(SDLK_RETURN), key(SDLK_a), Event::quit(), key(SDLK_b)});
    events.push_batch({key(SDLK_c), Event::quit()});
    EXPECT_EQ(run(), 0);
    EXPECT_THAT(story.keys, ElementsAre(SDLK_a, SDLK_c));
    EXPECT_EQ(story.frames_drawn, 2);
}

TEST_F(ShellTest, ExitFinishesTheFrameAndEndsWithStatusZero) {
    events.push_batch({key(SDLK_UP), key(SDLK_RETURN)});
    events.push_batch({key(SDLK_DOWN)});  // never reached
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(events.empty());
    // The frame was still drawn: the start screen with "Exit" selected.
    EXPECT_EQ(read_pixel(display.canvas(), 60, 590), (Color{255, 105, 180, 255}));
    EXPECT_EQ(read_pixel(display.canvas(), 60, 450), (Color{200, 100, 120, 255}));
}

TEST_F(ShellTest, LoadDisabledFlashesTheCorruptedMenuAndComesBack) {
    events.push_batch({key(SDLK_DOWN), key(SDLK_RETURN)});
    events.push_batch({Event::quit()});
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Load option is disabled.\n");
    // The half-second pause took the first frame past its period; the second
    // frame had its own 33 ms.
    EXPECT_GE(clock.ticks_ms(), 500 + 33);
    EXPECT_LE(clock.ticks_ms(), 500 + 34);
    // Back on the start screen with the same box selected.
    EXPECT_EQ(read_pixel(display.canvas(), 60, 520), (Color{255, 105, 180, 255}));
    EXPECT_EQ(read_pixel(display.canvas(), 640, 100), (Color{20, 40, 160, 255}));
    EXPECT_TRUE(story.keys.empty());
}

TEST_F(ShellTest, ReducedFlashingKeepsTheLogLineButNotTheCorruptedMenu) {
    events.push_batch({key(SDLK_DOWN), key(SDLK_RETURN)});
    events.push_batch({Event::quit()});
    int presented = 0;
    display.set_present_observer([&](const SDL_Surface&) { ++presented; });
    settings::Settings calm;
    calm.reduce_flashing = true;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run(calm), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Load option is disabled.\n");
    EXPECT_EQ(clock.ticks_ms(), 2 * 33);  // two frames, nothing held
    EXPECT_EQ(presented, 2);              // the menu's own frames only
    EXPECT_EQ(read_pixel(display.canvas(), 60, 520), (Color{255, 105, 180, 255}));
}

// A pad works the start menu: the D-pad moves, "a" or "start" chooses; its
// other buttons do nothing. Once the story runs it gets them as keys.
TEST_F(ShellTest, APadsDPadAndAOrStartWorkTheMenuAndTheStory) {
    events.push_batch({Event::pad_added(4), Event::pad_down(4, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                       Event::pad_up(4, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                       Event::pad_down(4, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                       Event::pad_down(4, SDL_CONTROLLER_BUTTON_DPAD_UP),
                       Event::pad_down(4, SDL_CONTROLLER_BUTTON_B),
                       Event::pad_down(4, SDL_CONTROLLER_BUTTON_START)});
    events.push_batch({Event::pad_down(4, SDL_CONTROLLER_BUTTON_DPAD_UP),
                       Event::pad_down(4, SDL_CONTROLLER_BUTTON_A),
                       Event::pad_down(4, SDL_CONTROLLER_BUTTON_X)});
    events.push_batch({Event::pad_down(4, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                       Event::pad_down(4, SDL_CONTROLLER_BUTTON_A)});
    events.push_batch({Event::quit()});
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run(), 0);
    // Down, down, up: "Load (Disabled)"; start chooses it.
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Load option is disabled.\n");
    // Then up to "Start Game", chosen with "a"; "x" is no key for the story,
    // the D-pad and "a" are Down and Return.
    EXPECT_THAT(journal.lines, ::testing::Contains("begin"));
    EXPECT_THAT(story.keys, ElementsAre(SDLK_DOWN, SDLK_RETURN));
}

// Down held past the repeat delay moves the selection once, to "Load
// (Disabled)"; F11 held toggles once. Story mode gets a held key's repeats
// and decides for itself.
TEST_F(ShellTest, AHeldKeyIsOnePressOnTheMenu) {
    events.push_batch({key(SDLK_DOWN), Event::key_repeat(SDLK_DOWN)});
    events.push_batch({Event::key_repeat(SDLK_DOWN), Event::key_up(SDLK_DOWN)});
    events.push_batch({key(SDLK_F11), Event::key_repeat(SDLK_F11), Event::key_repeat(SDLK_F11)});
    events.push_batch({key(SDLK_RETURN)});
    events.push_batch({key(SDLK_UP), key(SDLK_RETURN), Event::key_repeat(SDLK_RETURN)});
    events.push_batch({Event::quit()});
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(run(), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Load option is disabled.\n");
    EXPECT_FALSE(display.is_fullscreen());
    ASSERT_EQ(story.keys.size(), 1U);
    EXPECT_EQ(story.keys[0], SDLK_RETURN);
    EXPECT_TRUE(story.repeats.at(0));
}

TEST_F(ShellTest, F11TogglesFullScreenAndOtherwiseLeavesTheMenuAlone) {
    ASSERT_TRUE(display.is_fullscreen());
    events.push_batch({key(SDLK_F11)});
    events.push_batch({key(SDLK_RETURN), key(SDLK_F11)});
    events.push_batch({Event::quit()});
    EXPECT_EQ(run(), 0);
    EXPECT_TRUE(display.is_fullscreen());  // toggled twice
    // On the start screen F11 did nothing else: Return still chose "Start Game",
    // and in story mode F11 went on to story mode as well.
    EXPECT_THAT(story.keys, ElementsAre(SDLK_F11));
}

}  // namespace
}  // namespace pelmarino::gui
