#include "gui/launcher.hpp"

#include "conductor/conductor.hpp"
#include "platform/image.hpp"
#include "tools/character_animations.hpp"
#include "tools/lane_manager.hpp"
#include "tools/xml_sprite_loader.hpp"

#include <vector>

namespace pelmarino::gui {

void run_rhythm_minigame(StageContext& context, SDL_Surface& screen, const std::string& song_name) {
    const std::shared_ptr<const StageSpriteSet> sprites = context.sprites.get();
    const NoteAtlasFrames& notes = sprites->notes;
    CharacterAnimator opponent(load_character_frames(STAGE_OPPONENT, sprites->opponent),
                               {950, 620});
    CharacterAnimator player(load_character_frames(STAGE_PLAYER, sprites->player), {330, 620});

    const std::vector<SideConfig> sides{
        {.name = "opponent", .animator = opponent, .arrow_x = 900},
        {.name = "player",
         .animator = player,
         .arrow_x = 350,
         .is_player = true,
         .key_map = stage_key_map()},
    };
    Conductor conductor(song_name, notes, screen, sides, {context.clock, context.audio});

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
    run_stage_loop(conductor, limiter, context.events, hooks);
}

}  // namespace pelmarino::gui
