// Text in scripts the game font lacks, right to left, and in colour: the run
// splitting and bidi order as data, then fallback fonts, shaping and emoji as
// pixels and widths. Machine fonts are Debian's Noto fonts (scripts/setup).
#include "platform/font_fallback.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "platform/text_runs.hpp"

#include "captured_log.hpp"
#include "content_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

namespace fs = std::filesystem;

// Covers Latin and Hebrew only.
const fs::path kGameFont = fs::path(PELMARINO_SOURCE_DIR) / "demo/fonts/VarelaRound-Regular.ttf";
const fs::path kMono = "/usr/share/fonts/truetype/freefont/FreeMono.ttf";
const fs::path kSerif = "/usr/share/fonts/truetype/freefont/FreeSerif.ttf";
constexpr Color kBlack{0, 0, 0, 255};

// The runs as they read on the screen from left to right: the text of a
// right-to-left run turned around, as its glyphs stand.
std::u32string drawn_order(const std::vector<TextRun>& runs) {
    std::u32string out;
    for (const TextRun& run : runs) {
        std::u32string text = run.text;
        if (run.right_to_left) {
            std::reverse(text.begin(), text.end());
        }
        out += text;
    }
    return out;
}

struct BidiCase {
    const char* name;
    std::u32string text;
    bool paragraph_right_to_left;
    std::u32string drawn;
};

TEST(TextRunsTest, RightToLeftWordsTurnAroundWhileNumbersAndLatinWordsKeepTheirOrder) {
    const std::vector<BidiCase> cases = {
        {"Hebrew paragraph with a number and a Latin word", U"שלום 123 abc", true, U"abc 123 םולש"},
        {"Latin paragraph with a Hebrew word and a number", U"Page עמוד 12.", false,
         U"Page 12 דומע."},
        {"Arabic with Arabic-Indic digits", U"صفحة ١٢٣", true, U"١٢٣ ةحفص"},
        {"explicit right-to-left override of Latin letters", U"a\u202Ebc\u202Cd", false, U"acbd"},
        {"Latin only", U"plain text", false, U"plain text"},
    };
    for (const BidiCase& c : cases) {
        const std::vector<int> fonts(c.text.size(), 0);
        EXPECT_EQ(drawn_order(visual_runs(c.text, fonts, c.paragraph_right_to_left)), c.drawn)
            << c.name;
    }
}

TEST(TextRunsTest, RunsSplitWhereFontOrScriptChangeAndCarryTheirScriptTag) {
    const std::u32string text = U"Да, 東京 ok";
    // Cyrillic and the blank after it in font 1, the Han letters in font 2.
    const std::vector<int> fonts = {1, 1, 1, 1, 2, 2, 0, 0, 0};
    const auto runs = visual_runs(text, fonts, false);
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0], (TextRun{U"Да, ", 1, false, "Cyrl"}));
    EXPECT_EQ(runs[1], (TextRun{U"東京", 2, false, "Hani"}));
    EXPECT_EQ(runs[2], (TextRun{U" ok", 0, false, "Latn"}));
    EXPECT_TRUE(starts_right_to_left(std::string_view("123 שלום abc")));
    EXPECT_FALSE(starts_right_to_left(std::string_view("abc שלום")));
}

TEST(TextRunsTest, OddInputDecodesToReplacementCharactersAndLaysOut) {
    // An encoded surrogate, a lone continuation byte and a cut sequence.
    EXPECT_EQ(decode_utf8("a\xED\xA0\x80z\x80\xE2\x82"),
              (std::u32string{U'a', 0xFFFD, 0xFFFD, 0xFFFD, U'z', 0xFFFD, 0xFFFD, 0xFFFD}));
    std::u32string nested;
    for (int i = 0; i < 10000; ++i) {
        nested += (i % 2 == 0) ? U'\u202B' : U'\u202A';
    }
    nested += U"abc שלום";
    for (int i = 0; i < 10000; ++i) {
        nested += U'\u202C';
    }
    const auto runs = visual_runs(nested, std::vector<int>(nested.size(), 0), false);
    EXPECT_EQ(drawn_order(runs).size(), 8u);  // the controls are gone, the letters all there
}

class FallbackTest : public ::testing::Test {
  protected:
    Platform platform;
    testing::ContentDir content;
    FontPtr game = open_font(kGameFont, 24);

    std::string family_for(FontFallback& fallback, char32_t c, const std::string& language = {}) {
        const FontFallback::Pick pick = fallback.pick(*game, c, language, false);
        const char* family = TTF_FontFaceFamilyName(pick.font);
        return family ? family : "";
    }
    void copy_font(const fs::path& from, const std::string& to) {
        fs::create_directories(content.path() / "assets/fonts");
        fs::copy_file(from, content.path() / "assets/fonts" / to);
    }
};

TEST_F(FallbackTest, ContentFontsComeBeforeMachineFontsInNameOrder) {
    {
        FontFallback machine_only(content.path() / "assets/fonts");
        EXPECT_EQ(family_for(machine_only, U'a'), "Varela Round");  // the game font first
        const std::string machine = family_for(machine_only, U'Ж', "ru");
        EXPECT_FALSE(machine.empty());
        EXPECT_NE(machine, "Varela Round");
        EXPECT_NE(machine, "FreeMono");
    }
    copy_font(kSerif, "b_serif.ttf");
    copy_font(kMono, "a_mono.ttf");
    FontFallback with_content(content.path() / "assets/fonts");
    EXPECT_EQ(family_for(with_content, U'Ж', "ru"), "FreeMono");
    EXPECT_EQ(family_for(with_content, U'a'), "Varela Round");
    // The fallback font is sized to the game font's line.
    const FontFallback::Pick pick = with_content.pick(*game, U'Ж', "ru", false);
    EXPECT_NEAR(TTF_FontHeight(pick.font), TTF_FontHeight(game.get()), 2);
}

