/*
 * Checks the font cache against fonts opened directly, by address, by text width and by the count
 * of opens. The tests copy a real system font to a content name, ask the cache for it, then
 * replace or remove the file and ask again. The fixture builds a new cache for each test, so the
 * expected counts cover that test's lookups alone.
 */
#include "platform/font_cache.hpp"

#include "content_dir.hpp"
#include "core/error.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace pelmarino {
namespace {

constexpr const char* kSans = "/usr/share/fonts/truetype/freefont/FreeSans.ttf";
constexpr const char* kMono = "/usr/share/fonts/truetype/freefont/FreeMono.ttf";

// An unreadable path gives an empty string, not an error, so both system fonts must be installed
// for these tests.
std::string bytes_of(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

class FontFileCacheTest : public ::testing::Test {
  protected:
    Platform platform;
    testing::ContentDir content;
    FontChain chain{kGameFontPath, kContentFontsDir};
    // Built from chain, whose address the returned fonts carry, so chain has to be declared first.
    FontFileCache fonts{chain};
};

TEST_F(FontFileCacheTest, AnUnchangedFontIsOpenedOncePerSizeAndMeasuresAsAFreshOne) {
    content.write("game.ttf", bytes_of(kSans));
    const TextFont first = fonts.get("game.ttf", 24);
    EXPECT_EQ(&fonts.get("game.ttf", 24).font, &first.font);
    EXPECT_EQ(first.points, 24);
    EXPECT_EQ(first.chain, &chain);
    EXPECT_EQ(fonts.opens(), 1U);

    FontPtr fresh = open_font("game.ttf", 24);
    EXPECT_EQ(measure_text(first, "Wren: hello").w, measure_text({*fresh, 24}, "Wren: hello").w);

    // first is measured again after this second open, so opening another size must leave the
    // earlier font valid.
    const TextFont larger = fonts.get("game.ttf", 48);
    EXPECT_NE(&larger.font, &first.font);
    EXPECT_GT(measure_text(larger, "hello").w, measure_text(first, "hello").w);
    EXPECT_EQ(fonts.opens(), 2U);

    // The default font goes by the asked size, scaled as open_default_font does.
    FontPtr default_fresh = open_default_font(32);
    EXPECT_EQ(measure_text(fonts.get_default(32), "Start Game").w,
              measure_text({*default_fresh, 22}, "Start Game").w);
}

TEST_F(FontFileCacheTest, AReplacedFontIsUsedOnTheNextLookup) {
    content.write("game.ttf", bytes_of(kSans));
    const int sans_width = measure_text(fonts.get("game.ttf", 24), "iiiiii").w;
    content.write("game.ttf", bytes_of(kMono));
    // The letter i is narrow in the proportional font but takes a full cell in the monospaced one,
    // so the widths must differ.
    const int mono_width = measure_text(fonts.get("game.ttf", 24), "iiiiii").w;
    EXPECT_NE(mono_width, sans_width);
    EXPECT_EQ(mono_width, measure_text({*open_font(kMono, 24), 24}, "iiiiii").w);
    EXPECT_EQ(fonts.opens(), 2U);
}

TEST_F(FontFileCacheTest, AMissingFontFailsAsOpenFontDoesEveryTime) {
    content.write("game.ttf", bytes_of(kSans));
    fonts.get("game.ttf", 24);
    content.remove("game.ttf");
    // The second round shows that a failed lookup leaves nothing behind to be served.
    for (int i = 0; i < 2; ++i) {
        try {
            fonts.get("game.ttf", 24);
            FAIL() << "a missing font was given";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "game.ttf: cannot open font: file not found");
        }
    }
    content.write("broken.ttf", "not a font");
    EXPECT_THROW(fonts.get("broken.ttf", 24), Error);
    EXPECT_THROW(fonts.get("broken.ttf", 24), Error);
}

}  // namespace
}  // namespace pelmarino
