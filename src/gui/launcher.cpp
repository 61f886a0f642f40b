#include "gui/launcher.hpp"

#include "conductor/conductor.hpp"
#include "platform/image.hpp"
#include "tools/character_animations.hpp"
#include "tools/lane_manager.hpp"
#include "tools/xml_sprite_loader.hpp"

#include <vector>

namespace pelmarino::gui {

namespace {

CharacterAnimator load_stage_character(const std::string& name, Point feet) {
    const std::string stem = "assets/minigame/characters/" + name;
    const RawFrameMap frames = load_character_sprites_from_xml(stem + ".png", stem + ".xml", 0.6);
    return CharacterAnimator(load_character_frames(name, frames), feet);
}

}  // namespace

void run_rhythm_minigame(StageContext& context, SDL_Surface& screen, const std::string& song_name) {
    const NoteAtlasFrames notes = load_sprites_from_xml(
        "assets/minigame/notes/NOTE_assets.png", "assets/minigame/notes/NOTE_assets.xml", 0.7);
    CharacterAnimator opponent = load_stage_character("grelwick", {950, 620});
    CharacterAnimator player = load_stage_character("tamsorel", {330, 620});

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
    const SurfacePtr loaded = load_image(STAGE_BACKDROP, Alpha::opaque);
    const SurfacePtr backdrop = scale(*loaded, 1280, 720, Filter::smooth);

    StageLoopHooks hooks;
    hooks.draw_backdrop = [&](SDL_Surface& target) { blit(target, *backdrop, 0, 0); };
    hooks.screen = [&]() -> SDL_Surface& { return screen; };
    hooks.present = [&]() { context.display.present(); };
    run_stage_loop(conductor, limiter, context.events, hooks);
}

}  // namespace pelmarino::gui
