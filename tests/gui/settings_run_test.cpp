// The settings screen's loop in the game's window: volumes heard at once over
// the title music, the file written only by "Save and leave", and the first
// row's calibration handing its offset to the screen's edits.
#include "gui/settings_run.hpp"
#include "content_dir.hpp"
#include "discord/ipc_presence.hpp"
#include "gui/calibration_screen.hpp"
#include "gui/settings_screen.hpp"
#include "platform/platform.hpp"
#include "speakers.hpp"

#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

namespace pelmarino::gui {
namespace {

// Hands out one batch of events a frame and, before each, lets the test look
// at what the last frame left.
class WatchedEvents final : public EventSource {
  public:
    std::vector<std::vector<Event>> batches;
    std::function<void(std::size_t frame)> watch;

    std::vector<Event> poll() override {
        if (watch) {
            watch(polls_);
        }
        return polls_ < batches.size() ? batches[polls_++] : std::vector<Event>{Event::quit()};
    }

  private:
    std::size_t polls_ = 0;
};

class SettingsRunTest : public ::testing::Test {
  protected:
    void SetUp() override { content.write_shell_assets(); }

    int run() {
        ShellContext context{display, clock, events, audio, presence, fonts};
        return run_settings_screen(context, file);
    }

    std::string file_text() const {
        std::ifstream in(file);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    Platform platform;
    testing::ContentDir content;
    FontChain fonts{kGameFontPath, kContentFontsDir};
    std::filesystem::path file = content.path() / "config" / "settings.json";
    Display display{SCREEN_WIDTH, SCREEN_HEIGHT, Display::Mode::fullscreen};
    ManualClock clock;
    WatchedEvents events;
    Audio audio;
    discord::NullPresence presence;
};

std::vector<Event> presses(SDL_Keycode key, int count) {
    return std::vector<Event>(static_cast<std::size_t>(count), Event::key_down(key));
}

TEST_F(SettingsRunTest, AVolumeIsHeardAtOnceAndClosingTheWindowSavesNothing) {
    ASSERT_FALSE(audio.silent());
    std::vector<int> music_volumes;
    events.watch = [&](std::size_t) { music_volumes.push_back(Mix_VolumeMusic(-1)); };
    events.batches = {presses(SDLK_DOWN, 10),  // the music volume
                      presses(SDLK_LEFT, 10),  // 100 -> 50
                      presses(SDLK_LEFT, 10),  // 50 -> 0
                      {Event::quit()}};
    EXPECT_EQ(run(), 0);
    ASSERT_GE(music_volumes.size(), 4U);
    EXPECT_EQ(music_volumes[1], MIX_MAX_VOLUME);
    EXPECT_EQ(music_volumes[2], MIX_MAX_VOLUME / 2);
    EXPECT_EQ(music_volumes[3], 0);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(SettingsRunTest, SaveAndLeaveWritesTheScreensSettings) {
    events.batches = {presses(SDLK_DOWN, 14),  // reduce flashing
                      {Event::key_down(SDLK_RETURN)},
                      presses(SDLK_UP, 15),  // wraps to "Save and leave"
                      {Event::key_down(SDLK_RETURN)}};
    EXPECT_EQ(run(), 0);
    const std::string text = file_text();
    EXPECT_NE(text.find("\"reduce_flashing\": true"), std::string::npos) << text;
}

TEST_F(SettingsRunTest, TheFirstRowCalibratesAndItsOffsetIsSavedWithTheOtherEdits) {
    // Calibration starts on the frame of the Return; its first click comes
    // kLeadInNs later and one follows every 600 ms. The watcher taps 30 ms
    // after each click, timed as it happened, whichever frame hands it over.
    std::int64_t calibration_start = -1;
    std::int64_t next_tap = 0;
    int taps = 0;
    struct Tapper final : EventSource {
        std::function<std::vector<Event>()> next;
        std::vector<Event> poll() override { return next(); }
    };
    Tapper tapper;
    std::size_t polls = 0;
    bool saved_audio = false;
    bool left = false;
    bool back_on_the_screen = false;
    std::string file_after_calibration;
    tapper.next = [&]() -> std::vector<Event> {
        const std::int64_t now = clock.now_ns();
        ++polls;
        if (polls == 1) {
            calibration_start = now;  // the Return's frame: calibration begins here
            next_tap = now + kLeadInNs + 30'000'000;
            return {Event::key_down(SDLK_RETURN)};
        }
        std::vector<Event> out;
        constexpr int kTaps = settings::kIgnoredTaps + settings::kCountedTaps;
        while (taps < kTaps && next_tap <= now) {
            out.push_back(Event::key_down(SDLK_SPACE).at(next_tap));
            next_tap += settings::kBeatPeriodNs;
            ++taps;
        }
        if (taps == kTaps && out.empty() && !saved_audio) {
            saved_audio = true;
            return {Event::key_down(SDLK_RETURN)};  // saves it; the picture step begins
        }
        if (saved_audio && !left) {
            left = true;
            return {Event::key_down(SDLK_ESCAPE)};  // leaves the picture step
        }
        if (left && !back_on_the_screen) {
            back_on_the_screen = true;
            file_after_calibration = file_text();
            // Up wraps from "Calibrate" to "Save and leave".
            return {Event::key_down(SDLK_UP), Event::key_down(SDLK_RETURN)};
        }
        if (left) {
            return {Event::quit()};
        }
        return out;
    };
    // The screen starts from the settings the file held when the game read it.
    settings::Settings before;
    before.downscroll = true;
    settings::save_settings(file, before);
    ShellContext context{display, clock, tapper, audio, presence, fonts, before};
    const std::string before_text = file_text();
    EXPECT_EQ(run_settings_screen(context, file), 0);
    ASSERT_GE(calibration_start, 0);
    ASSERT_TRUE(back_on_the_screen);
    EXPECT_EQ(file_after_calibration, before_text) << "calibration wrote the file itself";
    const std::string text = file_text();
    EXPECT_NE(text.find("\"audio_offset_ms\": 30"), std::string::npos) << text;
    EXPECT_NE(text.find("\"downscroll\": true"), std::string::npos) << text;
}

// The selected row has the start menu's thick pink outline; moving the
// selection draws the old row plain again and the new one thick, while rows
// that did not change are left as they were.
TEST_F(SettingsRunTest, TheSelectionMovesOnTheCanvas) {
    SettingsScreen screen{settings::Settings{}};
    SettingsView view;
    DrawCache cache(fonts);
    SDL_Surface& canvas = display.canvas();
    const Color thick{255, 105, 180, 255};
    auto outline_at = [&](std::string_view row) {
        const Rect box = settings_row_box(settings_row(row));
        return read_pixel(canvas, box.x + 1, box.y + box.h / 2);  // inside the left edge
    };
    ASSERT_TRUE(view.draw(canvas, screen, cache));
    EXPECT_EQ(outline_at("calibrate"), thick);
    EXPECT_NE(outline_at("keys.left"), thick);
    fill_rect(canvas, {0, 0, 8, 8}, {1, 2, 3, 255});  // a mark on no row
    EXPECT_FALSE(view.draw(canvas, screen, cache));   // nothing changed: nothing drawn
    screen.handle(Event::key_down(SDLK_DOWN));
    ASSERT_TRUE(view.draw(canvas, screen, cache));
    EXPECT_NE(outline_at("calibrate"), thick);
    EXPECT_EQ(outline_at("keys.left"), thick);
    EXPECT_EQ(read_pixel(canvas, 2, 2), (Color{1, 2, 3, 255}));
    view.invalidate();  // the canvas was drawn over: all of it again
    ASSERT_TRUE(view.draw(canvas, screen, cache));
    EXPECT_NE(read_pixel(canvas, 2, 2), (Color{1, 2, 3, 255}));
    EXPECT_EQ(outline_at("keys.left"), thick);
}

// A manual clock that the audio thread reads 7 ms ahead: the device takes
// each buffer a little after the game asked for the sound, as a real one does.
class DeviceLagClock final : public Clock {
  public:
    std::int64_t now_ns() override {
        return base_.now_ns() + (std::this_thread::get_id() == main_ ? 0 : kLagNs);
    }
    void sleep_until_ns(std::int64_t deadline_ns) override { base_.sleep_until_ns(deadline_ns); }
    static constexpr std::int64_t kLagNs = 7'000'000;

  private:
    ManualClock base_;
    std::thread::id main_ = std::this_thread::get_id();
};

// Calibration's clicks are a song on the audio device: its beats are the
// moments the device took each click's first sample, so taps exactly on
// those moments measure no offset, and taps 12 ms after them measure 12 ms,
// however late the device took the sound after the game started it.
TEST(CalibrationClicksTest, TapsOnTheClicksAsTheDeviceTookThemMeasureTheirOwnDelay) {
    for (const int delay_ms : {0, 12}) {
        testing::ContentDir content;
        content.write_shell_assets();
        testing::DiskSpeakers speakers(content.path() / "speakers.raw", 1);
        Platform platform;
        FontChain fonts{kGameFontPath, kContentFontsDir};
        Display display{SCREEN_WIDTH, SCREEN_HEIGHT, Display::Mode::fullscreen};
        DeviceLagClock clock;
        Audio audio(clock);
        ASSERT_FALSE(audio.silent());
        discord::NullPresence presence;
        struct Tapper final : EventSource {
            std::function<std::vector<Event>()> next;
            std::vector<Event> poll() override { return next(); }
        };
        Tapper tapper;
        std::optional<std::int64_t> next_tap;
        int taps = 0;
        bool saved = false;
        tapper.next = [&]() -> std::vector<Event> {
            if (!next_tap) {
                const auto started = audio.song_started_ns();
                if (!started) {
                    ADD_FAILURE() << "the clicks never reached the device";
                    return {Event::quit(), Event::key_down(SDLK_ESCAPE)};
                }
                next_tap = *started + kLeadInNs + delay_ms * 1'000'000LL;
            }
            constexpr int kTaps = settings::kIgnoredTaps + settings::kCountedTaps;
            std::vector<Event> out;
            while (taps < kTaps && *next_tap <= clock.now_ns()) {
                out.push_back(Event::key_down(SDLK_SPACE).at(*next_tap));
                *next_tap += settings::kBeatPeriodNs;
                ++taps;
            }
            if (taps == kTaps && out.empty()) {
                if (!saved) {
                    saved = true;
                    return {Event::key_down(SDLK_RETURN)};
                }
                return {Event::key_down(SDLK_ESCAPE)};
            }
            return out;
        };
        ShellContext context{display, clock, tapper, audio, presence, fonts};
        const CalibrationResult result = run_calibration(context, settings::Settings{}.keys);
        EXPECT_EQ(result.audio_offset_ms, delay_ms);
    }
}

}  // namespace
}  // namespace pelmarino::gui
