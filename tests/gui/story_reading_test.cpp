// Reading comfort in story mode: the history, auto-forward, skipping what was
// read, hiding the box, the mouse and the pad. Pages still go one way, one at
// a time; these are views and modes over that order.
#include "gui/story_flow.hpp"

#include "content_dir.hpp"
#include "discord/ipc_presence.hpp"
#include "gui/shell.hpp"
#include "gui/widgets.hpp"
#include "platform/platform.hpp"
#include "reading/read_pages.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace pelmarino::gui {
namespace {

using ::testing::ElementsAre;

constexpr Color kWhite{255, 255, 255, 255};

// Six one-colour backgrounds, one per page, cut to at once (the name
// "sudden" in any letter case cuts): a pixel in the top-left corner tells
// which page a frame shows.
const std::vector<Color> kPageColors = {{200, 0, 0, 255},   {0, 200, 0, 255},   {0, 0, 200, 255},
                                        {200, 200, 0, 255}, {0, 200, 200, 255}, {200, 0, 200, 255}};

std::string sudden(std::size_t i) {
    std::string name = "sudden";
    name[i] = static_cast<char>(name[i] - 'a' + 'A');
    return name;
}

std::string page(int i, const std::string& text, const std::string& extra = "") {
    return R"({"speaker": "S)" + std::to_string(i) + R"(", "text": ")" + text +
           R"(", "background": ")" + sudden(static_cast<std::size_t>(i)) + "\"" + extra + "}";
}

class StoryReadingTest : public ::testing::Test {
  protected:
    void SetUp() override {
        content.write_shell_assets();
        for (std::size_t i = 0; i < kPageColors.size(); ++i) {
            content.write_png("assets/backgrounds/" + sudden(i), 64, 36, kPageColors[i]);
        }
    }

    // A story flow over `story`, pages read kept in `store` when given.
    void open(const std::string& story, StoryOptions options = {}) {
        content.write("story.json", story);
        flow.emplace(
            display, clock, presence, fonts,
            [this](SDL_Surface&, const std::string& song) { launched.push_back(song); },
            std::function<void()>{}, std::move(options));
        flow->prepare();
    }
    // One frame at 30 fps on the manual clock: 33 or 34 ms.
    void frame() {
        fill(screen(), kWhite);
        flow->draw(screen());
        ++frames;
        clock.set_ms(frames * 1000 / 30);
    }
    void press(SDL_Keycode key, std::string text = {}) {
        flow->handle_key(Event::key_down(key, std::move(text)), screen());
    }
    void send(const Event& event) {
        if (event.type == Event::Type::key_down) {
            flow->handle_key(event, screen());
        } else {
            flow->handle_event(event, screen());
        }
    }
    // Return until the page turns (completing its text first).
    void turn() {
        const std::size_t was = flow->current_page();
        for (int i = 0; i < 3 && flow->current_page() == was; ++i) {
            press(SDLK_RETURN, "\r");
        }
        frame();
    }
    // The page the last frame showed, by its background's colour.
    int shown_page() {
        const Color pixel = read_pixel(screen(), 2, 2);
        for (std::size_t i = 0; i < kPageColors.size(); ++i) {
            if (pixel == kPageColors[i]) {
                return static_cast<int>(i);
            }
        }
        return -1;
    }
    SDL_Surface& screen() { return display.canvas(); }
    // Whether the six backgrounds are six files: names differing in case only
    // name one file on Windows' file systems, where a frame cannot tell the
    // pages apart by their colour.
    bool pages_told_apart() const {
        return !std::filesystem::exists(content.path() / "assets/backgrounds/SUDDEN");
    }

    Platform platform;
    testing::ContentDir content;
    FontChain fonts{kGameFontPath, kContentFontsDir};
    Display display{SCREEN_WIDTH, SCREEN_HEIGHT, Display::Mode::fullscreen};
    ManualClock clock;
    discord::NullPresence presence;
    std::vector<std::string> launched;
    std::optional<StoryFlow> flow;
    std::int64_t frames = 0;
};

const std::string kFivePages = "[" + page(0, "Zero.") + "," + page(1, "One.") + "," +
                               page(2, "Two.") + "," + page(3, "Three.") + "," + page(4, "Four.") +
                               "]";

