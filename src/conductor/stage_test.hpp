// The stage test entry: one song (by default the test song) on the rhythm
// stage in a resizable window, with its own characters, a layered backdrop, a presence report and
// its own full-screen switch. For trying a chart and characters without the
// story.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "conductor/practice.hpp"
#include "conductor/results_panel.hpp"
#include "discord/presence.hpp"
#include "platform/audio.hpp"
#include "platform/clock.hpp"
#include "platform/display.hpp"
#include "platform/events.hpp"
#include "settings/settings.hpp"

namespace pelmarino {

class ScoreTally;

inline constexpr const char* STAGE_TEST_CAPTION = "Conductor (Character) Test";
inline constexpr const char* STAGE_TEST_SONG = "morrowlark";
inline constexpr const char* STAGE_TEST_TITLE = "Morrowlark (stage test)";

struct WindowSize {
    int width = 1280;
    int height = 720;
    bool operator==(const WindowSize&) const = default;
};

// The entry's window: full-screen switching in place where the platform can,
// else by re-creating the display, and resizing that the canvas follows.
class StageTestWindow {
  public:
    // Switches the display in place; false when the platform refuses.
    using InPlaceToggle = std::function<bool(Display&)>;

    explicit StageTestWindow(InPlaceToggle in_place_toggle = {});

    Display& display() { return *display_; }
    SDL_Surface& screen() { return display_->canvas(); }
    bool is_fullscreen() const { return is_fullscreen_; }
    WindowSize windowed_size() const { return windowed_size_; }

    void toggle_fullscreen();
    // Kept across re-created displays.
    void set_present_observer(std::function<void(const SDL_Surface&)> observer);
    // Ignored in full screen.
    void handle_resize(int width, int height);

  private:
    void _recreate(WindowSize size, Display::Mode mode);

    InPlaceToggle in_place_toggle_;
    std::function<void(const SDL_Surface&)> observer_;
    std::unique_ptr<Display> display_;
    bool is_fullscreen_ = false;
    WindowSize windowed_size_{};
};

// Everything the entry runs on, made by its caller: the program passes the
// platform's own, tests pass a manual clock and scripted events.
struct StageTestContext {
    Clock& clock;
    EventSource& events;
    Audio& audio;
    discord::Presence& presence;
    // Null: a window of its own with the platform's in-place toggle.
    StageTestWindow* window = nullptr;
    // The binds, downscroll and timing offsets of the player's settings.
    settings::Settings settings{};
    // The song played: a folder of `assets/minigame/songs/`.
    std::string song = STAGE_TEST_SONG;
    // Where plays are recorded and the offset saved.
    ResultsSetup results{};
    // From where, how fast, and whether a passage loops.
    Practice practice{};
};

// Throws an Error listing the songs of `assets/minigame/songs/` when `song`
// is not one of them.
void require_song(const std::string& song);

// Runs the stage test until a quit request, the player goes on from the
// results or leaves from the pause menu; returns the exit status. Restart (R on
// the results, or the pause menu's) and each pass of a looped passage play on
// a stage built anew; a pass that ends logs and shows its counts ("Pass 1:
// sick 3, good 1, bad 0, abysmal dogshit 0, miss 2"). The platform must be
// initialised by the caller.
int run_stage_test(StageTestContext& context);

// The line a looped passage's pass ends with: its number and its counts.
std::string pass_line(int pass, const ScoreTally& tally);

}  // namespace pelmarino
