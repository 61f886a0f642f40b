// The line of figures under the player's lanes while a song plays: score,
// misses, accuracy and combo, in the game's font. The line is rendered again
// only when a figure changes; other frames blit the kept image.
#pragma once

#include <string>

#include "platform/image.hpp"
#include "platform/sdl_ptrs.hpp"
#include "platform/text.hpp"
#include "tools/score_tally.hpp"

namespace pelmarino {

inline constexpr int SCORE_LINE_FONT_SIZE = 24;

// A font for the stage's own words and figures: they need no fallback.
struct StageFont {
    FontPtr font;
    int points = 0;
    TextFont text() const { return {*font, points, nullptr}; }
};

// The game's font at `size`, or the default font where the content has none
// (a song tried alone in a folder of its own).
StageFont open_stage_font(int size);
// The default font at an asked size, as the judgement words are drawn.
StageFont open_stage_default_font(int asked_size);

class ScoreLine {
  public:
    ScoreLine();

    // "Score 1050   Misses 0   Accuracy 100.00%   Combo 3"
    static std::string text_of(const ScoreTally& tally);

    // Draws the tally's line centred on `centre_x` with its top at `top`.
    void draw(SDL_Surface& screen, const ScoreTally& tally, int centre_x, int top);

    // How many times the line was rendered: once for each change of a figure.
    int renders() const { return renders_; }

  private:
    StageFont font_;
    std::string shown_;
    SurfacePtr line_;
    int renders_ = 0;
};

}  // namespace pelmarino