TEST_F(StoryReadingTest, PageUpShowsThePagesReadAsShownAndClosesAtTheEnd) {
    open(R"([{"speaker": "Mira", "inputs": ["Name"]},
             {"speaker": "Mira", "text": "Hi, **[Name]**!"},
             {"speaker": "Tod", "text": "Hello."},
             {"speaker": "Mira", "text": "Now."}])");
    frame();
    press(SDLK_w, "W");
    press(SDLK_PAGEUP);  // a prompt takes every key: no history here
    press(SDLK_RETURN, "\r");
    frame();
    EXPECT_EQ(flow->history_view(), nullptr);
    turn();
    turn();
    ASSERT_EQ(flow->current_page(), 3U);
    ASSERT_EQ(flow->history().size(), 3U);
    EXPECT_THAT(flow->history().entries()[0].answers,
                ElementsAre(std::pair<std::string, std::string>{"Name", "W"}));
    EXPECT_EQ(flow->history().entries()[1].text, "Hi, **W**!");
    EXPECT_EQ(flow->history().entries()[2].speaker, "Tod");

    press(SDLK_PAGEUP);
    ASSERT_NE(flow->history_view(), nullptr);
    frame();
    // The view covers the page: its panel, not the page's background.
    EXPECT_EQ(read_pixel(screen(), 2, 2), HistoryView::kPanel);
    press(SDLK_RETURN, "\r");  // does nothing here: the page stays
    press(SDLK_PAGEDOWN);      // at the end: closes
    EXPECT_EQ(flow->history_view(), nullptr);
    EXPECT_EQ(flow->current_page(), 3U);
    // The wheel up opens it too, the wheel down at the end closes it.
    send(Event::mouse_wheel(1));
    ASSERT_NE(flow->history_view(), nullptr);
    send(Event::mouse_wheel(-1));
    EXPECT_EQ(flow->history_view(), nullptr);
    send(Event::pad_down(0, SDL_CONTROLLER_BUTTON_LEFTSHOULDER));
    ASSERT_NE(flow->history_view(), nullptr);
    send(Event::pad_down(0, SDL_CONTROLLER_BUTTON_B));
    EXPECT_EQ(flow->history_view(), nullptr);
    press(SDLK_PAGEUP);
    press(SDLK_ESCAPE);
    EXPECT_EQ(flow->history_view(), nullptr);
}

// 300 pages of two lines each: the view renders only the entries within
// a screen of what shows, scrolls in steps up to the oldest and no further,
// and only closes from the end.
TEST_F(StoryReadingTest, TheHistoryRendersWhatIsNearTheViewAndScrollsWithinIt) {
    reading::History history;
    std::string long_text;
    for (int i = 0; i < 6; ++i) {
        long_text += "a fairly long sentence that wraps ";
    }
    for (int i = 0; i < 300; ++i) {
        history.add({"S", std::to_string(i) + " " + long_text, {}});
    }
    TextManager text(clock, fonts, kGameFontPath, 24, TEXTBOX_WIDTH - 2 * TEXT_MARGIN);
    DrawCache cache(fonts);
    HistoryView view(history, text, cache.fonts);
    // Every pixel of the frame is drawn, whatever the view's position: none
    // of the colour it was drawn over is left.
    const auto covers_all = [&](HistoryView& drawn) {
        constexpr Color kUnpainted{255, 0, 255, 255};
        fill(screen(), kUnpainted);
        drawn.draw(screen());
        for (int y = 0; y < SCREEN_HEIGHT; y += 3) {
            for (int x = 0; x < SCREEN_WIDTH; x += 3) {
                if (read_pixel(screen(), x, y) == kUnpainted) {
                    return false;
                }
            }
        }
        return true;
    };
    EXPECT_TRUE(covers_all(view));
    // Two screens' worth of entries are made ready, a dozen or so of the 300.
    EXPECT_LE(view.renders(), 16U);
    EXPECT_TRUE(view.at_end());
    EXPECT_EQ(view.handle(Event::key_down(SDLK_UP)), HistoryView::Outcome::stay);
    EXPECT_EQ(view.from_end(), HistoryView::kLineStep);
    EXPECT_TRUE(covers_all(view));
    // Page Down away from the end scrolls back to it; then it closes.
    EXPECT_EQ(view.handle(Event::key_down(SDLK_PAGEDOWN)), HistoryView::Outcome::stay);
    EXPECT_TRUE(view.at_end());
    EXPECT_EQ(view.handle(Event::key_down(SDLK_PAGEDOWN)), HistoryView::Outcome::close);
    // All the way up: every entry is measured once, the view stops at the oldest.
    for (int i = 0; i < 2000; ++i) {
        view.handle(Event::mouse_wheel(3));
    }
    const int top = view.from_end();
    view.handle(Event::key_down(SDLK_UP));
    EXPECT_EQ(view.from_end(), top);
    EXPECT_GE(view.renders(), reading::History::kMaxEntries);
    EXPECT_TRUE(covers_all(view));
    // The oldest kept entry, "50 ...", starts right below the title.
    EXPECT_EQ(read_pixel(screen(), 2, 2), HistoryView::kPanel);
    const std::size_t before = view.renders();
    view.draw(screen());
    EXPECT_EQ(view.renders(), before);  // nothing rendered again while it stays
    reading::History one;
    one.add({"S", "Alone.", {}});
    HistoryView short_view(one, text, cache.fonts);
    EXPECT_TRUE(covers_all(short_view));
}

