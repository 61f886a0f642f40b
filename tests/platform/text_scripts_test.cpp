// Text in scripts the game font lacks, right to left, and in colour: the run
// splitting and bidi order as data, then fallback fonts, shaping and emoji as
// pixels and widths. Machine fonts are Debian's Noto fonts (scripts/setup).
#include "platform/font_fallback.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "platform/text_runs.hpp"

#include "captured_log.hpp"
#include "content_dir.hpp"
#include "core/utf8_path.hpp"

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
    // The stretches fonts are chosen for: blanks, punctuation and marks stay
    // in the stretch they stand in, and lead into the script that follows.
    EXPECT_EQ(script_runs(U"« Да, 東京 ok"),
              (std::vector<ScriptRun>{{0, 6, "Cyrl"}, {6, 9, "Hani"}, {9, 11, "Latn"}}));
    EXPECT_EQ(script_runs(U"ทุก อยู่"), (std::vector<ScriptRun>{{0, 8, "Thai"}}));
    EXPECT_EQ(script_runs(U"12 !"), (std::vector<ScriptRun>{{0, 4, "Zyyy"}}));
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

// Rows and columns of an image that hold ink (alpha above `threshold`).
struct Ink {
    int top = -1, bottom = -1, left = -1, right = -1;
    int pixels = 0;
    int height() const { return top < 0 ? 0 : bottom - top + 1; }
};
Ink ink_of(const SDL_Surface& image, int threshold = 128, int from_x = 0) {
    Ink ink;
    for (int y = 0; y < image.h; ++y) {
        for (int x = from_x; x < image.w; ++x) {
            if (read_pixel(image, x, y).a > threshold) {
                ink.top = ink.top < 0 ? y : ink.top;
                ink.bottom = y;
                ink.left = ink.left < 0 ? x : std::min(ink.left, x);
                ink.right = std::max(ink.right, x);
                ++ink.pixels;
            }
        }
    }
    return ink;
}

// Columns without ink between the first and the last column with ink.
int ink_gaps(const SDL_Surface& image) {
    const Ink ink = ink_of(image, 32);
    int gaps = 0;
    for (int x = ink.left; x <= ink.right && ink.left >= 0; ++x) {
        bool inked = false;
        for (int y = 0; y < image.h && !inked; ++y) {
            inked = read_pixel(image, x, y).a > 32;
        }
        gaps += inked ? 0 : 1;
    }
    return gaps;
}

std::string family_name(TTF_Font* font) {
    const char* family = TTF_FontFaceFamilyName(font);
    return family ? family : "";
}

class FontChainTest : public ::testing::Test {
  protected:
    Platform platform;
    testing::ContentDir content;
    FontPtr game = open_font(kGameFont, 24);

    fs::path fonts_dir() const { return content.path() / "assets/fonts"; }
    void copy_font(const fs::path& from, const std::string& to) {
        fs::create_directories(fonts_dir());
        fs::copy_file(from, fonts_dir() / to);
    }
    FontChain::Choice choose(FontChain& chain, std::u32string_view text, TTF_Font* own = nullptr,
                             int points = 24) {
        return chain.hold(
            [&](FontChain::Held& held) { return held.choose(own ? *own : *game, points, text); });
    }
    // The font that draws character `at` of `text`.
    TTF_Font* font_at(FontChain& chain, std::u32string_view text, std::size_t at = 0) {
        const FontChain::Choice choice = choose(chain, text);
        return choice.fonts[static_cast<std::size_t>(choice.font_of[at])].font;
    }
    TextFont at(FontChain& chain) { return {*game, 24, &chain}; }
};

