// The big judgement word of the rhythm stage: it pops up at full opacity in
// the judgement's colour and fades out linearly.
#pragma once

#include "platform/image.hpp"
#include "platform/sdl_ptrs.hpp"
#include "tools/sprite_types.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace pelmarino {

class JudgementSplash {
  public:
    // Upper-case judgement word to its colour; any other word shows in white.
    static constexpr std::array<std::pair<std::string_view, Color>, 5> COLORS{{
        {"SICK", {110, 255, 120, 255}},
        {"GOOD", {70, 200, 255, 255}},
        {"BAD", {255, 180, 60, 255}},
        {"MISS", {255, 60, 60, 255}},
        {"ABYSMAL DOGSHIT", {170, 90, 255, 255}},
    }};

    // Opens the default font at `font_size` (66 points for 96).
    explicit JudgementSplash(int font_size = 96, std::int64_t duration = 600,
                             Point center = {640, 200});

    // Shows a judgement label in any case, replacing any word still fading.
    void show(std::string_view label);
    void update(std::int64_t dt);
    void draw(SDL_Surface& screen) const;

    // Whether a word is on screen: an empty label counts as nothing shown.
    bool showing() const { return text_.has_value() && !text_->empty(); }
    const std::optional<std::string>& text() const { return text_; }
    Color color() const { return color_; }
    std::int64_t timer() const { return timer_; }
    int alpha() const { return alpha_; }
    std::int64_t duration() const { return duration_; }
    Point center() const { return center_; }

  private:
    FontPtr font_;
    std::int64_t duration_;
    Point center_;
    std::optional<std::string> text_;
    Color color_{255, 255, 255, 255};
    std::int64_t timer_ = 0;
    int alpha_ = 0;
    // The word as rendered at show; only its opacity changes while it fades.
    SurfacePtr rendered_;
};

}  // namespace pelmarino