// A page of 25 characters at a delay of 1000 ms waits 200 ms once its text
// is whole. Frames at 30 fps: 0, 33, 66, 100, 133, 166, 200 ms: page 0 shows
// whole in the frame at 0 ms and page 1 in the frame at 200 ms.
TEST_F(StoryReadingTest, AutoForwardTurnsAtTheDocumentedTimeToTheFrame) {
    if (!pages_told_apart()) {
        GTEST_SKIP() << "names differing in case name the same file here";
    }
    open("[" + page(0, "Twenty-five characters ok", R"(, "text_speed": 0)") + "," +
             page(1, "**Five**", R"(, "text_speed": 0)") + "," +
             R"({"speaker": "Mira", "inputs": ["Name"]})" + "]",
         {.auto_forward = true, .auto_forward_delay_ms = 1000});
    ASSERT_EQ(shown_characters("Twenty-five characters ok"), 25U);
    std::vector<int> pages;
    for (int i = 0; i < 7; ++i) {
        frame();
        pages.push_back(shown_page());
    }
    EXPECT_THAT(pages, ElementsAre(0, 0, 0, 0, 0, 0, 1));
    EXPECT_EQ(clock.ticks_ms() - 33, 200);  // the frame at 200 ms showed page 1
    // "Five" is 4 characters: (25 + 4) x 1000 / 250 = 116 ms, from 200 ms to
    // the frame at 333 ms; then the prompt, which it never answers.
    pages.clear();
    for (int i = 0; i < 60; ++i) {
        frame();
        pages.push_back(static_cast<int>(flow->current_page()));
    }
    EXPECT_EQ(std::count(pages.begin(), pages.end(), 1), 3);
    EXPECT_EQ(flow->current_page(), 2U);
    EXPECT_TRUE(flow->auto_forward());
}

TEST_F(StoryReadingTest, AutoForwardWaitsForTheVoiceStopsAtAGamePageAndF5TogglesIt) {
    bool voice = true;
    open("[" + page(0, "Twenty-five characters ok", R"(, "text_speed": 0)") + "," +
             R"({"speaker": "DJ", "type": "game", "song": "orbit"})" + "]",
         {.auto_forward_delay_ms = 1000, .voice_playing = [&voice] { return voice; }});
    frame();
    press(SDLK_a, "a");  // a letter does nothing
    EXPECT_FALSE(flow->auto_forward());
    press(kAutoForwardKey);
    EXPECT_TRUE(flow->auto_forward());
    for (int i = 0; i < 20; ++i) {  // to 700 ms: the voice still plays
        frame();
    }
    EXPECT_EQ(flow->current_page(), 0U);
    voice = false;  // from the frame at 700 ms: due at 900 ms
    for (int i = 0; i < 6; ++i) {
        frame();
    }
    EXPECT_EQ(flow->current_page(), 0U);
    frame();
    EXPECT_EQ(flow->current_page(), 1U);
    for (int i = 0; i < 300; ++i) {
        frame();
    }
    EXPECT_TRUE(launched.empty());  // never starts a song
    press(kAutoForwardKey);         // on a game page any key starts it, F5 too
    EXPECT_THAT(launched, ElementsAre("orbit"));
}

class SkipTest : public StoryReadingTest {
  protected:
    void SetUp() override {
        StoryReadingTest::SetUp();
        file = content.path() / "read.json";
    }
    reading::ReadPagesFile& store() {
        store_.emplace(
            file, "story",
            [](const std::filesystem::path& path, const std::string& text) {
                std::ofstream(path) << text;
            },
            [this](const std::string& line) { warnings.push_back(line); });
        return *store_;
    }
    // Reads pages 0 to `last` with Return, then ends the run.
    void first_run(const std::string& story, std::size_t last) {
        open(story, {.read_pages = &store()});
        frame();
        while (flow->current_page() <= last) {
            turn();
        }
        flow->end();
    }
    // Frames until skipping stops (or `limit`), the page each one showed.
    std::vector<int> skip_frames(int limit = 20) {
        std::vector<int> shown;
        for (int i = 0; i < limit && flow->skipping(); ++i) {
            frame();
            shown.push_back(shown_page());
        }
        return shown;
    }

