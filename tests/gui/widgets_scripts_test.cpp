// The widgets draw text the game font lacks with fallback fonts: a prompt's
// label and box, a menu label, in Japanese, show glyphs and not boxes.
#include "gui/widgets.hpp"

#include "content_dir.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pelmarino::gui {
namespace {

// Dark pixels in a band of the screen.
int dark_pixels(const SDL_Surface& screen, Rect area) {
    int count = 0;
    for (int y = area.y; y < area.y + area.h; ++y) {
        for (int x = area.x; x < area.x + area.w; ++x) {
            const Color c = read_pixel(screen, x, y);
            count += (c.r + c.g + c.b < 300) ? 1 : 0;
        }
    }
    return count;
}

TEST(WidgetsScriptsTest, PromptAndMenuTextInJapaneseIsDrawnWithAFallbackFont) {
    Platform platform;
    testing::ContentDir content;
    content.write_shell_assets();  // the game font there has no Japanese
    FontChain chain(kGameFontPath, kContentFontsDir);
    FontFileCache fonts(chain);
    const std::string label = "名前を入力してください";
    // Without fallback fonts every character would be the same box.
    const SurfacePtr boxes =
        render_text({fonts.get(kGameFontPath, 24).font, 24}, label, {0, 0, 0, 255});

    SurfacePtr screen = make_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
    fill(*screen, {255, 255, 255, 255});
    draw_text(*screen, fonts, label, {10, 10});
    draw_input_box(*screen, fonts, {10, 100}, 600, 40, label, true);
    draw_option_box(*screen, fonts, label, 10, 200, 600, 50, false);

    SurfacePtr box_screen = make_surface(SCREEN_WIDTH, SCREEN_HEIGHT);
    fill(*box_screen, {255, 255, 255, 255});
    blit(*box_screen, *boxes, 10, 10);
    const Rect first_line{10, 10, boxes->w + 40, boxes->h};
    const int with_glyphs = dark_pixels(*screen, first_line);
    const int with_boxes = dark_pixels(*box_screen, first_line);
    EXPECT_GT(with_glyphs, 0);
    EXPECT_NE(with_glyphs, with_boxes);
    // The prompt box and the menu label draw the same glyphs.
    EXPECT_GT(dark_pixels(*screen, {15, 105, 590, 30}), with_glyphs / 2);
    EXPECT_GT(dark_pixels(*screen, {15, 205, 590, 40}), with_glyphs / 2);
}

}  // namespace
}  // namespace pelmarino::gui
