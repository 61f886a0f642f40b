/*
 * Checks a word that appears at full opacity and fades away, first through its state and then
 * through drawn pixels. show sets word, colour, alpha and a full timer, update takes time off and
 * derives alpha from what is left, and draw paints the current word. For the pixels, inspect
 * reduces a surface to a bounding box and its strongest alpha, so no stored image is needed.
 */
#include "tools/judgement_splash.hpp"

#include "atlas_fixture.hpp"

#include <gtest/gtest.h>

namespace pelmarino {
namespace {

using SplashTest = testing_support::SpriteTest;

// Bounding box and strongest alpha of what was drawn on a transparent screen.
struct Drawn {
    // The box starts inside out, so the first visible pixel sets all four sides; right staying at
    // -1 means nothing was drawn.
    int left = 1 << 30, top = 1 << 30, right = -1, bottom = -1;
    int max_alpha = 0;
    Color strongest;
};

Drawn inspect(const SDL_Surface& screen) {
    Drawn d;
    for (int y = 0; y < screen.h; ++y) {
        for (int x = 0; x < screen.w; ++x) {
            const Color c = read_pixel(screen, x, y);
            if (c.a == 0) {
                continue;
            }
            d.left = std::min(d.left, x);
            d.right = std::max(d.right, x);
            d.top = std::min(d.top, y);
            d.bottom = std::max(d.bottom, y);
            // The strongest pixel gives the word's true colour and opacity, since smoothed glyph
            // edges are fainter.
            if (c.a > d.max_alpha) {
                d.max_alpha = c.a;
                d.strongest = c;
            }
        }
    }
    return d;
}

TEST_F(SplashTest, JudgementsShowUpperCaseInTheirColours) {
    struct Case {
        Judgement judgement;
        std::string word;
        Color color;
    };
    const std::vector<Case> cases{
        {Judgement::sick, "SICK", {110, 255, 120, 255}},
        {Judgement::good, "GOOD", {70, 200, 255, 255}},
        {Judgement::bad, "BAD", {255, 180, 60, 255}},
        {Judgement::miss, "MISS", {255, 60, 60, 255}},
        {Judgement::abysmal_dogshit, "ABYSMAL DOGSHIT", {170, 90, 255, 255}},
    };
    JudgementSplash splash;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        splash.show(c.judgement);
        EXPECT_EQ(splash.text(), c.word);
        EXPECT_EQ(splash.color(), c.color);
        EXPECT_EQ(splash.alpha(), 255);
        EXPECT_EQ(splash.timer(), 600);
    }
}

TEST_F(SplashTest, WordFadesLinearlyAndClearsAtTheEnd) {
    JudgementSplash splash;
    splash.show(Judgement::good);
    // Alpha is 255 * timer / 600 cut to a whole number: after 50 ms, 550 are left and 233.75
    // becomes 233. With 1 ms left it is already 0 while the word still counts as showing.
    struct Step {
        std::int64_t dt;
        int alpha;
        bool showing;
    };
    // Elapsed: 50, 100, 150, 300, 599, 600.
    const std::vector<Step> steps{{50, 233, true},  {50, 212, true}, {50, 191, true},
                                  {150, 127, true}, {299, 0, true},  {1, 0, false}};
    for (const Step& s : steps) {
        splash.update(s.dt);
        EXPECT_EQ(splash.alpha(), s.alpha) << "timer " << splash.timer();
        EXPECT_EQ(splash.showing(), s.showing) << "timer " << splash.timer();
    }
    EXPECT_FALSE(splash.text().has_value());

    // One delta past the time left clears at once, keeping the last opacity.
    splash.show(Judgement::bad);
    splash.update(300);
    splash.update(10'000);
    EXPECT_FALSE(splash.showing());
    // This is the alpha of the 300 ms left before the large delta, so alpha alone does not tell
    // whether a word is showing.
    EXPECT_EQ(splash.alpha(), 127);

    // A new word replaces one still fading and starts again from full.
    splash.show(Judgement::sick);
    splash.update(300);
    splash.show(Judgement::miss);
    EXPECT_EQ(splash.text(), "MISS");
    EXPECT_EQ(splash.alpha(), 255);
    EXPECT_EQ(splash.timer(), 600);
}

TEST_F(SplashTest, DrawsTheWordCentredAtItsOpacity) {
    JudgementSplash splash(96, 600, {320, 120});
    SurfacePtr screen = make_surface(640, 240);
    splash.draw(*screen);
    EXPECT_EQ(inspect(*screen).right, -1) << "nothing before the first show";

    splash.show(Judgement::sick);
    splash.draw(*screen);
    const Drawn full = inspect(*screen);
    ASSERT_GE(full.right, 0);
    EXPECT_EQ(full.max_alpha, 255);
    EXPECT_EQ(full.strongest, (Color{110, 255, 120, 255}));
    // The measured box is that of the inked pixels, which need not fill the text's own box evenly,
    // hence the leeway.
    EXPECT_NEAR((full.left + full.right) / 2.0, 320, 6);
    EXPECT_NEAR((full.top + full.bottom) / 2.0, 120, 12);
    // The default font is opened at 66 points for the asked 96.
    EXPECT_GT(full.bottom - full.top, 40);
    EXPECT_LT(full.bottom - full.top, 60) << "caps of 66 points, not 96";

    splash.update(300);
    // Drawn over the first word, the faded one could not lower the maximum alpha.
    SurfacePtr faded = make_surface(640, 240);
    splash.draw(*faded);
    EXPECT_NEAR(inspect(*faded).max_alpha, 127, 1);
}

TEST_F(SplashTest, NothingCountsDownBeforeTheFirstWord) {
    JudgementSplash untouched;
    EXPECT_FALSE(untouched.showing());
    untouched.update(100);
    // Without a word the timer stays at 0 and does not go negative.
    EXPECT_EQ(untouched.timer(), 0);
    EXPECT_EQ(untouched.alpha(), 0);
}

}  // namespace
}  // namespace pelmarino
