/*
 * Runs the window loops for calibration and for the settings screen: each feeds polled events to
 * its screen object, draws it and presents the frame. Calibration sleeps until the next beat or
 * frame, whichever is sooner, and collects the offset taken in each step; the settings loop is
 * paced by a frame limiter and obeys the outcome its screen returns. Calibration started alone
 * saves what was taken, while inside the settings loop its offsets become unsaved edits. Both
 * loops work on the caller's audio, display, clock and events, and convert mouse positions to the
 * canvas before a screen sees them.
 */
#include "gui/settings_run.hpp"

#include "conductor/conductor.hpp"
#include "content/asset_paths.hpp"
#include "core/log.hpp"
#include "core/utf8_path.hpp"
#include "gui/calibration_screen.hpp"
#include "gui/settings_screen.hpp"
#include "platform/sound_file.hpp"

#include <algorithm>

namespace pelmarino::gui {

namespace {

// The click, the lead-in and the beat period must all use this one rate, or clicks and expected
// beats drift apart. Nanoseconds are multiplied by it before the division: half a second gives
// 500'000'000 * 44100 / 1'000'000'000 = 22050 samples, where dividing first would give zero.
constexpr int kClickRate = 44100;
// The title music repeats for as long as anyone stays on the settings screen,
// so that a volume change is always heard.
constexpr int kSettingsMusicLoops = 1000;

void show_window(Display& display) {
    display.set_caption("Pelmarino");
    auto icon = load_image(content::kIconPath, Alpha::per_pixel);
    display.set_icon(*icon);
}

// Mouse positions as the canvas sees them.
Event on_canvas(Display& display, Event event) {
    // Only these two types are converted, in a by-value copy, so the polled event keeps its window
    // coordinates.
    if (event.type == Event::Type::mouse_motion || event.type == Event::Type::mouse_down) {
        const SDL_Point point = display.canvas_point(event.x, event.y);
        event.x = point.x;
        event.y = point.y;
    }
    return event;
}

}  // namespace

// Each pass gives at most one beat, silences clicks no longer wanted, then handles events and
// draws if a frame is due. The loop ends only when the screen's phase is finished, so a quit event
// is noted in the result and still handed to the screen.
CalibrationResult run_calibration(ShellContext& context, const settings::LaneBinds& keys) {
    Clock& clock = context.clock;
    Display& display = context.display;
    CalibrationScreen screen(keys, clock.now_ns());
    // The clicks are a song of their own, played from the audio callback: each
    // reaches the device at a sample known in advance, as a song's notes do,
    // and the beats are the moments the device took those samples.
    context.audio.play_generated_song(metronome_sound(
        settings::metronome_click(kClickRate), kClickRate, kLeadInNs * kClickRate / 1'000'000'000,
        settings::kBeatPeriodNs * kClickRate / 1'000'000'000));
    bool clicking = true;
    // The screen was built on the clock's time before the sound began; a reported start moves its
    // beats to that start plus the lead-in. Without one, no realignment takes place.
    if (const auto started = context.audio.song_started_ns()) {
        screen.align_beats(*started + kLeadInNs);
    }
    CalibrationView view;
    DrawCache cache(context.fonts);
    CalibrationResult result;
    constexpr std::int64_t kFrameNs = 1'000'000'000 / kMenuFps;
    std::int64_t next_frame = clock.now_ns();
    while (screen.phase() != CalibrationScreen::Phase::finished) {
        // Beats are given on time, between frames when they fall there.
        const auto beat = screen.next_beat_ns();
        clock.sleep_until_ns(beat ? std::min(*beat, next_frame) : next_frame);
        const std::int64_t now = clock.now_ns();
        bool frame_due = now >= next_frame;
        if (beat && now >= *beat) {
            screen.beat_given();
            if (screen.step() == CalibrationScreen::Step::visual) {
                frame_due = true;  // the square shows from this frame
            }
        }
        // Clicks belong to the tapping phase of the audio step alone; the flag makes this stop
        // them once, not on every pass.
        if (clicking && (screen.step() != CalibrationScreen::Step::audio ||
                         screen.phase() != CalibrationScreen::Phase::tapping)) {
            context.audio.stop_song();
            clicking = false;
        }
        // A pass woken only for a beat ends here, and events wait for the next frame.
        if (!frame_due) {
            continue;
        }
        for (const Event& event : context.events.poll()) {
            if (event.type == Event::Type::quit) {
                result.quit = true;
            }
            if (event.is_key_down(SDLK_F11)) {
                display.toggle_fullscreen();
            }
            // The step named in the choice picks the field to fill, so a later choice for the same
            // step replaces the earlier one.
            if (const auto chosen = screen.handle(on_canvas(display, event), now)) {
                (chosen->step == CalibrationScreen::Step::audio ? result.audio_offset_ms
                                                                : result.visual_offset_ms) =
                    chosen->offset_ms;
            }
        }
        view.draw(display.canvas(), screen, now, cache);
        display.present();
        // A frame drawn early for a beat stands in for the one due next: with 16 ms frames, one
        // due at 100 and a beat at 90, the frame drawn at 90 moves the next to 116.
        next_frame += kFrameNs;
        if (next_frame <= now) {
            next_frame = now + kFrameNs;  // late: a fresh grid from here, no rush to catch up
        }
    }
    // Finishing in the middle of the audio step leaves the loop before the check above runs again,
    // so the clicks are stopped here.
    if (clicking) {
        context.audio.stop_song();
    }
    return result;
}

int run_calibration_screen(ShellContext& context, const std::filesystem::path& settings_file) {
    show_window(context.display);
    const CalibrationResult result = run_calibration(context, context.settings.keys);
    if (!result.audio_offset_ms && !result.visual_offset_ms) {
        return 0;
    }
    // The whole set is saved, so it starts as a copy of the context's settings, and an offset that
    // was not taken keeps its old value.
    settings::Settings updated = context.settings;
    updated.audio_offset_ms = result.audio_offset_ms.value_or(updated.audio_offset_ms);
    updated.visual_offset_ms = result.visual_offset_ms.value_or(updated.visual_offset_ms);
    settings::save_settings(settings_file, updated);
    if (result.audio_offset_ms) {
        log_line("Saved audio_offset_ms " + std::to_string(*result.audio_offset_ms) + " to " +
                 path_text(settings_file));
    }
    if (result.visual_offset_ms) {
        log_line("Saved visual_offset_ms " + std::to_string(*result.visual_offset_ms) + " to " +
                 path_text(settings_file));
    }
    return 0;
}

int run_settings_screen(ShellContext& context, const std::filesystem::path& settings_file) {
    Display& display = context.display;
    show_window(display);
    SettingsScreen screen(context.settings);
    settings::Volume applied = screen.settings().volume;
    // Set before the music is loaded, so that it does not begin at other gains than the player's.
    context.audio.set_gains(audio_gains(applied));
    load_song(context.audio, content::kTitleSong, content::kTitleSongType, kSettingsMusicLoops);
    SettingsView view;
    DrawCache cache(context.fonts);
    FrameLimiter frame_clock(context.clock);
    while (true) {
        auto outcome = SettingsScreen::Outcome::stay;
        for (const Event& event : context.events.poll()) {
            if (event.is_key_down(SDLK_F11)) {
                display.toggle_fullscreen();
                view.invalidate();
            }
            outcome = screen.handle(on_canvas(display, event));
            if (outcome != SettingsScreen::Outcome::stay) {
                break;  // the rest belongs to no screen
            }
        }
        switch (outcome) {
            case SettingsScreen::Outcome::calibrate: {
                // Taps use the lane keys as edited on this screen, saved or not.
                const CalibrationResult measured = run_calibration(context, screen.settings().keys);
                if (measured.quit) {
                    return 0;  // the window closed: nothing is written
                }
                screen.set_offsets(
                    measured.audio_offset_ms.value_or(screen.settings().audio_offset_ms),
                    measured.visual_offset_ms.value_or(screen.settings().visual_offset_ms));
                view.invalidate();  // the frame limiter finds itself late and starts afresh
                break;
            }
            case SettingsScreen::Outcome::save_and_leave:
                settings::save_settings(settings_file, screen.settings());
                log_line("Settings saved to " + path_text(settings_file));
                return 0;
            case SettingsScreen::Outcome::leave:
                return 0;
            case SettingsScreen::Outcome::stay:
                break;
        }
        if (screen.settings().volume != applied) {
            applied = screen.settings().volume;
            context.audio.set_gains(audio_gains(applied));  // heard at once, over the title music
        }
        view.draw(display.canvas(), screen, cache);
        display.present();
        frame_clock.tick(kMenuFps);
    }
}

}  // namespace pelmarino::gui