    std::filesystem::path file;
    std::optional<reading::ReadPagesFile> store_;
    std::vector<std::string> warnings;
};

// The second run passes over exactly the pages read in the first, a page a
// frame, each shown whole, and stops at the first new one, which types.
TEST_F(SkipTest, TabSkipsThePagesReadInAnEarlierRunAndStopsAtTheFirstNewOne) {
    if (!pages_told_apart()) {
        GTEST_SKIP() << "names differing in case name the same file here";
    }
    first_run(kFivePages, 2);
    open(kFivePages, {.read_pages = &store()});
    frame();
    press(kSkipKey, "\t");
    EXPECT_THAT(skip_frames(), ElementsAre(1, 2, 3, 3));
    EXPECT_FALSE(flow->skipping());
    EXPECT_EQ(flow->current_page(), 3U);
    EXPECT_TRUE(flow->typewriter().typing());
    EXPECT_TRUE(warnings.empty());
}

TEST_F(SkipTest, AnEditedPageIsNewAndStopsTheSkipThere) {
    if (!pages_told_apart()) {
        GTEST_SKIP() << "names differing in case name the same file here";
    }
    first_run(kFivePages, 3);
    std::string edited = kFivePages;
    edited.replace(edited.find("One."), 4, "One, edited.");
    open(edited, {.read_pages = &store()});
    frame();
    press(kSkipKey, "\t");
    EXPECT_THAT(skip_frames(), ElementsAre(1, 1));
    EXPECT_EQ(flow->current_page(), 1U);
    // Past it, the pages read before are still read.
    turn();
    press(kSkipKey, "\t");
    EXPECT_THAT(skip_frames(), ElementsAre(3, 4, 4));
}

TEST_F(SkipTest, SkipUnreadPassesOverEveryPageUpToAPromptAndShowsTextWhole) {
    open("[" + page(0, "a", R"(, "text_speed": 500)") + "," +
             page(1, "b", R"(, "text_speed": 500)") + "," + page(2, "c") +
             R"(, {"speaker": "M", "inputs": ["Name"]}])",
         {.skip_unread = true});
    frame();
    press(kSkipKey, "\t");
    std::vector<std::string> texts;
    for (int i = 0; i < 2; ++i) {
        frame();
        texts.push_back(flow->typewriter().typed_text());
    }
    EXPECT_THAT(texts, ElementsAre("b", "c"));
    frame();
    frame();
    EXPECT_EQ(flow->current_page(), 3U);
    EXPECT_FALSE(flow->skipping());
    EXPECT_TRUE(flow->input_texts().size() == 1 && flow->input_texts()[0].empty());
}

