// The calibration screen: a metronome the player taps along to, first heard
// (a click every 600 ms) for the audio offset, then seen (a flashing square,
// no sound) for the visual offset. CalibrationScreen is its state, driven by
// events and the time; the loop that runs it plays the clicks and draws it
// with CalibrationView.
//
// A tap is a lane key, Space, any pad button but back, or a left click; its
// time is the event's own; Escape (pad back) leaves. After each step's result
// the menus' keys choose (platform/menu_command.hpp): Return (pad a or start)
// takes that offset, handed to the loop, and Escape (pad b or back) leaves
// without it. The screen writes no file.
#pragma once

#include "gui/widgets.hpp"
#include "platform/events.hpp"
#include "settings/calibration.hpp"
#include "settings/settings.hpp"

#include <cstdint>
#include <optional>
#include <string>

namespace pelmarino::gui {

// The first beat of a step comes this long after the step begins.
inline constexpr std::int64_t kLeadInNs = 1'200'000'000;
// How long the square shows after each beat of the visual step.
inline constexpr std::int64_t kFlashNs = 100'000'000;

// The result's two choices, for the mouse.
inline constexpr Rect kCalibrationSaveBox{340, 560, 280, 56};
inline constexpr Rect kCalibrationLeaveBox{660, 560, 280, 56};

class CalibrationScreen {
  public:
    enum class Step { audio, visual };
    enum class Phase { tapping, result, finished };
    struct Saved {
        Step step;
        int offset_ms;
    };

    // `keys` are the lanes' key binds (SDL key names); the first step begins at `start_ns`.
    CalibrationScreen(const settings::LaneBinds& keys, std::int64_t start_ns);

    // One event at `now_ns` (the time of a tap that carries none). Gives the
    // offset when the player chose to take it.
    std::optional<Saved> handle(const Event& event, std::int64_t now_ns);

    // The next beat of the metronome, while taps are taken.
    std::optional<std::int64_t> next_beat_ns() const;
    // Marks the next beat as given (sounded or shown).
    void beat_given();
    // The audio step's first beat is at `first_beat_ns`, the others a period
    // apart: the moments the clicks reach the audio device, once the device
    // has told them. Taken before the first tap of the step; ignored after.
    void align_beats(std::int64_t first_beat_ns);
    // Whether the square shows at `now_ns` (the visual step only).
    bool marker_shown(std::int64_t now_ns) const;

    Step step() const { return step_; }
    Phase phase() const { return phase_; }
    const settings::TapCalibration& taps() const { return taps_; }
    // Says why counting started again, until the next counted tap.
    const std::string& notice() const { return notice_; }

  private:
    bool is_tap(const Event& event) const;
    void begin(Step step, std::int64_t now_ns);
    std::optional<Saved> choose(bool save, std::int64_t now_ns);

    std::vector<SDL_Keycode> tap_keys_;
    Step step_ = Step::audio;
    Phase phase_ = Phase::tapping;
    settings::TapCalibration taps_;
    std::int64_t next_beat_ = 0;  // index on taps_.beats()
    std::string notice_;
};

// What the calibration screen shows, drawn again only when it changes.
class CalibrationView {
  public:
    void draw(SDL_Surface& canvas, const CalibrationScreen& screen, std::int64_t now_ns,
              DrawCache& cache);

  private:
    std::string last_;  // a digest of what was drawn
};

}  // namespace pelmarino::gui
