/*
 * Runs one song on the stage in a loop, where each turn builds new animators and a new conductor
 * and ends with an outcome that either starts another turn or leaves. What must survive a restart
 * lives outside the loop: the window, the sprites, the practice choices, the pass number and the
 * image of the last counts. The files are read in the background while the window opens, and both
 * must be ready before the first turn. The window can replace its display at any event, so the
 * code here asks it for the canvas again instead of keeping one.
 */
#include "conductor/stage_test.hpp"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <exception>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include "conductor/conductor.hpp"
#include "conductor/layer_stack.hpp"
#include "conductor/score_line.hpp"
#include "content/asset_paths.hpp"
#include "content/song_folder.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "platform/background_task.hpp"
#include "platform/font_cache.hpp"
#include "platform/image.hpp"
#include "platform/text.hpp"
#include "tools/character_animations.hpp"
#include "tools/lane_manager.hpp"
#include "tools/xml_sprite_loader.hpp"

namespace pelmarino {

namespace {

constexpr double kNoteScale = 0.7;
constexpr std::array<const char*, 5> kLayers{"layer1_sky.png", "layer2_mountains.png",
                                             "layer3_lake.png", "layer4_trees.png",
                                             "layer5_stage.png"};
constexpr const char* kForeground = "foreground.png";
// How long a pass's counts stay on the screen once it has ended.
constexpr std::int64_t kPassLineMs = 4000;
constexpr int kPassLineSize = 36;
constexpr int kPassLineY = 24;

// The desktop's size, or the 1280 by 720 of a default WindowSize when SDL fails or reports a side
// that is not positive, so the display is never asked for an empty size.
WindowSize desktop_size() {
    SDL_DisplayMode mode{};
    if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) {
        return {};
    }
    return {mode.w, mode.h};
}

RawFrameMap load_character(const std::string& name, double scale) {
    const std::string stem = content::character_stem(name);
    return load_character_sprites_from_xml(stem + ".png", stem + ".xml", scale);
}

SurfacePtr load_layer(const std::string& file) {
    const SurfacePtr image =
        load_image(std::string(content::kStageTestBackdropFolder) + "/" + file, Alpha::per_pixel);
    return scale(*image, 1280, 720, Filter::smooth);
}

// Everything the entry draws, read from its files.
struct StageTestSprites {
    NoteAtlasFrames notes;
    RawFrameMap player;
    RawFrameMap opponent;
    // Five empty pointers from the start: the reading jobs fill the elements by index, and a
    // vector that grew meanwhile would move them under the other thread.
    std::vector<SurfacePtr> layers{kLayers.size()};
    SurfacePtr foreground;
};

// Reads the sprites on two threads, the two big singers first; a failure is
// the one of the first file in the entry's own order (notes, player,
// opponent, layers, foreground).
StageTestSprites read_sprites() {
    StageTestSprites sprites;
    // Each job writes a member or an element of its own, so the two threads need no lock. The jobs
    // hold references to the local sprites and so must all be over before this function returns.
    std::vector<std::function<void()>> jobs{
        [&] { sprites.player = load_character("brindle", 0.3); },
        [&] { sprites.opponent = load_character("quillet", 0.2); },
        [&] {
            sprites.notes = load_sprites_from_xml(content::STAGE_NOTE_IMAGE,
                                                  content::STAGE_NOTE_XML, kNoteScale);
        }};
    for (std::size_t i = 0; i < kLayers.size(); ++i) {
        jobs.emplace_back([&, i] { sprites.layers[i] = load_layer(kLayers[i]); });
    }
    jobs.emplace_back([&] { sprites.foreground = load_layer(kForeground); });
    const std::atomic<bool> go_on{false};
    const std::vector<std::exception_ptr> errors = run_on_two_threads(jobs, go_on);
    // Turns the order of running into the order of reporting. The jobs are player 0, opponent 1,
    // notes 2, layers 3 to 7 and foreground 8, so the errors are looked at as 2, 0, 1, 3 and
    // onwards. If both the player and the notes fail, the notes' error is thrown. A job put in
    // among the first three needs this list changed too.
    std::vector<std::size_t> order{2, 0, 1};
    for (std::size_t i = 3; i < jobs.size(); ++i) {
        order.push_back(i);
    }
    for (const std::size_t job : order) {
        if (errors[job]) {
            std::rethrow_exception(errors[job]);
        }
    }
    return sprites;
}

}  // namespace

