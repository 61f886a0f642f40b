/*
 * Renders and measures text with real fonts and compares sizes and pixels. One test gives two
 * fonts strings made only of characters that leave no mark; the other spoils a font file after
 * opening it and compares it with an unspoiled font. Each test declares its Platform before the
 * fonts, so it is destroyed after them.
 */
#include "platform/text.hpp"
#include "same_pixels.hpp"

#include "content_dir.hpp"
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

constexpr const char* kSans = "/usr/share/fonts/truetype/freefont/FreeSans.ttf";
constexpr Color kBlack{0, 0, 0, 255};

// A file that cannot be opened gives an empty string, not an error.
std::string bytes_of(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

TEST(TextLineTest, TextsThatTakeNoRoomDrawAsNothingAtTheFontsHeight) {
    Platform platform;
    FontPtr sans = open_font(kSans, 24);
    FontPtr fallback = open_default_font(32);
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"byte-order mark", "\xEF\xBB\xBF"},
        {"zero-width space", "\xE2\x80\x8B"},
        {"zero-width joiner and non-joiner", "\xE2\x80\x8D\xE2\x80\x8C"},
        {"word joiner", "\xE2\x81\xA0"},
        {"left-to-right mark", "\xE2\x80\x8E"},
        {"soft hyphen", "\xC2\xAD"},
        {"several", "\xEF\xBB\xBF\xE2\x80\x8B\xE2\x80\x8B\xE2\x80\x8D"},
    };
    for (TTF_Font* font : {sans.get(), fallback.get()}) {
        for (const auto& [name, text] : cases) {
            SurfacePtr line;
            // A throw has to end the test here, since the checks below dereference line.
            ASSERT_NO_THROW(line = render_text({*font, 24}, text, kBlack)) << name;
            EXPECT_EQ(line->w, 0) << name;
            EXPECT_EQ(line->h, TTF_FontHeight(font)) << name;
            EXPECT_EQ(measure_text({*font, 24}, text).w, 0) << name;
        }
    }
}

TEST(TextLineTest, AnOpenFontDrawsFromTheBytesReadWhenItWasOpened) {
    Platform platform;
    testing::ContentDir content;
    const std::string original = bytes_of(kSans);
    content.write("game.ttf", original);
    // Zeros of the same length leave the file's size unchanged but no font data in it.
    FontPtr font = open_font(content.path() / "game.ttf", 24);
    // The file is overwritten in place before any glyph was drawn with it.
    content.write("game.ttf", std::string(original.size(), '\0'));

    FontPtr reference = open_font(kSans, 24);
    const std::string text = "Quick wyverns jumped over 42 lazy foxes!";
    EXPECT_TRUE(same_pixels(*render_text({*font, 24}, text, kBlack),
                            *render_text({*reference, 24}, text, kBlack)));
    // Z and h do not occur in the text above, so this asks for glyphs that drawing it did not
    // need.
    EXPECT_EQ(measure_text({*font, 24}, "Zephyr").w, measure_text({*reference, 24}, "Zephyr").w);
}

}  // namespace
}  // namespace pelmarino
