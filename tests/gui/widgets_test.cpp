/*
 * Checks the pixels that the drawing functions leave on a white screen, and the edits that key
 * events make to text. The fixture gives each test its own platform, content folder, blank surface
 * and font cache; a test draws, then reads single pixels back or takes the bounding box of the
 * dark ones. Frames and fills are checked by exact colour, text by where its ink lies. The key
 * event test needs no screen and runs a table of strings.
 */
#include "gui/widgets.hpp"

#include "content_dir.hpp"
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace pelmarino::gui {
namespace {

// Starts inside out, so the first pixel found sets all four sides. If none is found, left stays
// INT_MAX, which the tests use to tell that nothing was drawn. All four sides are inclusive.
struct InkBox {
    int left = INT_MAX, top = INT_MAX, right = INT_MIN, bottom = INT_MIN;
};

// The bounding box of the pixels inside `area` that are darker than `limit`.
InkBox dark_pixels(const SDL_Surface& s, Rect area, int limit) {
    InkBox box;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            const Color c = read_pixel(s, x, y);
            // The limit is on the sum of the channels, 0 to 765. At 200 black text counts, but the
            // pink outline (255+105+180 = 540) and the fill (630) do not; at 700 nearly anything
            // that is not white counts.
            if (c.r + c.g + c.b < limit) {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
        }
    }
    return box;
}

class WidgetsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        content.write_shell_assets();
        screen = make_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
        fill(*screen, {255, 255, 255, 255});
    }
    // The order of the members matters: the cache is built from the chain, and the platform,
    // declared first, is destroyed last, after the surface and the fonts.
    Platform platform;
    testing::ContentDir content;
    SurfacePtr screen;
    FontChain chain{kGameFontPath, kContentFontsDir};
    FontFileCache fonts{chain};
};

TEST_F(WidgetsTest, OptionBoxCentresItsLabelAndMarksTheSelection) {
    draw_option_box(*screen, fonts, "Start Game", 40, 450, 300, 50, true);
    // The area is the box less 5 pixels on each side, clear of the outline. The centre expected
    // below is 40 + 300/2 = 190 and 450 + 50/2 = 475.
    const InkBox ink = dark_pixels(*screen, {45, 455, 290, 40}, 200);
    ASSERT_LT(ink.left, ink.right);
    // The label's line box is centred on (190, 475); its ink sits within a
    // couple of pixels of that.
    EXPECT_NEAR((ink.left + ink.right) / 2.0, 190, 2);
    EXPECT_NEAR((ink.top + ink.bottom) / 2.0, 475, 3);
    EXPECT_EQ(read_pixel(*screen, 41, 475), (Color{255, 105, 180, 255}));  // selected outline
    EXPECT_EQ(read_pixel(*screen, 60, 452), (Color{255, 105, 180, 255}));
    EXPECT_EQ(read_pixel(*screen, 60, 454), (Color{255, 182, 193, 255}));  // fill
    EXPECT_EQ(read_pixel(*screen, 40, 450), (Color{255, 255, 255, 255}));  // rounded corner

    // Unselected, the outline is one pixel deep: row 590 has its colour and row 591 is already
    // fill. The selected box above still showed its outline in its third row, 452.
    draw_option_box(*screen, fonts, "Exit", 40, 590, 300, 50, false);
    EXPECT_EQ(read_pixel(*screen, 60, 590), (Color{200, 100, 120, 255}));
    EXPECT_EQ(read_pixel(*screen, 60, 591), (Color{255, 182, 193, 255}));
}

TEST_F(WidgetsTest, InputBoxIsAFrameInItsStateColourAroundItsText) {
    draw_input_box(*screen, fonts, {150, 100}, 300, 40, "", true);
    EXPECT_EQ(read_pixel(*screen, 150, 120), (Color{255, 0, 0, 255}));
    // The frame's last pixel is inside the given size: 150 + 300 - 1 = 449 and 100 + 40 - 1 = 139.
    EXPECT_EQ(read_pixel(*screen, 449, 139), (Color{255, 0, 0, 255}));
    EXPECT_EQ(read_pixel(*screen, 153, 120), (Color{255, 255, 255, 255}));
    // Empty text: nothing but the frame.
    EXPECT_EQ(dark_pixels(*screen, {153, 103, 294, 34}, 700).left, INT_MAX);

    draw_input_box(*screen, fonts, {150, 160}, 300, 40, "Wren", false);
    EXPECT_EQ(read_pixel(*screen, 151, 180), (Color{0, 0, 0, 255}));
    // This frame is black and would count as ink, so the area leaves out 3 pixels on each side.
    const InkBox ink = dark_pixels(*screen, {153, 163, 294, 34}, 200);
    EXPECT_GE(ink.left, 155);
    EXPECT_LT(ink.left, 165);
}

