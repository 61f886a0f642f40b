/*
 * Shows one judgement word at a time. show renders the word once and starts the timer, update
 * counts it down and lowers the opacity of that same surface, and draw blits it centred on
 * center_. text_ and rendered_ are set and cleared together, so showing() guards both.
 */
#include "tools/judgement_splash.hpp"

#include "core/numeric.hpp"
#include "platform/text.hpp"

#include <algorithm>

namespace pelmarino {

JudgementSplash::JudgementSplash(int font_size, std::int64_t duration, Point center)
    : font_(open_default_font(font_size)),
      points_(default_font_points(font_size)),
      duration_(duration),
      center_(center) {}

void JudgementSplash::show(Judgement judgement) {
    std::string word(judgement_label(judgement));
    std::transform(word.begin(), word.end(), word.begin(), [](unsigned char c) {
        return static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
    });
    // COLORS is not in the order of Judgement, so it is searched by key, not indexed.
    for (const auto& [known, color] : COLORS) {
        if (known == judgement) {
            color_ = color;
        }
    }
    text_ = std::move(word);
    timer_ = duration_;
    alpha_ = 255;
    // The judgement words are the default font's own letters: no chain needed.
    rendered_ = render_text({*font_, points_, nullptr}, *text_, color_);
}

void JudgementSplash::update(std::int64_t dt) {
    if (!showing()) {
        return;
    }
    timer_ -= dt;
    if (timer_ <= 0) {
        // The opacity keeps its last value; nothing is drawn any more.
        text_.reset();
        rendered_.reset();
        return;
    }
    // With a duration of 600 and 150 ms gone, timer_ is 450, the fraction 0.75 and the opacity
    // about 191.
    const double fraction = static_cast<double>(timer_) / static_cast<double>(duration_);
    alpha_ = to_channel(255.0 * fraction);
    set_opacity(*rendered_, static_cast<std::uint8_t>(alpha_));
}

void JudgementSplash::draw(SDL_Surface& screen) const {
    if (!showing()) {
        return;
    }
    blit(screen, *rendered_, center_.x - static_cast<int>(floor_div(rendered_->w, 2)),
         center_.y - static_cast<int>(floor_div(rendered_->h, 2)));
}

}  // namespace pelmarino
