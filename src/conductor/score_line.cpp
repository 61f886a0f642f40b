/*
 * Formats a tally's figures as one line of text and keeps that line as an image with a shadow
 * behind the letters. Each draw builds the text anew and compares it with the text of the kept
 * image, so that the costly rendering is skipped while they match. The font is opened once, at
 * construction, and serves every later rendering.
 */
#include "conductor/score_line.hpp"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/text.hpp"

namespace pelmarino {

namespace {

constexpr Color kInk{255, 255, 255, 255};
constexpr Color kShadow{0, 0, 0, 255};
constexpr int kShadowOffset = 2;

}  // namespace

StageFont open_stage_font(int size) {
    std::error_code ec;
    // With an error code the check reports a failure as false instead of throwing, so a path that
    // cannot be examined also leads to the default font.
    if (std::filesystem::is_regular_file(kGameFontPath, ec)) {
        return {open_font(kGameFontPath, size), size};
    }
    return open_stage_default_font(size);
}

StageFont open_stage_default_font(int asked_size) {
    return {open_default_font(asked_size), default_font_points(asked_size)};
}

ScoreLine::ScoreLine() : font_(open_stage_font(SCORE_LINE_FONT_SIZE)) {}

std::string ScoreLine::text_of(const ScoreTally& tally) {
    char accuracy[16];
    std::snprintf(accuracy, sizeof accuracy, "%.2f%%", tally.accuracy() * 100.0);
    return "Score " + std::to_string(tally.score()) + "   Misses " +
           std::to_string(tally.misses()) + "   Accuracy " + accuracy + "   Combo " +
           std::to_string(tally.combo());
}

void ScoreLine::draw(SDL_Surface& screen, const ScoreTally& tally, int centre_x, int top) {
    std::string text = text_of(tally);
    if (!line_ || text != shown_) {
        // Light ink over a dark shadow, readable on any backdrop.
        const SurfacePtr ink = render_text(font_.text(), text, kInk);
        const SurfacePtr shadow = render_text(font_.text(), text, kShadow);
        // Larger by the offset both ways, so the shifted shadow is not cut off: a text of 300 by
        // 28 gets an image of 302 by 30.
        line_ = make_surface(ink->w + kShadowOffset, ink->h + kShadowOffset);
        blit_over(*line_, *shadow, kShadowOffset, kShadowOffset);
        blit_over(*line_, *ink, 0, 0);
        shown_ = std::move(text);
        ++renders_;
    }
    blit(screen, *line_, centre_x - line_->w / 2, top);
}

}  // namespace pelmarino