// A held Ctrl (or the pad's right shoulder) skips only while held.
TEST_F(SkipTest, AHeldCtrlOrShoulderSkipsOnlyWhileHeld) {
    first_run(kFivePages, 4);
    open(kFivePages, {.read_pages = &store()});
    frame();
    send(Event::key_down(SDLK_LCTRL));
    frame();
    frame();
    EXPECT_EQ(flow->current_page(), 2U);
    send(Event::key_repeat(SDLK_LCTRL));
    send(Event::key_up(SDLK_LCTRL));
    frame();
    frame();
    EXPECT_EQ(flow->current_page(), 2U);
    EXPECT_FALSE(flow->skipping());
    send(Event::pad_down(0, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
    frame();
    EXPECT_EQ(flow->current_page(), 3U);
    send(Event::pad_up(0, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER));
    frame();
    EXPECT_EQ(flow->current_page(), 3U);
}

TEST_F(SkipTest, SkippingCutsACrossfadeShortAndReturnStopsIt) {
    std::string story = kFivePages;
    // Page 1 fades in from page 0's picture.
    story.replace(story.find(sudden(1)), 6, "fade1.png");
    content.write_png("assets/backgrounds/fade1.png", 64, 36, kPageColors[1]);
    first_run(story, 3);
    open(story, {.read_pages = &store()});
    frame();
    press(kSkipKey, "\t");
    frame();
    EXPECT_EQ(shown_page(), 1);  // no blend of red and green: the new picture at once
    press(SDLK_RETURN, "\r");
    EXPECT_FALSE(flow->skipping());
    frame();
    EXPECT_EQ(flow->current_page(), 1U);
}

TEST_F(StoryReadingTest, HidingTheBoxShowsThePictureUntilTheNextKeyOrClick) {
    if (!pages_told_apart()) {
        GTEST_SKIP() << "names differing in case name the same file here";
    }
    open(kFivePages);
    frame();
    const Color box = read_pixel(screen(), TEXTBOX_X + 5, TEXTBOX_Y + 100);
    ASSERT_NE(box, kPageColors[0]);
    struct Case {
        Event hide, show;
    };
    const std::vector<Case> cases = {
        {Event::key_down(kHideKey, "h"), Event::key_down(SDLK_RETURN, "\r")},
        {Event::mouse_down(10, 10, SDL_BUTTON_MIDDLE), Event::mouse_down(10, 10, SDL_BUTTON_LEFT)},
        {Event::pad_down(0, SDL_CONTROLLER_BUTTON_Y), Event::key_down(SDLK_SPACE, " ")},
    };
    for (const Case& c : cases) {
        send(c.hide);
        EXPECT_TRUE(flow->box_hidden());
        frame();
        EXPECT_EQ(read_pixel(screen(), TEXTBOX_X + 5, TEXTBOX_Y + 100), kPageColors[0]);
        send(Event::key_up(SDLK_h));  // a key let go is not a key pressed
        send(Event::mouse_wheel(1));  // nor is the wheel
        EXPECT_TRUE(flow->box_hidden());
        send(c.show);  // only brings the box back: the page stays
        EXPECT_FALSE(flow->box_hidden());
        frame();
        EXPECT_EQ(read_pixel(screen(), TEXTBOX_X + 5, TEXTBOX_Y + 100), box);
        EXPECT_EQ(flow->current_page(), 0U);
    }
}

TEST_F(StoryReadingTest, ALeftClickActsAsReturnOnADialoguePageOnly) {
    open(R"([{"speaker": "A", "text": "Typing slowly.", "text_speed": 200},
             {"speaker": "B", "text": "Next."},
             {"speaker": "M", "inputs": ["Name"]}])");
    frame();
    send(Event::mouse_down(100, 100, SDL_BUTTON_LEFT));  // completes the text
    EXPECT_EQ(flow->current_page(), 0U);
    EXPECT_FALSE(flow->typewriter().typing());
    send(Event::mouse_down(100, 100, SDL_BUTTON_RIGHT));  // does nothing
    send(Event::mouse_down(100, 100, SDL_BUTTON_LEFT));
    EXPECT_EQ(flow->current_page(), 1U);
    frame();
    turn();
    ASSERT_EQ(flow->current_page(), 2U);
    for (int i = 0; i < 3; ++i) {
        send(Event::mouse_down(100, 100, SDL_BUTTON_LEFT));  // a prompt is not answered by a click
    }
    EXPECT_EQ(flow->current_page(), 2U);
}

// Through the shell: the pad's a turns pages (as Return), a held right
// shoulder skips, the marker shows while a mode is on.
TEST_F(StoryReadingTest, ThePadAndMouseReachStoryModeThroughTheShell) {
    open(kFivePages, {.skip_unread = true});
    ScriptedEventSource events;
    events.push_batch({Event::key_down(SDLK_RETURN, "\r")});           // Start Game
    events.push_batch({Event::pad_down(0, SDL_CONTROLLER_BUTTON_A)});  // completes page 0
    events.push_batch({Event::pad_up(0, SDL_CONTROLLER_BUTTON_A)});
    events.push_batch({Event::mouse_down(5, 5, SDL_BUTTON_LEFT)});  // to page 1
    events.push_batch({Event::pad_down(0, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)});
    events.push_batch({});
    events.push_batch({Event::pad_up(0, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER)});
    events.push_batch({});
    events.push_batch({Event::quit()});
    std::vector<std::size_t> shown;
    std::vector<Color> marker;
    display.set_present_observer([&](const SDL_Surface& canvas) {
        shown.push_back(flow->current_page());
        marker.push_back(read_pixel(canvas, SCREEN_WIDTH - 100, 40));
    });
    Audio audio;
    ShellContext context{display, clock, events, audio, presence, fonts};
    EXPECT_EQ(run_gui(context, *flow), 0);
    EXPECT_THAT(shown, ElementsAre(0, 0, 0, 1, 2, 3, 3, 3, 3));
    EXPECT_EQ(marker[4], (Color{40, 36, 48, 255}));  // "SKIP" while held
    EXPECT_NE(marker[7], (Color{40, 36, 48, 255}));
}

}  // namespace
}  // namespace pelmarino::gui
