#include "gui/launcher.hpp"

#include "conductor/conductor.hpp"
#include "content/asset_paths.hpp"
#include "platform/font_cache.hpp"
#include "platform/image.hpp"
#include "platform/text.hpp"
#include "tools/character_animations.hpp"
#include "tools/lane_manager.hpp"
#include "tools/xml_sprite_loader.hpp"

#include <chrono>
#include <string>
#include <vector>

namespace pelmarino::gui {

namespace {

constexpr Color kLoadingBackground{0, 0, 0, 255};
constexpr Color kLoadingInk{255, 255, 255, 255};
constexpr Rect kProgressBar{440, 380, 400, 16};

void draw_loading_frame(SDL_Surface& screen, FontFileCache& fonts, const std::string& song_name,
                        double progress) {
    fill(screen, kLoadingBackground);
    const int percent = static_cast<int>(progress * 100);
    // The default font: this frame must show whatever the content holds.
    const SurfacePtr line =
        render_text(fonts.get_default(48),
                    "Loading " + song_name + "... " + std::to_string(percent) + "%", kLoadingInk);
    blit(screen, *line, kProgressBar.x, kProgressBar.y - 50);
    outline_rect(screen, kProgressBar, kLoadingInk, 2);
    fill_rect(screen,
              {kProgressBar.x, kProgressBar.y, kProgressBar.w * percent / 100, kProgressBar.h},
              kLoadingInk);
}

// One attempt at the song, from its start to the player leaving the stage or
// asking for it again.
StageOutcome play_stage_once(StageContext& context, SDL_Surface& screen,
                             const std::string& song_name) {
    const std::shared_ptr<const StageSpriteSet> sprites = context.sprites.get();
    const NoteAtlasFrames& notes = sprites->notes;
    CharacterAnimator opponent(load_character_frames(content::STAGE_OPPONENT, sprites->opponent),
                               {950, 620});
    CharacterAnimator player(load_character_frames(content::STAGE_PLAYER, sprites->player),
                             {330, 620});

    const bool downscroll = context.settings.downscroll;
    const std::vector<SideConfig> sides{
        {.name = "opponent", .animator = opponent, .arrow_x = 900, .downscroll = downscroll},
        {.name = "player",
         .animator = player,
         .arrow_x = 350,
         .is_player = true,
         .key_map = stage_key_map(context.settings.keys),
         .pad_map = stage_pad_map(context.settings.pad),
         .downscroll = downscroll},
    };
    Conductor conductor(song_name, notes, screen, sides,
                        {.clock = context.clock,
                         .audio = context.audio,
                         .offsets = timing_offsets(context.settings),
                         .song_at_once = false});

    // After the clock has started: the first frame already sees song time 0 or later.
    FrameLimiter limiter(context.clock);
    if (sprites->backdrop_error) {
        std::rethrow_exception(sprites->backdrop_error);
    }
    const SDL_Surface& backdrop = *sprites->backdrop;

    StageLoopHooks hooks;
    hooks.draw_backdrop = [&](SDL_Surface& target) { blit(target, backdrop, 0, 0); };
    hooks.screen = [&]() -> SDL_Surface& { return screen; };
    hooks.present = [&]() { context.display.present(); };
    hooks.canvas_point = [&](int x, int y) { return context.display.canvas_point(x, y); };
    hooks.results = context.results;
    hooks.results.settings = &context.settings;
    hooks.results.score_line = context.settings.hud;
    hooks.pause = {.countdown_beats = context.settings.resume_countdown};
    return run_stage_loop(conductor, limiter, context.events, hooks);
}

}  // namespace

bool wait_for_stage_sprites(StageContext& context, SDL_Surface& screen,
                            const std::string& song_name) {
    context.sprites.preload();
    if (context.sprites.ready()) {
        return true;
    }
    FontFileCache fonts(context.fonts);
    for (;;) {
        draw_loading_frame(screen, fonts, song_name, context.sprites.progress());
        context.display.present();
        bool quit = false;
        for (const Event& event : context.events.poll()) {
            quit = quit || event.type == Event::Type::quit;
        }
        if (quit) {
            return false;
        }
        // Waits on the reading itself, not on the clock: the song clock and
        // a scripted run's time go on from where the key left them.
        if (context.sprites.wait(std::chrono::milliseconds(1000 / STAGE_FPS))) {
            return true;
        }
    }
}

void run_rhythm_minigame(StageContext& context, SDL_Surface& screen, const std::string& song_name) {
    if (!wait_for_stage_sprites(context, screen, song_name)) {
        return;
    }
    // Every attempt on a stage built anew: nothing of the one before is left.
    while (play_stage_once(context, screen, song_name) == StageOutcome::restart) {
    }
}

}  // namespace pelmarino::gui
