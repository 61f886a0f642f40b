// The frame animation of one stage character: an idle loop and one sing
// animation per direction, which loops while its key is down, plays out after
// the release and then falls back to idle.
#pragma once

#include "tools/sprite_types.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace pelmarino {

// Positions are given in a frame of this size and scaled with the screen.
inline constexpr int BASE_WIDTH = 1280;
inline constexpr int BASE_HEIGHT = 720;
inline constexpr int DEFAULT_FPS = 24;

class CharacterAnimator {
  public:
    // `position` is where the middle of the bottom edge of the character's frame
    // stands, in the 1280×720 frame.
    CharacterAnimator(AnimationMap sprite_map, Point position);

    // Starts the sing animation of a direction word in any case, from its first
    // frame; a direction whose animation is missing changes nothing.
    void play(std::string_view direction);
    // The key went up: the animation plays out and then idles.
    void release();
    // At most one frame per call: whatever a long delta runs past the frame is dropped.
    void update(std::int64_t dt);
    void draw(SDL_Surface& screen) const;
    // Fits the character to a screen of another size.
    void rescale(int width, int height);

    const AnimationMap& sprite_map() const { return sprite_map_; }
    const AnimationMap& scaled_frames() const { return scaled_frames_; }
    Point base_pos() const { return base_pos_; }
    Point scaled_pos() const { return scaled_pos_; }
    double scale() const { return scale_; }
    const std::string& current_state() const { return current_state_; }
    bool held() const { return held_; }
    std::int64_t anim_time() const { return anim_time_; }
    int frame_index() const { return frame_index_; }
    std::int64_t frame_timer() const { return frame_timer_; }
    // The frame draw would show, or null when the state has no frames.
    const SDL_Surface* current_frame() const;

  private:
    void _rescale_all_frames();

    AnimationMap sprite_map_;
    Point base_pos_;
    Point scaled_pos_;
    double scale_ = 1.0;
    std::string current_state_ = "idle";
    bool held_ = false;
    std::int64_t anim_time_ = 1000 / DEFAULT_FPS;
    int frame_index_ = 0;
    std::int64_t frame_timer_ = 1000 / DEFAULT_FPS;
    AnimationMap scaled_frames_;
};

}  // namespace pelmarino