TEST_F(FontChainTest, ContentFontsComeBeforeMachineFontsInNameOrderAtTheGameFontsEmSize) {
    {
        FontChain machine_only(kGameFont, fonts_dir());
        EXPECT_EQ(font_at(machine_only, U"a"), game.get());  // the text's own font first
        const std::string machine = family_name(font_at(machine_only, U"Ж"));
        EXPECT_FALSE(machine.empty());
        EXPECT_NE(machine, "Varela Round");
        EXPECT_NE(machine, "FreeMono");
    }
    copy_font(kSerif, "b_serif.ttf");
    copy_font(kMono, "a_mono.ttf");
    FontChain with_content(kGameFont, fonts_dir());
    TTF_Font* mono = font_at(with_content, U"Ж");
    EXPECT_EQ(family_name(mono), "FreeMono");
    EXPECT_EQ(font_at(with_content, U"a"), game.get());
    // Drawn at the same em as the game font, as FreeMono at 24 points is,
    // not stretched to the game font's line height.
    const FontPtr reference = open_font(kMono, 24);
    int advance = 0, reference_advance = 0;
    TTF_GlyphMetrics32(mono, U'Ж', nullptr, nullptr, nullptr, nullptr, &advance);
    TTF_GlyphMetrics32(reference.get(), U'Ж', nullptr, nullptr, nullptr, nullptr,
                       &reference_advance);
    EXPECT_EQ(advance, reference_advance);
    EXPECT_EQ(TTF_FontHeight(mono), TTF_FontHeight(reference.get()));
    EXPECT_EQ(with_content.opened(), 1u);
}

TEST_F(FontChainTest, TheCheckersCoverageAndTheDrawingFollowOneOrder) {
    copy_font(kMono, "a_mono.ttf");
    FontChain chain(kGameFont, fonts_dir());
    // Latin, Cyrillic, Thai with a mark below, Han, a combining mark the game
    // font lacks, a colour emoji, a Latin letter and a character no font has.
    for (const char32_t c :
         {U'a', U'Ж', U'ก', U'\u0E38', U'東', U'\u0359', U'😀', U'\uA7D0', U'\U00050000'}) {
        const std::u32string text(1, c);
        const bool drawn = chain.can_draw(c);
        TTF_Font* font = font_at(chain, text);
        EXPECT_EQ(drawn, TTF_GlyphIsProvided32(font, c) != 0) << static_cast<unsigned>(c);
        if (c == U'\uA7D0' || c == U'\U00050000') {
            EXPECT_FALSE(drawn);
            EXPECT_EQ(font, game.get());  // its box, in the game font
        } else {
            EXPECT_TRUE(drawn) << static_cast<unsigned>(c);
        }
    }
    EXPECT_TRUE(chain.can_draw(U'\n'));  // needs no font
}

TEST_F(FontChainTest, AnUnreadableContentFontIsSkippedWithOneLogLine) {
    content.write("assets/fonts/0_broken.ttf", "not a font at all");
    copy_font(kMono, "1_mono.ttf");
    std::vector<std::string> lines;
    FontChain chain(kGameFont, fonts_dir(),
                    [&](std::string_view line) { lines.emplace_back(line); });
    EXPECT_EQ(family_name(font_at(chain, U"Ж")), "FreeMono");
    EXPECT_EQ(family_name(font_at(chain, U"Ф")), "FreeMono");
    EXPECT_TRUE(chain.can_draw(U'Ж'));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], path_text(fonts_dir() / "0_broken.ttf") +
                            ": cannot open font: not a font file that can be read; skipped");
}

TEST_F(FontChainTest, CutAndScrambledContentFontsDoNotStopTheText) {
    // The first 3 KB of a font, and a font with its tables' bytes scrambled.
    fs::create_directories(fonts_dir());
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
    FontChain chain(kGameFont, fonts_dir(), [](std::string_view) {});
    const std::string text = "Жук 東京 سلام";
    const SurfacePtr line = render_text(at(chain), text, kBlack);
    EXPECT_EQ(line->w, measure_text(at(chain), text).w);
    EXPECT_GT(line->w, 0);
}

// Urdu: heh goal, yeh barree and the full stop among Arabic letters.
const std::u32string kUrdu = U"یہ اچھی کتاب ہے۔";

