/*
 * Plays a character's frame animations and draws the current frame. play chooses a state by
 * direction, update steps frame_index_ through that state's frames on a timer, and draw shows the
 * frame it points at. sprite_map_ keeps the original frames and scaled_frames_ holds the same
 * states at the current scale. Each rescale builds the second from the first, so repeated resizing
 * does not add up losses.
 */
#include "tools/character_animations.hpp"

#include "platform/image.hpp"
#include "core/numeric.hpp"

#include <algorithm>
#include <array>
#include <limits>
#include <utility>

namespace pelmarino {

namespace {

// Lower-cases ASCII letters only, so "Left" and "LEFT" both give "singLEFT". An unknown word gives
// an empty view, which play takes as nothing to do. The views point at literals and outlive the
// local string.
std::string_view sing_state(std::string_view direction) {
    std::string lower(direction);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    });
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kStates{{
        {"left", "singLEFT"},
        {"down", "singDOWN"},
        {"up", "singUP"},
        {"right", "singRIGHT"},
    }};
    for (const auto& [word, state] : kStates) {
        if (word == lower) {
            return state;
        }
    }
    return {};
}

// Cuts the fraction off, so 101 at 0.5 becomes 50, and clamps before the cast so that the result
// fits an int.
int scaled(int size, double factor) {
    return static_cast<int>(
        std::clamp<std::int64_t>(trunc_to_int(size * factor), 0, std::numeric_limits<int>::max()));
}

}  // namespace

CharacterAnimator::CharacterAnimator(AnimationMap sprite_map, Point position)
    : sprite_map_(std::move(sprite_map)), base_pos_(position), scaled_pos_(position) {
    _rescale_all_frames();
}

void CharacterAnimator::play(std::string_view direction) {
    const std::string_view state = sing_state(direction);
    if (state.empty() || sprite_map_.find(state) == nullptr) {
        return;
    }
    current_state_ = std::string(state);
    frame_index_ = 0;
    frame_timer_ = anim_time_;
    held_ = true;
}

void CharacterAnimator::release() {
    held_ = false;
}

void CharacterAnimator::update(std::int64_t dt) {
    const FrameList* frames = scaled_frames_.find(current_state_);
    if (frames == nullptr || frames->empty()) {
        return;
    }
    // A frame lasts 1000 / 24 = 41 ms in whole numbers. With updates of 16 ms it therefore changes
    // on every third call, after 48 ms.
    frame_timer_ -= dt;
    if (frame_timer_ > 0) {
        return;
    }
    ++frame_index_;
    // held_ is looked at only when the last frame has ended, which is why a released animation
    // still plays to its end.
    if (frame_index_ >= static_cast<int>(frames->size())) {
        frame_index_ = 0;
        if (!held_) {
            current_state_ = "idle";
        }
    }
    frame_timer_ = anim_time_;
}

const SDL_Surface* CharacterAnimator::current_frame() const {
    const FrameList* frames = scaled_frames_.find(current_state_);
    if (frames == nullptr || frames->empty()) {
        return nullptr;
    }
    const auto count = static_cast<std::int64_t>(frames->size());
    return (*frames)[static_cast<std::size_t>(mod_floor(frame_index_, count))].get();
}

void CharacterAnimator::draw(SDL_Surface& screen) const {
    const SDL_Surface* frame = current_frame();
    if (frame == nullptr) {
        return;
    }
    // Anchored by the middle of its bottom edge: the character's feet stay put
    // whatever the size of the frame.
    blit(screen, *frame, scaled_pos_.x - static_cast<int>(floor_div(frame->w, 2)),
         scaled_pos_.y - frame->h);
}

void CharacterAnimator::rescale(int width, int height) {
    // The smaller ratio wins, so the 1280×720 frame fits both ways: 1920×720 gives min(1.5, 1.0) =
    // 1.0.
    scale_ = std::min(static_cast<double>(width) / BASE_WIDTH,
                      static_cast<double>(height) / BASE_HEIGHT);
    scaled_pos_ = {static_cast<int>(trunc_to_int(base_pos_.x * scale_)),
                   static_cast<int>(trunc_to_int(base_pos_.y * scale_))};
    _rescale_all_frames();
}

void CharacterAnimator::_rescale_all_frames() {
    AnimationMap remade;
    for (const auto& [state, frames] : sprite_map_.states) {
        FrameList list;
        list.reserve(frames.size());
        for (const SharedImage& frame : frames) {
            if (scale_ == 1.0) {
                // Same size: the frame is immutable, so it is shared rather than copied.
                list.push_back(frame);
            } else {
                list.push_back(share(pelmarino::scale(*frame, scaled(frame->w, scale_),
                                                      scaled(frame->h, scale_), Filter::smooth)));
            }
        }
        remade.states.emplace_back(state, std::move(list));
    }
    // The states and their frame counts match the old map, so the running animation carries on at
    // the same frame.
    scaled_frames_ = std::move(remade);
}

}  // namespace pelmarino
