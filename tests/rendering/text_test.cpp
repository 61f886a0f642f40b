#include "rendering/text.hpp"
#include "same_pixels.hpp"

#include "core/error.hpp"
#include "platform/platform.hpp"

#include "content_dir.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

const char* const kFont = "/usr/share/fonts/truetype/freefont/FreeSans.ttf";

class TypewriterTest : public ::testing::Test {
  protected:
    Platform platform;
    FontChain fonts{kFont, ""};
    ManualClock clock{5'000'000'000};
    TextManager text{clock, fonts, kFont, 24, 1160};
};

TEST_F(TypewriterTest, RevealsOneCharacterPerSpeedAndBanksTheRest) {
    text.start("Hello", 40);
    EXPECT_TRUE(text.typing());
    EXPECT_EQ(text.typed_text(), "");

    // 100 ms at 40 ms a character: two characters, 20 ms banked.
    clock.advance_ms(100);
    text.update();
    EXPECT_EQ(text.typed_text(), "He");
    // The banked 20 ms and 20 more make the third.
    clock.advance_ms(20);
    text.update();
    EXPECT_EQ(text.typed_text(), "Hel");
    clock.advance_ms(39);
    text.update();
    EXPECT_EQ(text.typed_text(), "Hel");
    EXPECT_TRUE(text.typing());

    // A long pause reveals the rest at once and ends typing.
    clock.advance_ms(10'000);
    text.update();
    EXPECT_EQ(text.typed_text(), "Hello");
    EXPECT_FALSE(text.typing());
}

TEST_F(TypewriterTest, MarkersLineBreaksAndMultiByteCharactersEachTakeOneStep) {
    text.start("**é\r\nb**", 10);
    EXPECT_EQ(text.full_text(), "**é\nb**");
    clock.advance_ms(30);
    text.update();
    EXPECT_EQ(text.typed_text(), "**é");
    clock.advance_ms(10);
    text.update();
    EXPECT_EQ(text.typed_text(), "**é\n");
}

// Each character still takes one step, but what shows is cut back to the last
// whole grapheme cluster: "a", then nothing more until the cluster is complete.
TEST_F(TypewriterTest, ShowsOnlyWholeGraphemeClusters) {
    struct Case {
        const char* what;
        std::string cluster;
        std::size_t characters;
    };
    const std::vector<Case> cases = {
        {"a flag", "\U0001F1EB\U0001F1F7", 2},
        {"a family joined by zero-width joiners", "\U0001F468\u200D\U0001F469\u200D\U0001F467", 5},
        {"e and a combining acute", "e\u0301", 2},
        {"a Hangul syllable in conjoining jamo, L V T", "\u1112\u1161\u11AB", 3},
        {"a Devanagari conjunct", "\u0915\u094D\u0937", 3},
    };
    for (const Case& c : cases) {
        text.start("a" + c.cluster + "b", 10);
        for (std::size_t step = 1; step <= c.characters + 1; ++step) {
            clock.advance_ms(10);
            text.update();
            EXPECT_EQ(text.typed_text(), step <= c.characters ? "a" : "a" + c.cluster)
                << c.what << ", step " << step;
            EXPECT_TRUE(text.typing()) << c.what;
        }
        clock.advance_ms(10);
        text.update();
        EXPECT_EQ(text.typed_text(), "a" + c.cluster + "b") << c.what;
        EXPECT_FALSE(text.typing()) << c.what;
    }
}

TEST_F(TypewriterTest, SpeedZeroOrLessRevealsAllAtTheNextUpdate) {
    for (std::int64_t speed : {0, -5}) {
        text.start("abc", speed);
        text.update();
        EXPECT_EQ(text.typed_text(), "abc") << speed;
        EXPECT_FALSE(text.typing());
    }
}

TEST_F(TypewriterTest, EmptyTextStopsTypingAtTheFirstUpdate) {
    text.start("");
    EXPECT_TRUE(text.typing());
    text.update();
    EXPECT_FALSE(text.typing());
    EXPECT_EQ(text.typed_text(), "");
}

TEST_F(TypewriterTest, SkipCompletesAndStartOrResetBeginAgain) {
    text.start("Hello there");
    text.skip();
    EXPECT_EQ(text.typed_text(), "Hello there");
    EXPECT_FALSE(text.typing());

    // Time passed before a start does not count towards the new text.
    clock.advance_ms(1000);
    text.start("Next");
    text.update();
    EXPECT_EQ(text.typed_text(), "");

    text.reset();
    EXPECT_EQ(text.full_text(), "");
    EXPECT_FALSE(text.typing());
    clock.advance_ms(1000);
    text.update();
    EXPECT_EQ(text.typed_text(), "");
}

TEST(TypingSpeedTest, NumbersAndDigitTextsAreWholeMilliseconds) {
    using Json = nlohmann::ordered_json;
    EXPECT_EQ(typing_speed_ms(Json()), 40);
    EXPECT_EQ(typing_speed_ms(Json(25)), 25);
    EXPECT_EQ(typing_speed_ms(Json(12.9)), 12);
    EXPECT_EQ(typing_speed_ms(Json(-3.5)), -3);
    EXPECT_EQ(typing_speed_ms(Json("30")), 30);
    EXPECT_EQ(typing_speed_ms(Json("99999999999999999999999")), INT64_MAX);
    for (const Json& bad : {Json("fast"), Json(""), Json("1.5"), Json("-3"), Json(true),
                            Json::array({1}), Json::object()}) {
        try {
            typing_speed_ms(bad);
            ADD_FAILURE() << "accepted " << bad.dump();
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(bad.dump()), std::string::npos) << e.what();
        }
    }
}

TEST(TextManagerTest, MissingFontFailsAtConstructionNamingTheFile) {
    Platform platform;
    FontChain fonts{kFont, ""};
    ManualClock clock;
    try {
        TextManager text(clock, fonts, "/nonexistent/font.ttf");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("/nonexistent/font.ttf"), std::string::npos);
    }
}