TEST_F(FontChainTest, ARunOfOneScriptIsDrawnFromTheFirstFontThatHasAllOfIt) {
    // DejaVu Sans comes first and has the Arabic letters but not the Urdu
    // ones: taking the first font per character would split every word.
    copy_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "a_dejavu.ttf");
    copy_font("/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf", "b_arabic.ttf");
    FontChain chain(kGameFont, fonts_dir());
    ASSERT_EQ(family_name(font_at(chain, U"ا")), "DejaVu Sans");
    const FontChain::Choice choice = choose(chain, kUrdu);
    for (std::size_t i = 0; i < kUrdu.size(); ++i) {
        EXPECT_EQ(family_name(choice.fonts[static_cast<std::size_t>(choice.font_of[i])].font),
                  "Noto Sans Arabic")
            << "character " << i;
    }
    // With the machine's fonts alone too, the sentence comes from one font.
    FontChain machine(kGameFont, content.path() / "none");
    const FontChain::Choice from_machine = choose(machine, kUrdu);
    EXPECT_TRUE(std::all_of(from_machine.font_of.begin(), from_machine.font_of.end(),
                            [&](int font) { return font == from_machine.font_of[0]; }));
    EXPECT_NE(from_machine.font_of[0], 0);
    // Its letters join: the ink of a word runs unbroken from its first
    // letter to its last, where letters standing apart leave gaps.
    for (const char* word : {"ہہہہ", "بہے", "لکھے"}) {
        EXPECT_EQ(ink_gaps(*render_text(at(chain), word, kBlack)), 0) << word;
    }
    EXPECT_GT(ink_gaps(*render_text(at(chain), "ہ ہ ے", kBlack)), 1);
}

TEST_F(FontChainTest, AByteThatIsNoCharacterDoesNotSplitTheRunBeforeIt) {
    // An Arabic sign that stands before what follows it, followed by a
    // broken byte: the byte is in the sign's cluster and is drawn as a box by
    // whichever font draws the cluster, so it has no say in the run's font.
    FontChain chain(kGameFont, content.path() / "none");
    const std::u32string text = U"\u0627\u0604\uFFFD";
    const FontChain::Choice choice = choose(chain, text);
    EXPECT_EQ(choice.font_of[1], choice.font_of[0]);
    EXPECT_EQ(choice.font_of[2], choice.font_of[1]);
    EXPECT_NE(choice.font_of[0], 0);
}

TEST_F(FontChainTest, ARunNoFontCoversIsSplitBetweenClustersNeverInsideOne) {
    FontChain chain(kGameFont, fonts_dir());
    // e with a combining asterisk below (the game font lacks the mark), a
    // Latin letter no font has, then x.
    const std::u32string text = U"e\u0359\uA7D0x";
    ASSERT_FALSE(TTF_GlyphIsProvided32(game.get(), 0x0359));
    const FontChain::Choice choice = choose(chain, text);
    TTF_Font* cluster = choice.fonts[static_cast<std::size_t>(choice.font_of[0])].font;
    EXPECT_EQ(choice.font_of[1], choice.font_of[0]);
    EXPECT_NE(cluster, game.get());
    EXPECT_TRUE(TTF_GlyphIsProvided32(cluster, U'e') && TTF_GlyphIsProvided32(cluster, 0x0359));
    EXPECT_EQ(choice.font_of[2], 0);  // no font has it: the game font's box
    EXPECT_EQ(choice.font_of[3], 0);  // the game font has x
    // Thai with marks below and above: every cluster with its base's font.
    const std::u32string thai = U"ทุกอยู่";
    const FontChain::Choice thai_choice = choose(chain, thai);
    EXPECT_TRUE(std::all_of(thai_choice.font_of.begin(), thai_choice.font_of.end(),
                            [&](int font) { return font == thai_choice.font_of[0]; }));
}

