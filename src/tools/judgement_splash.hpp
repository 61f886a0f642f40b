// The big judgement word of the rhythm stage: it pops up at full opacity in
// the judgement's colour and fades out linearly.
#pragma once

#include "platform/image.hpp"
#include "platform/sdl_ptrs.hpp"
#include "tools/judgement.hpp"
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
    // Each judgement's colour.
    static constexpr std::array<std::pair<Judgement, Color>, 5> COLORS{{
        {Judgement::sick, {110, 255, 120, 255}},
        {Judgement::good, {70, 200, 255, 255}},
        {Judgement::bad, {255, 180, 60, 255}},
        {Judgement::miss, {255, 60, 60, 255}},
        {Judgement::abysmal_dogshit, {170, 90, 255, 255}},
    }};

    // Opens the default font at `font_size` (66 points for 96).
    explicit JudgementSplash(int font_size = 96, std::int64_t duration = 600,
                             Point center = {640, 200});

    // Shows the judgement's word in upper case ("ABYSMAL DOGSHIT"), replacing
    // any word still fading.
    void show(Judgement judgement);
    void update(std::int64_t dt);
    void draw(SDL_Surface& screen) const;

    // Whether a word is on screen.
    bool showing() const { return text_.has_value(); }
    const std::optional<std::string>& text() const { return text_; }
    Color color() const { return color_; }
    std::int64_t timer() const { return timer_; }
    int alpha() const { return alpha_; }
    std::int64_t duration() const { return duration_; }
    Point center() const { return center_; }

  private:
    FontPtr font_;
    int points_ = 0;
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