// Drawing is checked against text rendered directly with the platform and a
// font in the expected style.
class TextDrawTest : public ::testing::Test {
  protected:
    static SurfacePtr white_screen(int w, int h) {
        SurfacePtr screen = make_surface(w, h);
        SDL_SetSurfaceBlendMode(screen.get(), SDL_BLENDMODE_NONE);
        fill(*screen, {255, 255, 255, 255});
        return screen;
    }

    struct Piece {
        std::string text;
        int style;
        Color color;
    };

    // The pieces drawn side by side from (x, y).
    SurfacePtr expected(const std::vector<Piece>& pieces, int x, int y) {
        SurfacePtr screen = white_screen(400, 80);
        for (const Piece& piece : pieces) {
            FontPtr font = open_font(kFont, 24);
            TTF_SetFontStyle(font.get(), piece.style);
            SurfacePtr image = render_text({*font, 24}, piece.text,
                                           {piece.color.r, piece.color.g, piece.color.b, 255});
            if (piece.color.a < 255) {
                multiply_alpha(*image, piece.color.a);
            }
            blit(*screen, *image, x, y);
            x += image->w;
        }
        return screen;
    }

    SurfacePtr drawn(const std::string& marked_up, int x, int y, Color color = {0, 0, 0, 255}) {
        text.start(marked_up);
        text.skip();
        SurfacePtr screen = white_screen(400, 80);
        text.draw(*screen, x, y, color);
        return screen;
    }

    static int differing_pixels(const SDL_Surface& a, const SDL_Surface& b) {
        int count = 0;
        for (int y = 0; y < a.h; ++y) {
            for (int x = 0; x < a.w; ++x) {
                count += read_pixel(a, x, y) == read_pixel(b, x, y) ? 0 : 1;
            }
        }
        return count;
    }

    Platform platform;
    FontChain fonts{kFont, ""};
    ManualClock clock;
    TextManager text{clock, fonts, kFont, 24, 1160};
};