TEST_F(FontChainTest, MarksBelowAndAboveTheLinesBoxAreDrawnWhole) {
    FontChain chain(kGameFont, fonts_dir());
    // Sara u and sara uu below Thai letters: all the ink the Thai font draws
    // for the words is in the line, below its baseline too.
    const std::string thai = "ทุก อยู่";
    TTF_Font* thai_font = font_at(chain, decode_utf8(thai));
    ASSERT_NE(thai_font, game.get());
    TTF_SetFontScriptName(thai_font, "Thai");
    const SurfacePtr direct(TTF_RenderUTF8_Blended(thai_font, thai.c_str(), {0, 0, 0, 255}));
    ASSERT_TRUE(direct);
    const TextLine line = render_line(at(chain), thai, kBlack);
    const Ink drawn = ink_of(*line.image);
    EXPECT_EQ(drawn.pixels, ink_of(*convert(*direct, Alpha::per_pixel)).pixels);
    const TextLine without_marks = render_line(at(chain), "ทก อย่", kBlack);
    EXPECT_GT(drawn.bottom - line.baseline, ink_of(*without_marks.image).bottom - line.baseline);
    EXPECT_GE(line.image->h, line.size.h);

    // Marks shaped as Latin (a line in a right-to-left paragraph is cut into
    // runs) stack far past the font's ascent or descent and make SDL_ttf's
    // image taller; the line's baseline follows, so the x after them stands
    // where a lone x does.
    const FontPtr sans = open_font("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 24);
    const auto rtl = ParagraphDirection::right_to_left;
    const TextLine x = render_line({*sans, 24}, "x", kBlack, rtl);
    const int x_bottom = ink_of(*x.image).bottom - x.baseline;
    for (const std::string stacked : {"a\u0323\u0323\u0323\u0323\u0323\u0323\u0323x",
                                      "a\u030F\u030F\u030F\u030F\u030F\u030F\u030Fx"}) {
        const TextLine marks = render_line({*sans, 24}, stacked, kBlack, rtl);
        EXPECT_GT(marks.image->h, TTF_FontHeight(sans.get()) + 10) << stacked;
        EXPECT_EQ(marks.size.h, TTF_FontHeight(sans.get()));
        const Ink last = ink_of(*marks.image, 128, marks.image->w - x.image->w + 1);
        EXPECT_EQ(last.bottom - marks.baseline, x_bottom) << stacked;
    }
}

TEST_F(FontChainTest, ArabicLettersJoinAndDevanagariFormsAConjunct) {
    FontChain chain(kGameFont, fonts_dir());
    const auto width = [&](std::string_view text) { return measure_text(at(chain), text).w; };
    // Joined letters are narrower than the same letters standing alone.
    EXPECT_LT(width("ببببب"), 5 * width("ب") * 9 / 10);
    // Ka, virama and ssa make one conjunct, narrower than ka with a visible virama and ssa.
    EXPECT_LT(width("क्ष"), width("क्") + width("ष"));
    // Whatever is drawn is as wide as measured, and the line's box holds its
    // tallest font: at least the game font's.
    const std::string mixed = "سلام Привет 東京 नमस्ते ไทย";
    const TextLine line = render_line(at(chain), mixed, kBlack);
    const TextSize size = measure_text(at(chain), mixed);
    EXPECT_EQ(line.image->w, size.w);
    EXPECT_EQ(line.size.h, size.h);
    EXPECT_EQ(line.size.ascent, size.ascent);
    EXPECT_GE(size.ascent, TTF_FontAscent(game.get()));
    EXPECT_GE(size.h - size.ascent, TTF_FontHeight(game.get()) - TTF_FontAscent(game.get()));
    EXPECT_GT(size.h, TTF_FontHeight(game.get()));
    EXPECT_GT(ink_of(*line.image).right, line.image->w * 9 / 10);
}

TEST_F(FontChainTest, EmojiAreDrawnInColourAtTheLineHeight) {
    FontChain chain(kGameFont, fonts_dir());
    // A face, a thumb with a skin tone, a flag and a rainbow flag and an astronaut joined by ZWJ.
    const std::vector<std::pair<const char*, int>> cases = {
        {"😀", 1}, {"👍🏽", 1}, {"🇯🇵", 1}, {"🏳️‍🌈", 1}, {"👩‍🚀", 1}, {"😀😀", 2}};
    const int height = TTF_FontHeight(game.get());
    for (const auto& [text, pictures] : cases) {
        const TextLine line = render_line(at(chain), text, kBlack);
        EXPECT_NEAR(line.image->h, height, 2) << text;
        // One picture is about as wide as the line is high.
        EXPECT_NEAR(line.image->w, pictures * height * 5 / 4, pictures * height / 2) << text;
        int coloured = 0;
        for (int y = 0; y < line.image->h; ++y) {
            for (int x = 0; x < line.image->w; ++x) {
                const Color p = read_pixel(*line.image, x, y);
                const int spread = std::max({p.r, p.g, p.b}) - std::min({p.r, p.g, p.b});
                coloured += (p.a > 200 && spread > 80) ? 1 : 0;
            }
        }
        EXPECT_GT(coloured, line.image->w * line.image->h / 10) << text;
    }
}

TEST_F(FontChainTest, ACharacterNoFontHasDrawsTheGameFontsBox) {
    FontChain chain(kGameFont, fonts_dir());
    // An unassigned character: no font of the machine has it.
    const std::string text = encode_utf8(U"\U00050000");
    EXPECT_EQ(font_at(chain, U"\U00050000"), game.get());
    EXPECT_EQ(render_text(at(chain), text, kBlack)->w, render_text({*game, 24}, text, kBlack)->w);
}

// Words of several scripts stand against a Latin word at the size Pango
// draws them with the same fonts at one em: each within 15 % of Pango's
// ratio. Pango's figures are those tests/platform/pango_heights.py printed
// (ink heights at 48 pixels per em, Debian 12's fonts-noto-core 20201225 and
// fonts-freefont-ttf); the fonts are the ones this machine's chain picks.
TEST_F(FontChainTest, ScriptsStandAtTheSizePangoDrawsThemAt) {
    struct Word {
        const char* script;
        const char* text;
        const char* family;
        double pango_ratio;
    };
    const std::vector<Word> words = {
        {"Myanmar", "မြန်မာဘာသာ", "Noto Sans Myanmar", 1.543},
        {"Khmer", "ភាសាខ្មែរ", "Noto Sans Khmer", 1.196},
        {"Devanagari", "हिन्दी भाषा", "FreeSans", 1.022},
        {"Thai", "ภาษาไทย", "FreeSerif", 0.935},
    };
    FontChain chain(kGameFont, fonts_dir());
    const FontPtr game48 = open_font(kGameFont, 48);
    const TextFont at48{*game48, 48, &chain};
    const int latin = ink_of(*render_text(at48, "Handgloves", kBlack), 0).height();
    for (const Word& word : words) {
        const FontChain::Choice choice = choose(chain, decode_utf8(word.text), game48.get(), 48);
#ifdef _WIN32
        // Under wine the Linux fonts are scanned through the Z: drive and
        // fontconfig settles a tie between Noto's sans and serif Myanmar the
        // other way; Pango's figure is for the one named here.
        if (family_name(choice.fonts.back().font) != word.family) {
            continue;
        }
#endif
        ASSERT_EQ(family_name(choice.fonts.back().font), word.family) << word.script;
        const TextLine line = render_line(at48, word.text, kBlack);
        const double ratio = static_cast<double>(ink_of(*line.image, 0).height()) / latin;
        EXPECT_NEAR(ratio, word.pango_ratio, 0.15 * word.pango_ratio) << word.script;
        RecordProperty(word.script, std::to_string(ratio));
        // The line's box holds the script's font as it asks.
        EXPECT_GE(line.size.h, TTF_FontHeight(choice.fonts.back().font)) << word.script;
    }
}

}  // namespace
}  // namespace pelmarino
