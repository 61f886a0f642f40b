// The stage as the game launches it and as the stage test entry runs it:
// real files, a real (dummy) display, a manual clock and scripted input.
#include "conductor/conductor.hpp"
#include "conductor/stage_test.hpp"
#include "content/asset_paths.hpp"
#include "content/song_folder.hpp"
#include "gui/launcher.hpp"
#include "platform/text.hpp"
#include "scenario/scenario.hpp"

#include "../tools/stage_fixture.hpp"
#include "stage_content.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>

namespace pelmarino {
namespace {

using nlohmann::json;
using ::testing::ElementsAre;
using testing_support::log_of;
using testing_support::palette;

class LaunchTest : public ::testing::Test {
  protected:
    LaunchTest() { files_.write_notes(); }

    Platform platform_;
    pelmarino::testing::ContentDir content_;
    testing_support::StageContent files_{content_};
    ManualClock clock_{1'000'000'000};
    ScriptedEventSource events_;
    Audio audio_;
    FontChain fonts_{kGameFontPath, kContentFontsDir};
};

// Frames at 60 per second: song time 16, 33, 50. The player's left note at 33
// is hit in frame 2; the quit in frame 3 ends the stage after that frame.
TEST_F(LaunchTest, TheGameStageRunsUntilAQuitAndReturns) {
    files_.write_character("grelwick", 150);
    files_.write_character("tamsorel", 160);
    content_.write_png("assets/minigame/backgrounds/orvanfield.png", 64, 36, {30, 60, 90, 255});
    files_.write_song("tutorial", json::array({{33, 0, 0}, {2000, 3, 0}}),
                      json::array({{2000, 0, 0}}), json::array());
    Display display(1280, 720, Display::Mode::fullscreen);
    gui::StageSprites sprites;
    sprites.get();  // read ahead, as while the story is read
    gui::StageContext context{display, clock_, events_, audio_, sprites, fonts_};
    events_.push_batch({});
    events_.push_batch({Event::key_down(SDLK_LEFT)});
    events_.push_batch({Event::key_up(SDLK_LEFT), Event::quit()});
    events_.push_batch({Event::key_down(SDLK_RIGHT)});
    std::vector<std::string> lines =
        log_of([&] { gui::run_rhythm_minigame(context, display.canvas()); });
    std::erase_if(lines, [](const std::string& l) { return l.rfind("Section ", 0) == 0; });
    EXPECT_THAT(lines, ElementsAre("You've Been Judged: sick"));
    EXPECT_FALSE(events_.empty());       // the frame after the quit never ran
    EXPECT_EQ(clock_.ticks_ms(), 1049);  // three frames of 16.67 ms

    const SDL_Surface& screen = display.canvas();
    EXPECT_EQ(read_pixel(screen, 5, 700), (Color{30, 60, 90, 255}));  // backdrop, scaled
    // Receptors: the player's down at 350 - 50, the opponent's left at 900 - 150.
    EXPECT_EQ(read_pixel(screen, 300, 100), palette(3));
    EXPECT_EQ(read_pixel(screen, 750, 100), palette(0));
    // The characters stand with their feet at (330, 620) and (950, 620); the
    // player's left-sing frame is still playing out after the key-up.
    EXPECT_EQ(read_pixel(screen, 330, 610), palette(161));
    EXPECT_EQ(read_pixel(screen, 950, 610), palette(150));
}

// With the sound heard 100 ms early (a negative audio offset), a press in
// frame 2 (song time 33) is on time for a note at 133; 100 ms early it would
// be "bad".
TEST_F(LaunchTest, TheStageJudgesByThePlayersAudioOffset) {
    files_.write_character("grelwick", 150);
    files_.write_character("tamsorel", 160);
    content_.write_png("assets/minigame/backgrounds/orvanfield.png", 64, 36, {30, 60, 90, 255});
    files_.write_song("tutorial", json::array({{133, 0, 0}}), json::array(), json::array());
    Display display(1280, 720, Display::Mode::fullscreen);
    gui::StageSprites sprites;
    sprites.get();
    settings::Settings settings;
    settings.audio_offset_ms = -100;
    gui::StageContext context{display, clock_, events_, audio_, sprites, fonts_, settings};
    events_.push_batch({});
    events_.push_batch({Event::key_down(SDLK_LEFT)});
    events_.push_batch({Event::key_up(SDLK_LEFT), Event::quit()});
    std::vector<std::string> lines =
        log_of([&] { gui::run_rhythm_minigame(context, display.canvas()); });
    std::erase_if(lines, [](const std::string& l) { return l.rfind("Section ", 0) == 0; });
    EXPECT_THAT(lines, ElementsAre("You've Been Judged: sick"));
}

// The stage with the player's settings: the same song as above (the player's
// left note at 33 ms, hit in frame 1 of 16, 33, 50...).
class PlayerSettingsStageTest : public LaunchTest {
  protected:
    PlayerSettingsStageTest() {
        files_.write_character("grelwick", 150);
        files_.write_character("tamsorel", 160);
        content_.write_png("assets/minigame/backgrounds/orvanfield.png", 64, 36, {30, 60, 90, 255});
        files_.write_song("tutorial", json::array({{33, 0, 0}, {2000, 3, 0}}),
                          json::array({{2000, 0, 0}}), json::array());
        sprites_.get();
    }