TEST_F(TextDrawTest, SpansAreDrawnInTheirStyleAndColourWithoutMarkers) {
    const Color black{0, 0, 0, 255};
    const Color red{255, 0, 0, 255};
    struct Case {
        std::string text;
        std::vector<Piece> pieces;
    };
    const std::vector<Case> cases = {
        {"", {}},
        {"plain", {{"plain", TTF_STYLE_NORMAL, black}}},
        {"**bold**", {{"bold", TTF_STYLE_BOLD, black}}},
        {"*italic*", {{"italic", TTF_STYLE_ITALIC, black}}},
        {"***both***", {{"both", TTF_STYLE_BOLD | TTF_STYLE_ITALIC, black}}},
        {"__under__", {{"under", TTF_STYLE_UNDERLINE, black}}},
        {"a **b** c", {{"a ", 0, black}, {"b", TTF_STYLE_BOLD, black}, {" c", 0, black}}},
        // Half-typed markup shows its markers as ordinary text.
        {"so **wo", {{"so **wo", 0, black}}},
        {"[color=red]**hot**[/color]!", {{"hot", TTF_STYLE_BOLD, red}, {"!", 0, black}}},
        {"[color=Dark Blue]x[/color]", {{"x", 0, {0, 0, 139, 255}}}},
        // A colour code with alpha draws the span translucent.
        {"[color=#FF000080]x[/color]", {{"x", 0, {255, 0, 0, 128}}}},
        // A rejected colour draws in the default colour, markup removed.
        {"[color=nosuch]x[/color]", {{"x", 0, black}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(differing_pixels(*drawn(c.text, 7, 9), *expected(c.pieces, 7, 9)), 0) << c.text;
    }
    // The default colour of the draw call applies to unmarked text.
    const Color green{0, 160, 0, 255};
    EXPECT_EQ(differing_pixels(*drawn("go", 0, 0, green), *expected({{"go", 0, green}}, 0, 0)), 0);
}

TEST_F(TextDrawTest, OnlyTheRevealedPartIsDrawnWithTheMarkupItFormsSoFar) {
    const Color black{0, 0, 0, 255};
    text.start("**ab** c", 10);
    SurfacePtr screen = white_screen(400, 80);
    // Five characters typed: "**ab*" reads, for this step, as italic "*ab".
    clock.advance_ms(50);
    text.update();
    text.draw(*screen, 3, 4);
    EXPECT_EQ(differing_pixels(*screen, *expected({{"*ab", TTF_STYLE_ITALIC, black}}, 3, 4)), 0);

    clock.advance_ms(10);
    text.update();
    fill(*screen, {255, 255, 255, 255});
    text.draw(*screen, 3, 4);
    EXPECT_EQ(differing_pixels(*screen, *expected({{"ab", TTF_STYLE_BOLD, black}}, 3, 4)), 0);
}

TEST_F(TextDrawTest, FiveStyledFontsAreOpenedOnceEach) {
    const std::string all = "a **b** *c* ***d*** __e__ [color=red]**f**[/color]";
    drawn(all, 0, 0);
    EXPECT_EQ(text.styled_fonts(), 5u);
    // The same picture again, from the kept pieces.
    EXPECT_EQ(differing_pixels(*drawn(all, 0, 0), *drawn(all, 0, 0)), 0);
    EXPECT_EQ(text.styled_fonts(), 5u);
}

TEST_F(TextDrawTest, InvisibleCharactersTakeTheirTypingStepAndDrawNothing) {
    // A byte-order mark, then zero-width spaces and a joiner between words.
    text.start("\xEF\xBB\xBF\xE2\x80\x8B\xE2\x80\x8DHi", 10);
    const SurfacePtr blank = white_screen(400, 80);
    SurfacePtr screen = white_screen(400, 80);
    for (const char* typed :
         {"\xEF\xBB\xBF", "\xEF\xBB\xBF\xE2\x80\x8B", "\xEF\xBB\xBF\xE2\x80\x8B\xE2\x80\x8D"}) {
        clock.advance_ms(10);
        text.update();
        EXPECT_EQ(text.typed_text(), typed);
        ASSERT_NO_THROW(text.draw(*screen, 3, 4));
        EXPECT_EQ(differing_pixels(*screen, *blank), 0);
    }
    clock.advance_ms(20);
    text.update();
    EXPECT_FALSE(text.typing());
    text.draw(*screen, 3, 4);
    EXPECT_GT(differing_pixels(*screen, *blank), 0);
}

TEST(TextFontTest, StylesOpenedLaterComeFromTheFontReadAtConstruction) {
    Platform platform;
    FontChain fonts{kFont, ""};
    ManualClock clock;
    testing::ContentDir content;
    std::ifstream in(kFont, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    content.write("game.ttf", bytes.str());
    TextManager text(clock, fonts, content.path() / "game.ttf", 24, 1160);
    TextManager reference(clock, fonts, kFont, 24, 1160);
    // The file is overwritten in place before any style was drawn.
    content.write("game.ttf", std::string(bytes.str().size(), '\0'));

    const std::string page = "plain **bold** *italic* __under__ [color=red]***both***[/color]";
    for (TextManager* manager : {&text, &reference}) {
        manager->start(page);
        manager->skip();
    }
    SurfacePtr drawn = make_surface(700, 40);
    SurfacePtr expected = make_surface(700, 40);
    fill(*drawn, {255, 255, 255, 255});
    fill(*expected, {255, 255, 255, 255});
    ASSERT_NO_THROW(text.draw(*drawn, 0, 0));
    reference.draw(*expected, 0, 0);
    EXPECT_EQ(
        std::memcmp(drawn->pixels, expected->pixels, static_cast<std::size_t>(drawn->pitch) * 40),
        0);
}

// A page typed frame by frame, each frame drawn from the kept layout and
// compared with the same revealed text laid out and rendered afresh.
class TypingFramesTest : public ::testing::Test {
  protected:
    // Types `page` at `per_frame` characters a frame; after `skip_after`
    // frames, the rest at once. Every frame is compared; the first differing
    // one fails with the text revealed.
    void type_and_compare(const std::string& name, const std::string& page, int width,
                          std::int64_t per_frame, int skip_after = -1,
                          Color color = {0, 0, 0, 255}) {
        TextManager text(clock, fonts, kFont, 24, width);
        SurfacePtr kept = make_surface(width + 40, 1500);
        SurfacePtr afresh = make_surface(width + 40, 1500);
        text.start(page, 1);
        for (int frame = 0; text.typing(); ++frame) {
            if (frame == skip_after) {
                text.skip();
            }
            clock.advance_ms(per_frame);
            text.update();
            fill(*kept, {255, 255, 255, 255});
            fill(*afresh, {255, 255, 255, 255});
            text.draw(*kept, 12, 5, color);
            text.draw_afresh(*afresh, 12, 5, color);
            ASSERT_TRUE(same_pixels(*kept, *afresh))
                << name << ", " << per_frame << " a frame, frame " << frame << ", typed:\n"
                << text.typed_text();
        }
    }

    Platform platform;
    FontChain fonts{kFont, ""};
    ManualClock clock;
};

std::string words(int count, std::string_view spans = "") {
    static const char* const kWords[] = {"river",  "tower", "and",  "quietly", "fox", "then",
                                         "jumped", "over",  "lazy", "wyverns", "at",  "dusk,"};
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += kWords[(i * 7) % 12];
        text += ' ';
        if (!spans.empty() && i % 9 == 4) {
            text += spans;
            text += ' ';
        }
    }
    return text;
}

TEST_F(TypingFramesTest, MarkupThatFormsClosesAndRegroupsAsItIsTyped) {
    const std::string page =
        "Mira: **Hello** there, *traveller*. ***Bold and slanted*** words, __underlined__ and "
        "[color=crimson]red light[/color], [color=#0000FF80]**translucent blue**[/color], "
        "[color=nosuch]unknown colour[/color].\n\nA second paragraph after two line breaks: "
        "*this stays plain until the very end of a long run of words that wraps*\n"
        "**half *mixed** forms ***a**b*** and __under__score__ and [color=red]x] y[/color] "
        "[color=]empty[/color] *** ** * end.\n";
    for (std::int64_t per_frame : {1, 4, 33}) {
        type_and_compare("markup", page, 260, per_frame);
    }
    type_and_compare("markup", page, 1160, 5);
    // A default colour other than black, and a skip halfway.
    type_and_compare("markup", page, 260, 3, 60, {0, 120, 40, 255});
}

TEST_F(TypingFramesTest, LongRunsAreCutIntoLinesAsTheyGrow) {
    const std::string long_words =
        "Start " + std::string(90, 'm') + " then **" + std::string(70, 'w') + "** after a span, " +
        "spaced     out      words   " + std::string(40, 'i') + "     " + words(30);
    for (std::int64_t per_frame : {1, 5, 29}) {
        type_and_compare("long words", long_words, 260, per_frame);
    }
    const std::string prose = words(160);
    for (std::int64_t per_frame : {3, 29}) {
        type_and_compare("prose", prose, 300, per_frame);
        type_and_compare("prose with spans", words(120, "**bold** *it* __u__"), 300, per_frame);
    }
    // An opening marker that waits until the very end for its closing one.
    type_and_compare("late span", "*" + words(60) + "*", 300, 7);
    type_and_compare("late colour", "[color=red]" + words(60) + "[/color] done", 300, 7);
}

TEST_F(TypingFramesTest, ScriptsWithoutBlanksAreCutAtBreakOpportunitiesAsTheyGrow) {
    std::string page;
    for (int i = 0; i < 4; ++i) {
        page +=
            "我们今天去公园散步。然后，我们去吃饭了「好吃」！ฉันชอบกินข้าวผัดมากและแมวกินปลาทุกวัน"
            "https://example.com/stories/chapter-one/page-two?x=1 **東京都の天気**\n";
    }
    for (std::int64_t per_frame : {1, 9}) {
        type_and_compare("without blanks", page, 260, per_frame);
    }
}

TEST_F(TypingFramesTest, InvisibleCharactersAndLineBreaks) {
    const std::string zwsp = "\xE2\x80\x8B";
    std::string many;
    for (int i = 0; i < 80; ++i) {
        many += zwsp;
    }
    const std::string page = "\xEF\xBB\xBFHello" + zwsp + zwsp + " there " + many + " end\n" +
                             zwsp + "\n\n" + zwsp + zwsp + "\n**" + zwsp + "** é ü — x\n";
    for (std::int64_t per_frame : {1, 6}) {
        type_and_compare("invisible", page, 260, per_frame);
    }
}

// Rows of `s` that hold any non-white pixel, and the rightmost such column.
struct Ink {
    std::vector<bool> rows;
    int right = -1;
};
Ink ink_of(const SDL_Surface& s) {
    Ink ink{std::vector<bool>(static_cast<std::size_t>(s.h), false), -1};
    for (int y = 0; y < s.h; ++y) {
        for (int x = 0; x < s.w; ++x) {
            if (read_pixel(s, x, y) != Color{255, 255, 255, 255}) {
                ink.rows[static_cast<std::size_t>(y)] = true;
                ink.right = std::max(ink.right, x);
            }
        }
    }
    return ink;
}

TEST(TextWrapTest, WrapsToTheWidthLineByLineWithoutClippingInHeight) {
    Platform platform;
    FontChain fonts{kFont, ""};
    ManualClock clock;
    TextManager text(clock, fonts, kFont, 24, 200);
    const int line = text.line_height();
    std::string words;
    for (int i = 0; i < 30; ++i) {
        words += "word **bold** ";
    }
    text.start(words + "\n\nlast", 1);
    text.skip();
    SurfacePtr screen = make_surface(300, 60 * line);
    fill(*screen, {255, 255, 255, 255});
    text.draw(*screen, 10, 0);

    const Ink ink = ink_of(*screen);
    EXPECT_LE(ink.right, 10 + 200);
    // Count the lines that carry ink: far more than a text box holds, and the
    // two line breaks before "last" leave no empty line.
    int inked_lines = 0;
    int last_inked = -1;
    for (int l = 0; l < 60; ++l) {
        bool any = false;
        for (int y = l * line + 2; y < (l + 1) * line - 2; ++y) {
            any = any || ink.rows[static_cast<std::size_t>(y)];
        }
        if (any) {
            ++inked_lines;
            last_inked = l;
        }
    }
    EXPECT_GT(inked_lines, 10);
    EXPECT_EQ(last_inked, inked_lines - 1);
    // The height it takes is exactly its lines, as drawn.
    EXPECT_EQ(text.drawn_height(), inked_lines * line);
    text.start("", 1);
    EXPECT_EQ(text.drawn_height(), 0);
}

// A line with a fallback font taller than the base font grows by what that
// font needs and pushes the lines below it down; the lines around it keep
// their places and their spacing.
TEST(TextWrapTest, ALineInATallerFontPushesTheLinesBelowItDown) {
    Platform platform;
    FontChain fonts{kFont, ""};
    ManualClock clock;
    TextManager text(clock, fonts, kFont, 24, 600);
    // Rows with ink, on a white screen.
    auto drawn = [&](const std::string& page) {
        text.start(page);
        text.skip();
        SurfacePtr screen = make_surface(640, 300);
        fill(*screen, {255, 255, 255, 255});
        text.draw(*screen, 10, 5);
        return ink_of(*screen).rows;
    };
    auto first_ink = [](const std::vector<bool>& rows, std::size_t from) {
        return static_cast<int>(
            std::find(rows.begin() + static_cast<std::ptrdiff_t>(from), rows.end(), true) -
            rows.begin());
    };
    const std::vector<bool> latin = drawn("Hx\nHx\nHx");
    const std::vector<bool> myanmar = drawn("Hx\nမြန်မာ\nHx");
    const FontPtr base = open_font(kFont, 24);
    const TextSize tall = measure_text({*base, 24, &fonts}, "မြန်မာ");
    ASSERT_GT(tall.h, TTF_FontHeight(base.get()));
    // The first line stands where it did; the third moved down by what the
    // second line grew, and the ink between them is the Myanmar line's.
    const int line = text.line_height();
    EXPECT_EQ(first_ink(myanmar, 0), first_ink(latin, 0));
    const auto third = static_cast<std::size_t>(5 + 2 * line + 2);
    EXPECT_EQ(
        first_ink(myanmar, third + static_cast<std::size_t>(tall.h - TTF_FontHeight(base.get()))),
        first_ink(latin, third) + tall.h - TTF_FontHeight(base.get()));
}

}  // namespace
}  // namespace pelmarino
