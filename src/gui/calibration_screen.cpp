/*
 * Turns events into taps on a beat grid and the measured result into an offset, in two steps,
 * audio then visual. handle drives the phases: tapping ends in a result, and taking or leaving it
 * goes through choose, which starts the visual step or finishes. In between, the caller asks
 * next_beat_ns for a beat and reports it with beat_given, on which marker_shown depends. taps_
 * holds the grid and next_beat_ an index on it, so begin and align_beats replace both together.
 * The view reads this state and repaints only when what it would show differs.
 */
#include "gui/calibration_screen.hpp"

#include "platform/image.hpp"
#include "platform/input_names.hpp"
#include "platform/menu_command.hpp"
#include "platform/text.hpp"
#include "settings/table.hpp"

#include <SDL.h>

#include <algorithm>
#include <cmath>

namespace pelmarino::gui {

namespace {

// The right and bottom edges are outside: the Save box starts at x 340 and is 280 wide, so 619 is
// inside and 620 is not.
bool inside(const Rect& box, int x, int y) {
    return x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
}

}  // namespace

// The first step takes its step and phase from the members' initial values; begin is needed only
// for the visual one.
CalibrationScreen::CalibrationScreen(const settings::LaneBinds& keys, std::int64_t start_ns)
    : taps_(settings::BeatGrid{start_ns + kLeadInNs}) {
    for (const auto& lane : keys) {
        for (const auto& name : lane) {
            const SDL_Keycode key = key_from_name(name);
            // A name SDL doesn't know is dropped: kept as SDLK_UNKNOWN, it would match key events
            // that carry no known key.
            if (key != SDLK_UNKNOWN) {
                tap_keys_.push_back(key);
            }
        }
    }
    // Added whatever the binds hold, so there is a tap key even when no name resolved. A second
    // Space does no harm, as the list is only searched.
    tap_keys_.push_back(SDLK_SPACE);
}

// Starts a step with a fresh count and a grid that leaves the lead-in from now. next_beat_ goes
// back to 0 because the old index means nothing on the new grid.
void CalibrationScreen::begin(Step step, std::int64_t now_ns) {
    step_ = step;
    phase_ = Phase::tapping;
    taps_ = settings::TapCalibration(settings::BeatGrid{now_ns + kLeadInNs});
    next_beat_ = 0;
    notice_.clear();
}

bool CalibrationScreen::is_tap(const Event& event) const {
    switch (event.type) {
        // Repeats are refused, or a held key would count as a row of taps.
        case Event::Type::key_down:
            // Escape leaves, even when a lane is bound to it.
            return !event.repeat && menu_command(event) != MenuCommand::back &&
                   std::find(tap_keys_.begin(), tap_keys_.end(), event.key) != tap_keys_.end();
        case Event::Type::pad_down:
            return event.button != SDL_CONTROLLER_BUTTON_BACK &&
                   event.button != SDL_CONTROLLER_BUTTON_GUIDE;
        case Event::Type::mouse_down:
            return event.mouse_button == SDL_BUTTON_LEFT;
        default:
            return false;
    }
}

std::optional<CalibrationScreen::Saved> CalibrationScreen::handle(const Event& event,
                                                                  std::int64_t now_ns) {
    if (phase_ == Phase::finished) {
        return std::nullopt;
    }
    if (event.type == Event::Type::quit) {
        phase_ = Phase::finished;
        return std::nullopt;
    }
    const MenuCommand command = menu_command(event);
    // While tapping, is_tap is asked before the menu command, since the pad's b is both a tap and
    // a way back; here the tap wins.
    if (phase_ == Phase::tapping) {
        // A pad's b presses a lane, so it taps; its back leaves.
        if (is_tap(event)) {
            using Outcome = settings::TapCalibration::Outcome;
            // The event's own time keeps the delay until it is handled out of the measure; now_ns
            // stands in only when the event has none.
            switch (taps_.tap(event.time_ns.value_or(now_ns))) {
                case Outcome::counted:
                    notice_.clear();
                    break;
                case Outcome::too_uneven:
                    notice_ = "Too uneven (" +
                              std::to_string(std::lround(taps_.last_deviation_ms().value_or(0))) +
                              " ms apart in the middle, at most " +
                              std::to_string(std::lround(settings::kMaxDeviationMs)) +
                              "): tap again";
                    break;
                case Outcome::done:
                    // taps_ is left as it is: the view and choose read the result from it.
                    phase_ = Phase::result;
                    break;
                case Outcome::ignored:
                    break;
            }
        } else if (command == MenuCommand::back) {
            phase_ = Phase::finished;
        }
        return std::nullopt;
    }
    // The result: take it or leave.
    const bool clicked = command == MenuCommand::click;
    if (command == MenuCommand::confirm ||
        (clicked && inside(kCalibrationSaveBox, event.x, event.y))) {
        return choose(true, now_ns);
    }
    if (command == MenuCommand::back ||
        (clicked && inside(kCalibrationLeaveBox, event.x, event.y))) {
        return choose(false, now_ns);
    }
    return std::nullopt;
}

// Leaving ends the screen in either step, so leaving at the audio result skips the visual step as
// well.
std::optional<CalibrationScreen::Saved> CalibrationScreen::choose(bool save, std::int64_t now_ns) {
    if (!save) {
        phase_ = Phase::finished;
        return std::nullopt;
    }
    // Built before begin, which overwrites both step_ and taps_; built after it, the audio offset
    // would be lost and labelled visual.
    const Saved saved{step_, taps_.result_ms().value_or(0)};
    if (step_ == Step::audio) {
        begin(Step::visual, now_ns);
    } else {
        phase_ = Phase::finished;
    }
    return saved;
}

std::optional<std::int64_t> CalibrationScreen::next_beat_ns() const {
    if (phase_ != Phase::tapping) {
        return std::nullopt;
    }
    return taps_.beats().beat_ns(next_beat_);
}

void CalibrationScreen::beat_given() {
    ++next_beat_;
}

// Refused once any tap was taken, ignored ones included, because a new grid throws away what was
// measured on the old one. next_beat_ns then answers with the first beat again.
void CalibrationScreen::align_beats(std::int64_t first_beat_ns) {
    if (step_ != Step::audio || phase_ != Phase::tapping || taps_.ignored() > 0 ||
        taps_.counted() > 0) {
        return;
    }
    taps_ = settings::TapCalibration(settings::BeatGrid{first_beat_ns});
    next_beat_ = 0;
}

// Looks at the last beat given, not the next one; with none given there is no index to look up. A
// beat at 1200 ms, once given, shows from 1200 up to but not including 1300 ms.
bool CalibrationScreen::marker_shown(std::int64_t now_ns) const {
    if (step_ != Step::visual || phase_ != Phase::tapping || next_beat_ == 0) {
        return false;
    }
    const std::int64_t last = taps_.beats().beat_ns(next_beat_ - 1);
    return now_ns >= last && now_ns < last + kFlashNs;
}

// The canvas must keep its pixels between calls, since an unchanged frame returns without drawing.
// Time reaches the digest only through the marker, so a flash costs two repaints, one on and one
// off.
void CalibrationView::draw(SDL_Surface& canvas, const CalibrationScreen& screen,
                           std::int64_t now_ns, DrawCache& cache) {
    const bool audio = screen.step() == CalibrationScreen::Step::audio;
    const auto& taps = screen.taps();
    std::string title = audio ? "Calibration: sound" : "Calibration: picture";
    std::string lines[3];
    if (screen.phase() == CalibrationScreen::Phase::result) {
        lines[0] = std::string(audio ? "Audio offset: " : "Visual offset: ") +
                   settings::show_offset_ms(taps.result_ms().value_or(0));
        lines[1] = "Return saves it, Escape leaves without saving";
    } else {
        lines[0] = audio ? "Tap a lane key, Space or a pad button on every click"
                         : "Tap a lane key, Space or a pad button each time the square flashes";
        if (taps.ignored() < settings::kIgnoredTaps) {
            lines[1] = "Finding the beat: " + std::to_string(taps.ignored()) + " of " +
                       std::to_string(settings::kIgnoredTaps) + " taps";
        } else {
            lines[1] = "Taps: " + std::to_string(taps.counted()) + " of " +
                       std::to_string(settings::kCountedTaps);
            // Left out until there are enough taps to give an offset.
            if (const auto running = taps.running_offset_ms()) {
                lines[1] += "    offset so far: " + settings::show_offset_ms(*running);
            }
        }
        lines[2] = screen.notice();
    }
    const bool marker = screen.marker_shown(now_ns);
    const bool result = screen.phase() == CalibrationScreen::Phase::result;
    std::string digest = title + '\n' + lines[0] + '\n' + lines[1] + '\n' + lines[2] +
                         (marker ? "\nmarker" : "") + (result ? "\nresult" : "");
    // The first call gets past this, because last_ starts empty and a digest holds at least the
    // title.
    if (digest == last_) {
        return;
    }
    last_ = std::move(digest);
    fill(canvas, {40, 24, 40, 255});
    draw_option_box(canvas, cache.fonts, title, 40, 22, 420, 52, false);
    const TextFont font = cache.fonts.get_default(32);
    int y = 120;
    for (const std::string& line : lines) {
        if (!line.empty()) {
            auto text = render_text(font, line, {255, 255, 255, 255});
            blit(canvas, *text, (SCREEN_WIDTH - text->w) / 2, y);
        }
        // An empty line still takes its row, so the others stay at 120, 170 and 220 when the
        // notice comes and goes.
        y += 50;
    }
    if (!audio) {
        const Rect square{SCREEN_WIDTH / 2 - 90, 300, 180, 180};
        outline_rect(canvas, square, {255, 182, 193, 255}, 2);
        if (marker) {
            fill_rect(canvas, square, {255, 255, 255, 255});
        }
    }
    if (result) {
        draw_option_box(canvas, cache.fonts, "Save", kCalibrationSaveBox.x, kCalibrationSaveBox.y,
                        kCalibrationSaveBox.w, kCalibrationSaveBox.h, true);
        draw_option_box(canvas, cache.fonts, "Leave", kCalibrationLeaveBox.x,
                        kCalibrationLeaveBox.y, kCalibrationLeaveBox.w, kCalibrationLeaveBox.h,
                        false);
    }
}

}  // namespace pelmarino::gui