    // The stage's log lines but the chart's sections.
    std::vector<std::string> play(const settings::Settings& settings, EventSource& events) {
        gui::StageContext context{display_, clock_, events, audio_, sprites_, fonts_, settings};
        std::vector<std::string> lines =
            log_of([&] { gui::run_rhythm_minigame(context, display_.canvas()); });
        std::erase_if(lines, [](const std::string& l) { return l.rfind("Section ", 0) == 0; });
        return lines;
    }

    // `script` run by the scenario driver, whose pad steps go through SDL.
    std::vector<std::string> play_script(const settings::Settings& settings,
                                         const std::string& script) {
        scenario::Driver driver(scenario::parse_script(script, "pads.txt"), clock_);
        display_.set_present_observer(
            [&](const SDL_Surface& canvas) { driver.frame_shown(canvas); });
        std::vector<std::string> lines = play(settings, driver);
        display_.set_present_observer({});
        return lines;
    }

    Display display_{1280, 720, Display::Mode::fullscreen};
    gui::StageSprites sprites_;
};

TEST_F(PlayerSettingsStageTest, ALaneIsPressedByItsBoundKeysOnly) {
    struct Case {
        const char* name;
        settings::LaneBinds keys;
        SDL_Keycode pressed;
        bool judged;
    };
    const settings::LaneBinds defaults = settings::Settings{}.keys;
    settings::LaneBinds j_for_left = defaults;
    j_for_left[0] = {"J"};
    settings::LaneBinds left_arrow_moved = defaults;
    left_arrow_moved[0] = {"A"};
    left_arrow_moved[1] = {"S", "Left"};
    const Case cases[] = {
        {"A by default", defaults, SDLK_a, true},
        {"Left by default", defaults, SDLK_LEFT, true},
        {"J unbound by default", defaults, SDLK_j, false},
        {"J bound", j_for_left, SDLK_j, true},
        {"A no longer", j_for_left, SDLK_a, false},
        {"Left no longer", j_for_left, SDLK_LEFT, false},
        {"Left now the down lane's", left_arrow_moved, SDLK_LEFT, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clock_.set_ms(1'000'000'000);
        settings::Settings settings;
        settings.keys = c.keys;
        ScriptedEventSource events;
        events.push_batch({});
        events.push_batch({Event::key_down(c.pressed)});
        events.push_batch({Event::key_up(c.pressed), Event::quit()});
        const std::vector<std::string> lines = play(settings, events);
        if (c.judged) {
            EXPECT_THAT(lines, ElementsAre("You've Been Judged: sick"));
        } else {
            // A press of another lane is judged "miss" there; none is no line.
            EXPECT_THAT(lines, ::testing::Not(::testing::Contains("You've Been Judged: sick")));
        }
    }
}

TEST_F(PlayerSettingsStageTest, AVirtualPadsButtonsPressTheirBoundLanes) {
    const std::string script = "frame 1 key pad:dpleft\nframe 2 quit\n";
    EXPECT_THAT(play_script({}, script), ElementsAre("You've Been Judged: sick"));

    settings::Settings rebound;
    rebound.pad[0] = {"b"};
    rebound.pad[3] = {"dpright"};
    clock_.set_ms(1'000'000'000);
    EXPECT_THAT(play_script(rebound, script), ElementsAre());
    clock_.set_ms(1'000'000'000);
    EXPECT_THAT(play_script(rebound, "frame 1 key pad:b\nframe 2 quit\n"),
                ElementsAre("You've Been Judged: sick"));
}

TEST_F(PlayerSettingsStageTest, APadPulledOutMidHoldLetsGoOfItsLanesAndTheSongGoesOn) {
    files_.write_song("tutorial", json::array({{33, 0, 400}, {600, 3, 0}}), json::array(),
                      json::array());
    // Held from 33 ms, the pad pulled out at 100 ms; the song plays on and
    // the key D hits the note at 600 ms (frame 35).
    const std::vector<std::string> lines =
        play_script({}, "frame 1 down pad:dpleft\nframe 5 unplug\nframe 35 key D\nframe 36 quit\n");
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "You've Been Judged: sick");
    EXPECT_THAT(lines[1], ::testing::StartsWith("Hold note missed early on left"));
    EXPECT_EQ(lines[2], "You've Been Judged: sick");
}

// Receptors 100 px above the bottom instead of below the top, on both sides.
TEST_F(PlayerSettingsStageTest, DownscrollPutsTheReceptorsAtTheBottom) {
    for (const bool downscroll : {false, true}) {
        SCOPED_TRACE(downscroll);
        clock_.set_ms(1'000'000'000);
        settings::Settings settings;
        settings.downscroll = downscroll;
        ScriptedEventSource events;
        events.push_batch({Event::quit()});
        play(settings, events);
        const SDL_Surface& screen = display_.canvas();
        const int receptors = downscroll ? 620 : 100;
        const int other = downscroll ? 100 : 620;
        EXPECT_EQ(read_pixel(screen, 300, receptors), palette(3));  // the player's down
        EXPECT_EQ(read_pixel(screen, 750, receptors), palette(0));  // the opponent's left
        EXPECT_NE(read_pixel(screen, 300, other), palette(3));
        EXPECT_NE(read_pixel(screen, 750, other), palette(0));
    }
}

// The stage's images read ahead, kept while their files stay as they are, and
// read again when one changes; a broken file fails as it would unread.
TEST_F(LaunchTest, StageSpritesAreReadAheadKeptAndReadAgainWhenAFileChanges) {
    files_.write_character("grelwick", 150);
    files_.write_character("tamsorel", 160);
    content_.write_png(content::STAGE_BACKDROP, 64, 36, {30, 60, 90, 255});

    gui::StageSprites sprites;
    sprites.preload();
    sprites.preload();  // one read at a time
    const auto first = sprites.get();
    EXPECT_EQ(sprites.reads(), 1);
    ASSERT_TRUE(first->backdrop);
    EXPECT_EQ(first->backdrop->w, 1280);
    EXPECT_EQ(read_pixel(*first->backdrop, 5, 5), (Color{30, 60, 90, 255}));
    EXPECT_EQ(read_pixel(*first->player.at("Idle0000"), 10, 10), palette(160));
    EXPECT_EQ(sprites.get(), first);  // kept for the next stage
    EXPECT_EQ(sprites.reads(), 1);

    // An edited file is read again, whatever else stayed.
    files_.write_character("tamsorel", 170);
    const auto edited = sprites.get();
    EXPECT_EQ(sprites.reads(), 2);
    EXPECT_EQ(read_pixel(*edited->player.at("Idle0000"), 10, 10), palette(170));
    EXPECT_EQ(read_pixel(*edited->opponent.at("Idle0000"), 10, 10), palette(150));

    // A broken atlas fails each stage with the loader's own error; the
    // backdrop's failure is kept for the stage to report when it gets there.
    content_.write("assets/minigame/characters/grelwick.xml", "<TextureAtlas><SubTexture");
    for (int stage = 0; stage < 2; ++stage) {
        try {
            sprites.get();
            ADD_FAILURE() << "a broken atlas was read";
        } catch (const Error& e) {
            EXPECT_THAT(e.what(),
                        ::testing::StartsWith("assets/minigame/characters/grelwick.xml, line 1: "
                                              "malformed XML"));
        }
    }
    files_.write_character("grelwick", 150);
    content_.remove(content::STAGE_BACKDROP);
    const auto without_backdrop = sprites.get();
    EXPECT_FALSE(without_backdrop->backdrop);
    EXPECT_TRUE(without_backdrop->backdrop_error);
}

// Script of a launch whose sprites are still being read: a gate holds the
// read back until `release_at` polls have been made; once a stage frame
// (the backdrop's colour in the corner) has been shown, the next poll quits.
class LoadingScript final : public EventSource {
  public:
    LoadingScript(std::promise<void>& gate, int release_at, int quit_at = -1)
        : gate_(gate), release_at_(release_at), quit_at_(quit_at) {}
    std::vector<Event> poll() override {
        ++polls_;
        if (polls_ == release_at_) {
            gate_.set_value();
        }
        if (polls_ == quit_at_ || stage_shown) {
            return {Event::quit()};
        }
        return {};
    }
    bool stage_shown = false;

  private:
    std::promise<void>& gate_;
    int polls_ = 0;
    int release_at_;
    int quit_at_;
};

class LoadingFrameTest : public LaunchTest {
  protected:
    LoadingFrameTest() {
        files_.write_character("grelwick", 150);
        files_.write_character("tamsorel", 160);
        content_.write_png(content::STAGE_BACKDROP, 64, 36, kBackdrop);
        files_.write_song("tutorial", json::array(), json::array(), json::array());
        display_.set_present_observer([this](const SDL_Surface& canvas) {
            shown_.push_back({read_pixel(canvas, 5, 700), read_pixel(canvas, 440, 380)});
            script_.stage_shown = shown_.back().corner == kBackdrop;
        });
    }
    ~LoadingFrameTest() override {
        // A read still held back is let go before the sprites end.
        if (polls_gate_open_.wait_for(std::chrono::seconds(0)) != std::future_status::ready) {
            gate_.set_value();
        }
    }

    static constexpr Color kBackdrop{30, 60, 90, 255};
    struct Shown {
        Color corner;    // black on a loading frame, the backdrop on the stage
        Color progress;  // the progress bar's frame, white on a loading frame
    };

    Display display_{1280, 720, Display::Mode::fullscreen};
    std::promise<void> gate_;
    std::shared_future<void> polls_gate_open_ = gate_.get_future().share();
    gui::StageSprites sprites_{[gate = polls_gate_open_] { gate.wait(); }};
    LoadingScript script_{gate_, 2};
    std::vector<Shown> shown_;
};

// The key's own frame already says the song is loading; the stage starts
// once the read is done, with the sprites of that read.
TEST_F(LoadingFrameTest, ASlowReadShowsLoadingFramesUntilTheStageStarts) {
    gui::StageContext context{display_, clock_, script_, audio_, sprites_, fonts_};
    log_of([&] { gui::run_rhythm_minigame(context, display_.canvas()); });
    ASSERT_GE(shown_.size(), 3u);
    EXPECT_EQ(shown_[0].corner, (Color{0, 0, 0, 255}));
    EXPECT_EQ(shown_[0].progress, (Color{255, 255, 255, 255}));
    EXPECT_EQ(shown_[1].corner, (Color{0, 0, 0, 255}));
    EXPECT_EQ(shown_.back().corner, kBackdrop);
    EXPECT_EQ(sprites_.reads(), 1);
}

// A quit while loading leaves at once, as the stage's quit does: consumed,
// no song started; the read goes on and serves the next stage.
TEST_F(LoadingFrameTest, AQuitWhileLoadingLeavesWithoutStartingTheSong) {
    // Long enough to be playing still, had it started.
    files_.write_tracks("tutorial", demo::Buffer(10), demo::Buffer(10));
    LoadingScript quitting(gate_, 3, 1);
    gui::StageContext context{display_, clock_, quitting, audio_, sprites_, fonts_};
    log_of([&] { gui::run_rhythm_minigame(context, display_.canvas()); });
    ASSERT_EQ(shown_.size(), 1u);
    EXPECT_EQ(shown_[0].corner, (Color{0, 0, 0, 255}));
    EXPECT_FALSE(audio_.tracks_playing());
    gate_.set_value();
    EXPECT_EQ(sprites_.get()->backdrop->w, 1280);
    EXPECT_EQ(sprites_.reads(), 1);
}

class RecordingPresence : public discord::Presence {
  public:
    void set_presence(const discord::PresenceUpdate& update) override { calls.push_back(update); }
    std::vector<discord::PresenceUpdate> calls;
};

class StageTestEntryTest : public LaunchTest {
  protected:
    StageTestEntryTest() {
        files_.write_character("brindle", 170);
        files_.write_character("quillet", 180);
        for (const char* layer :
             {"layer1_sky", "layer2_mountains", "layer3_lake", "layer4_trees", "layer5_stage"}) {
            content_.write_png(
                std::string("assets/minigame/backgrounds/lakeside/") + layer + ".png", 8, 8,
                {10, 10, 10, 255});
        }
        content_.write_png("assets/minigame/backgrounds/lakeside/foreground.png", 8, 8,
                           {0, 0, 0, 0});
        files_.write_song("morrowlark", json::array(), json::array(), json::array());
    }

    RecordingPresence presence_;
};

// resize 800×600 | F11 (in-place toggle refused: display re-created full
// screen) | resize ignored in full screen | F11 (back to an 800×600 window) | quit.
TEST_F(StageTestEntryTest, FullScreenFallsBackToRecreatingTheDisplay) {
    int attempts = 0;
    StageTestWindow window([&](Display&) {
        ++attempts;
        return false;
    });
    events_.push_batch({Event::resize(800, 600)});
    events_.push_batch({Event::key_down(SDLK_F11)});
    events_.push_batch({Event::resize(1000, 700)});
    events_.push_batch({Event::key_down(SDLK_F11)});
    events_.push_batch({Event::quit()});
    StageTestContext context{clock_, events_, audio_, presence_, &window};
    log_of([&] { EXPECT_EQ(run_stage_test(context), 0); });
    EXPECT_EQ(attempts, 2);
    EXPECT_FALSE(window.is_fullscreen());
    EXPECT_EQ(window.windowed_size(), (WindowSize{800, 600}));
    EXPECT_EQ(window.screen().w, 800);
    EXPECT_EQ(window.screen().h, 600);
    // Nothing is laid out again: the opponent's left receptor stays at (200, 100).
    EXPECT_EQ(read_pixel(window.screen(), 200, 100), palette(0));

    ASSERT_EQ(presence_.calls.size(), 1u);
    EXPECT_EQ(presence_.calls[0], (discord::PresenceUpdate{.details = "Morrowlark (stage test)",
                                                           .state = "Playing Alpha",
                                                           .large_image = "morrowlark",
                                                           .small_image = "vn",
                                                           .small_text = "Im dead"}));
}

TEST_F(StageTestEntryTest, TheInPlaceToggleKeepsTheDisplay) {
    StageTestWindow window([](Display&) { return true; });
    const Display* before = &window.display();
    events_.push_batch({Event::key_down(SDLK_F11)});
    events_.push_batch({Event::resize(640, 480), Event::quit()});  // ignored: full screen
    StageTestContext context{clock_, events_, audio_, presence_, &window};
    log_of([&] { run_stage_test(context); });
    EXPECT_TRUE(window.is_fullscreen());
    EXPECT_EQ(&window.display(), before);
    EXPECT_EQ(window.windowed_size(), (WindowSize{1280, 720}));
    EXPECT_EQ(window.screen().w, 1280);
}

// Any song of the folder plays on the test stage: its chart (the player's note
// at 33 ms is hit in frame 2), its one-track audio and its name in the report.
TEST_F(StageTestEntryTest, PlaysTheSongItIsGiven) {
    files_.write_song("ember", json::array({{33, 0, 0}}), json::array(), json::array(),
                      testing_support::SongAudio::one_ogg);
    StageTestWindow window;
    events_.push_batch({});
    events_.push_batch({Event::key_down(SDLK_LEFT)});
    events_.push_batch({Event::key_up(SDLK_LEFT), Event::quit()});
    StageTestContext context{clock_, events_, audio_, presence_, &window};
    context.song = "ember";
    std::vector<std::string> lines = log_of([&] { EXPECT_EQ(run_stage_test(context), 0); });
    std::erase_if(lines, [](const std::string& l) { return l.rfind("Section ", 0) == 0; });
    EXPECT_THAT(lines, ElementsAre("You've Been Judged: sick"));
    ASSERT_EQ(presence_.calls.size(), 1u);
    EXPECT_EQ(presence_.calls[0].details, "ember (stage test)");
    EXPECT_EQ(presence_.calls[0].large_image, "ember");
}

// Only folders holding a chart named after them are songs; a name that is not
// one of them (a path among them) is refused with the list.
TEST_F(StageTestEntryTest, AnUnknownSongIsRefusedWithTheSongsThere) {
    files_.write_song("ember", json::array(), json::array(), json::array());
    content_.write("assets/minigame/songs/notes/readme.txt", "not a song");
    EXPECT_THAT(content::songs_in("assets/minigame/songs"), ElementsAre("ember", "morrowlark"));
    EXPECT_NO_THROW(require_song("ember"));
    for (const std::string name : {"embers", "notes", "../songs/ember", "", "EMBER"}) {
        SCOPED_TRACE(name);
        EXPECT_THAT([&] { require_song(name); }, ::testing::ThrowsMessage<Error>(::testing::StrEq(
                                                     "assets/minigame/songs: no song \"" + name +
                                                     "\"; the songs there: ember, morrowlark")));
    }
    EXPECT_TRUE(content::songs_in("assets/minigame/nothing-here").empty());
}

}  // namespace
}  // namespace pelmarino
