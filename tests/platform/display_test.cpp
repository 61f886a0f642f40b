#include "platform/display.hpp"

#include "platform/audio.hpp"
#include "platform/error.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"

#include <gtest/gtest.h>

namespace pelmarino {
namespace {

TEST(DisplayTest, CanvasIsTheGameSizeAndSurvivesPresentAndToggle) {
    Platform platform;
    Display display(1280, 720, Display::Mode::fullscreen);
    EXPECT_EQ(display.canvas().w, 1280);
    EXPECT_EQ(display.canvas().h, 720);
    fill(display.canvas(), {255, 255, 255, 255});
    display.present();
    display.toggle_fullscreen();
    display.present();
    EXPECT_EQ(read_pixel(display.canvas(), 640, 360), (Color{255, 255, 255, 255}));

    display.resize_canvas(800, 600);
    EXPECT_EQ(display.canvas().w, 800);
    display.present();
}

TEST(TextTest, DefaultFontSizesAreScaledAndTruncated) {
    EXPECT_EQ(default_font_points(32), 22);
    EXPECT_EQ(default_font_points(96), 66);
    EXPECT_EQ(default_font_points(24), 16);
    EXPECT_EQ(default_font_points(25), 17);
}

TEST(TextTest, RenderedTextHasInkAndEmptyTextHasNoWidth) {
    Platform platform;
    auto font = open_default_font(32);
    auto line = render_text(*font, "Hello", {0, 0, 0, 255});
    EXPECT_GT(line->w, 20);
    EXPECT_EQ(measure_text(*font, "Hello").w, line->w);
    int inked = 0;
    for (int y = 0; y < line->h; ++y) {
        for (int x = 0; x < line->w; ++x) {
            inked += read_pixel(*line, x, y).a > 128 ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 30);
    EXPECT_EQ(render_text(*font, "", {0, 0, 0, 255})->w, 0);
    EXPECT_THROW(open_font("no/such/font.ttf", 20), Error);
}

TEST(AudioTest, AMissingTrackIsAnErrorEvenWhenSilent) {
    Platform platform;
    Audio audio;
    EXPECT_THROW(audio.play_music("no/such/track.wav", 0), Error);
}

}  // namespace
}  // namespace pelmarino