TEST_F(WidgetsTest, TextBoxIsStretchedToItsPlace) {
    ImageFileCache images;
    draw_textbox(*screen, images);
    // The fixture image is pale pink at alpha 200 over white.
    const Color inside = read_pixel(*screen, 630, 500);
    EXPECT_NEAR(inside.g, 234, 2);
    // White at 29 and 1230 but not at 30 and 1229 puts the box at x 30 to 1229, 1200 pixels wide.
    EXPECT_EQ(read_pixel(*screen, 29, 500), (Color{255, 255, 255, 255}));
    EXPECT_NE(read_pixel(*screen, 30, 400), (Color{255, 255, 255, 255}));
    EXPECT_NE(read_pixel(*screen, 1229, 599), (Color{255, 255, 255, 255}));
    EXPECT_EQ(read_pixel(*screen, 1230, 599), (Color{255, 255, 255, 255}));

    // An edited image shows in the next frame that draws it.
    content.write_png("assets/icons/text_box.png", 120, 20, {0, 0, 255, 255});
    // Drawn through the same cache as before, so the cache has to notice that the file has changed
    // instead of giving back the image it loaded first.
    draw_textbox(*screen, images);
    EXPECT_EQ(read_pixel(*screen, 630, 500), (Color{0, 0, 255, 255}));
}

TEST_F(WidgetsTest, CharacterImageIsDrawnScaledOrLoggedOncePerFailure) {
    content.write_png("hero.png", 10, 10, {0, 0, 255, 255});
    draw_character(*screen, "hero.png", {100, 100}, Size{20, 30});
    // A 10x10 image drawn as 20x30 at (100, 100) ends at pixel (119, 129), so x = 120 is still
    // background.
    EXPECT_EQ(read_pixel(*screen, 119, 129), (Color{0, 0, 255, 255}));
    EXPECT_EQ(read_pixel(*screen, 120, 129), (Color{255, 255, 255, 255}));

    auto before = copy_surface(*screen);
    ::testing::internal::CaptureStdout();
    draw_character(*screen, "nowhere/ghost.png", {0, 0});
    draw_character(*screen, "nowhere/ghost.png", {0, 0});
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string line = "Error loading character image 'nowhere/ghost.png': ";
    ASSERT_EQ(out.find(line), 0U) << out;
    // Searching from 1 skips the first message and finds the second: each failing call logs its
    // own. The count of two newlines then rules out further output.
    EXPECT_NE(out.find(line, 1), std::string::npos);
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 2);
    EXPECT_EQ(std::memcmp(before->pixels, screen->pixels,
                          static_cast<std::size_t>(screen->pitch) * SCREEN_HEIGHT),
              0);
}

TEST(HandleInputEventTest, EditsTheSelectedBufferOnly) {
    struct Case {
        Event event;
        std::string before;
        std::string after;
        bool finished;
    };
    // Return finishes the input and adds nothing, while the keypad's Enter is text like any other
    // key and appends its "\r". Keys that carry no text, such as the arrows and Shift, change
    // nothing. Backspace on an empty buffer is harmless.
    const Case cases[] = {
        {Event::key_down(SDLK_RETURN, "\r"), "Wren", "Wren", true},
        {Event::key_down(SDLK_BACKSPACE, "\b"), "Wren", "Wre", false},
        {Event::key_down(SDLK_BACKSPACE, "\b"), "", "", false},
        {Event::key_down(SDLK_BACKSPACE, "\b"), "caf\xC3\xA9", "caf", false},
        // Backspace removes what reads as the last character, whole.
        {Event::key_down(SDLK_BACKSPACE, "\b"), "cafe\u0301", "caf", false},
        {Event::key_down(SDLK_BACKSPACE, "\b"), "Hi \U0001F1EB\U0001F1F7", "Hi ", false},
        {Event::key_down(SDLK_BACKSPACE, "\b"), "a\U0001F468\u200D\U0001F469\u200D\U0001F467", "a",
         false},
        {Event::key_down(SDLK_BACKSPACE, "\b"), "\u1112\u1161\u11AB\u1100\u1161",
         "\u1112\u1161\u11AB", false},
        {Event::key_down(SDLK_BACKSPACE, "\b"), "\u0915\u094D\u0937", "", false},
        {Event::key_down(SDLK_a, "A"), "W", "WA", false},
        {Event::key_down(SDLK_LEFT), "W", "W", false},
        {Event::key_down(SDLK_RIGHT), "W", "W", false},
        {Event::key_down(SDLK_TAB, "\t"), "W", "W\t", false},
        {Event::key_down(SDLK_KP_ENTER, "\r"), "W", "W\r", false},
        {Event::key_down(SDLK_LSHIFT), "W", "W", false},
    };
    for (const auto& c : cases) {
        // The buffer under test is at index 1, so an edit that went to the first buffer would show
        // in "other".
        std::vector<std::string> buffers = {"other", c.before};
        EXPECT_EQ(handle_input_event(c.event, buffers, 1), c.finished) << c.before;
        EXPECT_EQ(buffers[1], c.after);
        EXPECT_EQ(buffers[0], "other");
    }
}

}  // namespace
}  // namespace pelmarino::gui