TEST_F(FallbackTest, AnUnreadableContentFontIsSkippedWithOneLogLine) {
    content.write("assets/fonts/0_broken.ttf", "not a font at all");
    copy_font(kMono, "1_mono.ttf");
    std::vector<std::string> lines;
    FontFallback fallback(content.path() / "assets/fonts",
                          [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(family_for(fallback, U'Ж'), "FreeMono");
    EXPECT_EQ(family_for(fallback, U'Ф'), "FreeMono");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("0_broken.ttf"), std::string::npos) << lines[0];
}

TEST_F(FallbackTest, CutAndScrambledContentFontsDoNotStopTheText) {
    // The first 3 KB of a font, and a font with its tables' bytes scrambled.
    fs::create_directories(content.path() / "assets/fonts");
    std::string mono;
    {
        std::ifstream in(kMono, std::ios::binary);
        mono.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    content.write("assets/fonts/0_cut.ttf", mono.substr(0, 3000));
    std::string scrambled = mono;
    for (std::size_t i = 512; i < scrambled.size(); i += 7) {
        scrambled[i] = static_cast<char>(scrambled[i] * 31 + 17);
    }
    content.write("assets/fonts/1_scrambled.ttf", scrambled);
    copy_font(kSerif, "2_serif.ttf");
    FontFallback fallback(content.path() / "assets/fonts", [](std::string_view) {});
    const std::string text = "Жук 東京 سلام";
    const SurfacePtr line =
        render_text(*game, text, kBlack, ParagraphDirection::from_text, &fallback);
    EXPECT_EQ(line->w, measure_text(*game, text, ParagraphDirection::from_text, &fallback).w);
    EXPECT_GT(line->w, 0);
}

// Columns of the image that hold ink (alpha above a half).
std::pair<int, int> ink_columns(const SDL_Surface& image) {
    int first = image.w, last = -1;
    for (int y = 0; y < image.h; ++y) {
        for (int x = 0; x < image.w; ++x) {
            if (read_pixel(image, x, y).a > 128) {
                first = std::min(first, x);
                last = std::max(last, x);
            }
        }
    }
    return {first, last};
}

TEST_F(FallbackTest, ArabicLettersJoinAndDevanagariFormsAConjunct) {
    FontFallback fallback(content.path() / "assets/fonts");
    const auto width = [&](std::string_view text) {
        return measure_text(*game, text, ParagraphDirection::from_text, &fallback).w;
    };
    // Joined letters are narrower than the same letters standing alone.
    EXPECT_LT(width("ببببب"), 5 * width("ب") * 9 / 10);
    // Ka, virama and ssa make one conjunct, narrower than ka with a visible virama and ssa.
    EXPECT_LT(width("क्ष"), width("क्") + width("ष"));
    // Whatever is drawn is as wide as measured and as high as the game font.
    const SurfacePtr line = render_text(*game, "سلام Привет 東京 नमस्ते ไทย", kBlack,
                                        ParagraphDirection::from_text, &fallback);
    EXPECT_EQ(line->w, measure_text(*game, "سلام Привет 東京 नमस्ते ไทย",
                                    ParagraphDirection::from_text, &fallback)
                           .w);
    EXPECT_EQ(line->h, TTF_FontHeight(game.get()));
    EXPECT_GT(ink_columns(*line).second, line->w * 9 / 10);
}

TEST_F(FallbackTest, EmojiAreDrawnInColourAtTheLineHeight) {
    FontFallback fallback(content.path() / "assets/fonts");
    // A face, a thumb with a skin tone, a flag and a rainbow flag and an astronaut joined by ZWJ.
    const std::vector<std::pair<const char*, int>> cases = {
        {"😀", 1}, {"👍🏽", 1}, {"🇯🇵", 1}, {"🏳️‍🌈", 1}, {"👩‍🚀", 1}, {"😀😀", 2}};
    const int height = TTF_FontHeight(game.get());
    for (const auto& [text, pictures] : cases) {
        const SurfacePtr line =
            render_text(*game, text, kBlack, ParagraphDirection::from_text, &fallback);
        EXPECT_EQ(line->h, height) << text;
        // One picture is about as wide as the line is high.
        EXPECT_NEAR(line->w, pictures * height * 5 / 4, pictures * height / 2) << text;
        int coloured = 0;
        for (int y = 0; y < line->h; ++y) {
            for (int x = 0; x < line->w; ++x) {
                const Color p = read_pixel(*line, x, y);
                const int spread = std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
                coloured += (p.a > 200 && spread > 80) ? 1 : 0;
            }
        }
        EXPECT_GT(coloured, line->w * line->h / 10) << text;
    }
}

TEST_F(FallbackTest, ACharacterNoFontHasDrawsTheGameFontsBox) {
    FontFallback fallback(content.path() / "assets/fonts");
    // An unassigned character: no font of the machine has it.
    const std::string text = encode_utf8(U"\U00050000");
    EXPECT_EQ(fallback.pick(*game, 0x50000, "", false).font, game.get());
    const SurfacePtr line =
        render_text(*game, text, kBlack, ParagraphDirection::from_text, &fallback);
    const SurfacePtr plain =
        render_text(*game, text, kBlack, ParagraphDirection::from_text, nullptr);
    EXPECT_EQ(line->w, plain->w);
}

}  // namespace
}  // namespace pelmarino