StageTestWindow::StageTestWindow(InPlaceToggle in_place_toggle)
    : in_place_toggle_(std::move(in_place_toggle)) {
    // An empty function means the caller chose none; the display's own switch takes its place, so
    // the later calls need no check.
    if (!in_place_toggle_) {
        in_place_toggle_ = [](Display& display) { return display.toggle_fullscreen(); };
    }
    _recreate(windowed_size_, Display::Mode::resizable_window);
}

void StageTestWindow::_recreate(WindowSize size, Display::Mode mode) {
    // One window at a time: the old one goes before the new one opens.
    display_.reset();
    display_ = std::make_unique<Display>(size.width, size.height, mode);
    display_->set_caption(STAGE_TEST_CAPTION);
    // A new display knows nothing of the observer given to the old one, so it is handed over at
    // each creation; at construction it is still empty.
    display_->set_present_observer(observer_);
}

void StageTestWindow::set_present_observer(std::function<void(const SDL_Surface&)> observer) {
    observer_ = std::move(observer);
    display_->set_present_observer(observer_);
}

void StageTestWindow::toggle_fullscreen() {
    // A switch in place keeps the display and its canvas, so only the flag changes. On a refusal
    // the display is replaced, and references to the old display or canvas no longer hold.
    if (in_place_toggle_(*display_)) {
        is_fullscreen_ = !is_fullscreen_;
        return;
    }
    if (!is_fullscreen_) {
        _recreate(desktop_size(), Display::Mode::fullscreen);
        is_fullscreen_ = true;
    } else {
        // Goes back to the last size the window had, which handle_resize recorded.
        _recreate(windowed_size_, Display::Mode::resizable_window);
        is_fullscreen_ = false;
    }
}

void StageTestWindow::handle_resize(int width, int height) {
    // Sizes reported in full screen must not overwrite the windowed size, or the way back would
    // open a window as large as the desktop. With a window of 1600 by 900 and a full screen of
    // 1920 by 1080, the window returns at 1600 by 900.
    if (is_fullscreen_ || width <= 0 || height <= 0) {
        return;
    }
    windowed_size_ = {width, height};
    display_->resize_canvas(width, height);
}

void require_song(const std::string& song) {
    const std::vector<std::string> songs = content::songs_in(content::SONGS_DIR);
    if (std::find(songs.begin(), songs.end(), song) != songs.end()) {
        return;
    }
    std::string listed;
    for (const auto& name : songs) {
        listed += (listed.empty() ? "" : ", ") + name;
    }
    throw Error(std::string(content::SONGS_DIR) + ": no song \"" + song +
                "\"; the songs there: " + (listed.empty() ? "none" : listed));
}

std::string pass_line(int pass, const ScoreTally& tally) {
    std::string line = "Pass " + std::to_string(pass) + ":";
    for (const auto& entry : JUDGEMENT_WINDOWS) {
        // The first label follows the colon after a space and the others follow a comma. This
        // relies on sick being the first entry of JUDGEMENT_WINDOWS.
        line += (entry.judgement == Judgement::sick ? " " : ", ") + std::string(entry.label) + " " +
                std::to_string(tally.count(entry.judgement));
    }
    return line;
}

