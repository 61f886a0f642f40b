#include "gui/settings_run.hpp"

#include "core/log.hpp"
#include "gui/calibration_screen.hpp"
#include "gui/settings_screen.hpp"
#include "platform/generated_sound.hpp"
#include "platform/player_settings.hpp"

#include <algorithm>

namespace pelmarino::gui {

namespace {

constexpr int kClickRate = 44100;
// The title music repeats for as long as anyone stays on the settings screen,
// so that a volume change is always heard.
constexpr int kSettingsMusicLoops = 1000;

void show_window(Display& display) {
    display.set_caption("Pelmarino");
    auto icon = load_image(kIconPath, Alpha::per_pixel);
    display.set_icon(*icon);
}

// Mouse positions as the canvas sees them.
Event on_canvas(Display& display, Event event) {
    if (event.type == Event::Type::mouse_motion || event.type == Event::Type::mouse_down) {
        const SDL_Point point = display.canvas_point(event.x, event.y);
        event.x = point.x;
        event.y = point.y;
    }
    return event;
}

void save_offset(const std::filesystem::path& settings_file, CalibrationScreen::Step step,
                 int offset_ms) {
    settings::Settings current = load_player_settings(settings_file);
    const bool audio = step == CalibrationScreen::Step::audio;
    (audio ? current.audio_offset_ms : current.visual_offset_ms) = offset_ms;
    settings::save_settings(settings_file, current);
    log_line(std::string(audio ? "Saved audio_offset_ms " : "Saved visual_offset_ms ") +
             std::to_string(offset_ms) + " to " + settings_file.string());
}

}  // namespace

CalibrationSaved run_calibration(ShellContext& context, const std::filesystem::path& settings_file,
                                 const settings::LaneBinds& keys) {
    Clock& clock = context.clock;
    Display& display = context.display;
    GeneratedSound click(context.audio, settings::metronome_click(kClickRate), kClickRate);
    CalibrationScreen screen(keys, clock.now_ns());
    CalibrationView view;
    DrawCache cache(context.fonts);
    CalibrationSaved saved;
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
            if (screen.step() == CalibrationScreen::Step::audio) {
                click.play();
            } else {
                frame_due = true;  // the square shows from this frame
            }
        }
        if (!frame_due) {
            continue;
        }
        for (const Event& event : context.events.poll()) {
            if (event.type == Event::Type::quit) {
                saved.quit = true;
            }
            if (event.is_key_down(SDLK_F11)) {
                display.toggle_fullscreen();
            }
            if (const auto chosen = screen.handle(on_canvas(display, event), now)) {
                save_offset(settings_file, chosen->step, chosen->offset_ms);
                (chosen->step == CalibrationScreen::Step::audio ? saved.audio_offset_ms
                                                                : saved.visual_offset_ms) =
                    chosen->offset_ms;
            }
        }
        view.draw(display.canvas(), screen, now, cache);
        display.present();
        next_frame += kFrameNs;
        if (next_frame <= now) {
            next_frame = now + kFrameNs;  // late: a fresh grid from here, no rush to catch up
        }
    }
    return saved;
}

int run_calibration_screen(ShellContext& context, const std::filesystem::path& settings_file) {
    show_window(context.display);
    run_calibration(context, settings_file, context.settings.keys);
    return 0;
}

int run_settings_screen(ShellContext& context, const std::filesystem::path& settings_file) {
    Display& display = context.display;
    show_window(display);
    SettingsScreen screen(context.settings);
    settings::Volume applied = screen.settings().volume;
    context.audio.set_volume(applied);
    load_song(context.audio, kTitleSong, kTitleSongType, kSettingsMusicLoops);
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
                const CalibrationSaved saved =
                    run_calibration(context, settings_file, screen.settings().keys);
                if (saved.quit) {
                    return 0;
                }
                screen.set_offsets(
                    saved.audio_offset_ms.value_or(screen.settings().audio_offset_ms),
                    saved.visual_offset_ms.value_or(screen.settings().visual_offset_ms));
                view.invalidate();  // the frame limiter finds itself late and starts afresh
                break;
            }
            case SettingsScreen::Outcome::save_and_leave:
                settings::save_settings(settings_file, screen.settings());
                log_line("Settings saved to " + settings_file.string());
                return 0;
            case SettingsScreen::Outcome::leave:
                return 0;
            case SettingsScreen::Outcome::stay:
                break;
        }
        if (screen.settings().volume != applied) {
            applied = screen.settings().volume;
            context.audio.set_volume(applied);  // heard at once, over the title music
        }
        view.draw(display.canvas(), screen, cache);
        display.present();
        frame_clock.tick(kMenuFps);
    }
}

}  // namespace pelmarino::gui
