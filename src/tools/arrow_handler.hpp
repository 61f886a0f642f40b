// The receptor row of one side of the stage: four arrow targets on the hit
// line that flash when their key is pressed, show a pressed image while it
// stays down, and show a fading white splash when a press hits a "sick" note.
#pragma once

#include "tools/direction.hpp"
#include "tools/judgement.hpp"
#include "tools/sprite_types.hpp"
#include "tools/xml_sprite_loader.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmarino {

struct SpriteKeys {
    std::string_view direction;
    std::string_view idle;   // receptor at rest
    std::string_view flash;  // note image, receptor flash
    std::string_view hold;   // receptor pressed
};

// Frame names of the receptor and note images per direction, in the order of
// DIRECTIONS. The static receptor of "up" really is frame 40000 and that of
// "right" 30000.
inline constexpr std::array<SpriteKeys, 4> DEFAULT_SPRITE_KEYS{{
    {"left", "arrow static instance 10000", "purple instance 10000", "left press instance 10000"},
    {"down", "arrow static instance 20000", "blue instance 10000", "down press instance 10000"},
    {"up", "arrow static instance 40000", "green instance 10000", "up press instance 10000"},
    {"right", "arrow static instance 30000", "red instance 10000", "right press instance 10000"},
}};
static_assert(
    [] {
        for (const Direction direction : DIRECTIONS) {
            if (DEFAULT_SPRITE_KEYS[direction_index(direction)].direction !=
                direction_name(direction)) {
                return false;
            }
        }
        return true;
    }(),
    "DEFAULT_SPRITE_KEYS follows the order of DIRECTIONS");

// The white circle that fades out over a receptor after a "sick" hit.
class Splash {
  public:
    explicit Splash(Point position, int radius = 50, std::int64_t duration = 200);

    // Starts the fade from full, also while one is running.
    void start();
    void update(std::int64_t dt);
    void draw(SDL_Surface& screen) const;
    void set_position(Point position) { position_ = position; }

    Point position() const { return position_; }
    int radius() const { return radius_; }
    std::int64_t duration() const { return duration_; }
    std::int64_t timer() const { return timer_; }
    bool active() const { return active_; }
    // The circle at full strength; each draw fades a copy of it.
    const SDL_Surface& surface() const { return *surface_; }
    // 255 at the start of the fade down to 0 at its end.
    int fade() const;

  private:
    void _generate_surface();

    Point position_;
    int radius_;
    std::int64_t duration_;
    std::int64_t timer_ = 0;
    bool active_ = false;
    SurfacePtr surface_;
};

enum class ArrowState { idle, flash, hold };

// One receptor.
class Arrow {
  public:
    static constexpr std::int64_t kFlashMs = 100;

    Arrow(SharedImage idle, SharedImage hold, SharedImage flash, Point position);

    // A press on a note judged sick splashes.
    void press(bool with_note = false, std::optional<Judgement> judgement = std::nullopt);
    void release();
    void update(std::int64_t dt);
    // The receptor centred on its position, then its splash over it.
    void draw(SDL_Surface& screen) const;
    void set_position(Point position);

    ArrowState state() const { return state_; }
    std::int64_t anim_timer() const { return anim_timer_; }
    bool note_active() const { return note_active_; }
    bool held() const { return held_; }
    Point base_position() const { return base_position_; }
    Point position() const { return position_; }
    const Splash& splash() const { return splash_; }
    // The image the receptor shows in its current state.
    const SDL_Surface& current_image() const;

  private:
    SharedImage idle_;
    SharedImage hold_;
    SharedImage flash_;
    Point base_position_;
    Point position_;
    Splash splash_;
    ArrowState state_ = ArrowState::idle;
    std::int64_t anim_timer_ = 0;
    bool note_active_ = false;
    bool held_ = false;
};

// One side's row of receptors, laid out left to right in the fixed order
// left, down, up, right for the directions asked for.
class ArrowHandler {
  public:
    // With `arrow_frames` null the images come from `frames`, which must then be
    // given. Both are only read during construction; the images are shared.
    explicit ArrowHandler(const NoteAtlasFrames* arrow_frames, Point position = {640, 100},
                          int spacing = 100,
                          std::vector<Direction> directions = {DIRECTIONS.begin(),
                                                               DIRECTIONS.end()},
                          const RawFrameMap* frames = nullptr);

    // A direction without a receptor is ignored.
    void press(Direction direction, bool with_note = false,
               std::optional<Judgement> judgement = std::nullopt);
    void release(Direction direction);
    void update(std::int64_t dt);
    void draw(SDL_Surface& screen) const;

    void set_spacing(int spacing);
    void set_position(Point position);

    // Null when the direction has no receptor.
    const Arrow* arrow(Direction direction) const;
    const std::vector<std::pair<Direction, Arrow>>& arrows() const { return arrows_; }
    const std::vector<Direction>& directions() const { return directions_; }
    Point base_position() const { return base_position_; }
    int spacing() const { return spacing_; }

  private:
    Arrow* _find(Direction direction);
    void _reposition();

    std::vector<std::pair<Direction, Arrow>> arrows_;
    std::vector<Direction> directions_;
    Point base_position_;
    int spacing_;
};

}  // namespace pelmarino