int run_stage_test(StageTestContext& context) {
    // Read while the window opens.
    std::future<StageTestSprites> reading = run_in_background(&read_sprites);
    std::unique_ptr<StageTestWindow> own_window;
    // The rest of the function uses this pointer for a borrowed window and an owned one alike;
    // own_window only keeps the owned one alive until the return.
    StageTestWindow* window = context.window;
    if (window == nullptr) {
        own_window = std::make_unique<StageTestWindow>();
        window = own_window.get();
    }
    FrameLimiter limiter(context.clock);
    context.audio.set_gains(audio_gains(context.settings.volume));

    // Waits for the reading to end and throws here whatever error it ended with, before the
    // presence is set or a stage is built.
    StageTestSprites sprites = reading.get();
    // A reference into sprites, which must therefore stay alive through the loop. The layers and
    // the foreground are moved out below, while the notes and both singers' frames stay for every
    // attempt.
    const NoteAtlasFrames& notes = sprites.notes;
    const LayerStack backdrop(std::move(sprites.layers));
    std::vector<SurfacePtr> front;
    front.push_back(std::move(sprites.foreground));
    const LayerStack foreground(std::move(front));

    const std::string title =
        context.song == STAGE_TEST_SONG ? STAGE_TEST_TITLE : context.song + " (stage test)";
    context.presence.set_presence({.details = title,
                                   .state = "Playing Alpha",
                                   .large_image = context.song,
                                   .small_image = "vn",
                                   .small_text = "Im dead"});

    // Starts from the caller's choices and is read back from the conductor after each attempt, so
    // a rate or loop set in the pause menu holds for the next one.
    SongPlay play = practice_play(context.practice);
    int passes = 0;
    // The counts of the pass that ended last, shown for a while over the next.
    SurfacePtr pass_shown;
    std::int64_t pass_shown_until = 0;
    const StageFont pass_font = open_stage_default_font(kPassLineSize);
    // Every attempt on a stage built anew: nothing of the one before is left.
    StageOutcome outcome = StageOutcome::restart;
    while (outcome == StageOutcome::restart) {
        // The frames come from the sprites already in memory, so a restart reads no image again.
        // Both animators are declared before the conductor that gets them through the sides, and
        // so are destroyed after it.
        CharacterAnimator player(load_character_frames("brindle", sprites.player), {1000, 575});
        CharacterAnimator opponent(load_character_frames("quillet", sprites.opponent), {550, 400});
        const bool downscroll = context.settings.downscroll;
        const std::vector<SideConfig> sides{
            {.name = "player",
             .animator = player,
             .arrow_x = 900,
             .is_player = true,
             .key_map = stage_key_map(context.settings.keys),
             .pad_map = stage_pad_map(context.settings.pad),
             .downscroll = downscroll},
            {.name = "opponent", .animator = opponent, .arrow_x = 350, .downscroll = downscroll},
        };
        Conductor conductor(context.song, notes, window->screen(), sides,
                            {.clock = context.clock,
                             .audio = context.audio,
                             .offsets = timing_offsets(context.settings),
                             .play = play,
                             .song_at_once = false});

        StageLoopHooks hooks;
        // The hooks capture this turn's locals by reference and must not be called once the turn
        // is over.
        hooks.on_event = [&](const Event& event) {
            if (event.is_key_down(SDLK_F11)) {
                window->toggle_fullscreen();
            } else if (event.type == Event::Type::resize) {
                window->handle_resize(event.width, event.height);
            }
            // Both may replace the canvas.
            conductor.set_screen(window->screen());
        };
        hooks.draw_backdrop = [&](SDL_Surface& screen) { backdrop.draw(screen); };
        hooks.draw_foreground = [&](SDL_Surface& screen) {
            foreground.draw(screen);
            // The image is kept after its time is up and merely not drawn; the next ended pass
            // replaces it and a restart drops it.
            if (pass_shown && context.clock.ticks_ms() < pass_shown_until) {
                blit(screen, *pass_shown, (screen.w - pass_shown->w) / 2, kPassLineY);
            }
        };
        // Asks the window on each call, since a reference taken before a full-screen switch could
        // belong to a display that is gone.
        hooks.screen = [&]() -> SDL_Surface& { return window->screen(); };
        hooks.present = [&]() { window->display().present(); };
        hooks.results = context.results;
        hooks.results.settings = &context.settings;
        hooks.results.score_line = context.settings.hud;
        hooks.pause = {.countdown_beats = context.settings.resume_countdown, .practice = true};
        outcome = run_stage_loop(conductor, limiter, context.events, hooks);
        // The pause menu may have changed the rate or set a loop.
        const bool pass_ended =
            !conductor.paused() && conductor.pass_over(conductor.get_song_time());
        play = conductor.play();
        // A restart outcome stands for two cases: a pass that reached its end and a restart the
        // player asked for. Only an unpaused conductor whose pass is over counts as the first.
        if (outcome == StageOutcome::restart && pass_ended) {
            // The tally is settled before its counts are read, so the logged line and the image
            // show the settled figures.
            conductor.tally().settle_all();
            const std::string line = pass_line(++passes, conductor.tally());
            log_line(line);
            pass_shown = render_text(pass_font.text(), line, {255, 255, 255, 255});
            // Measured on the same clock the foreground hook reads: a pass that ends at 10000 ms
            // is shown until 14000 ms, over the start of the next.
            pass_shown_until = context.clock.ticks_ms() + kPassLineMs;
        } else {
            // Restarted: the counts begin again.
            passes = 0;
            pass_shown.reset();
        }
    }
    // Each outcome that leaves the loop gives the same status; failures leave this function as
    // exceptions.
    return 0;
}

}  // namespace pelmarino
