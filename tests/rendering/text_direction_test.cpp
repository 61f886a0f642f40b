// Right-to-left paragraphs in the typewriter: they stand at the text box's
// right edge, grow leftwards while typed, and what is shown never moves.
#include "rendering/text.hpp"
#include "same_pixels.hpp"

#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmarino {
namespace {

// Covers Latin and Hebrew.
const char* const kFont = "/usr/share/fonts/truetype/freefont/FreeSans.ttf";
// Width of the text box. The surfaces add kLeft on both sides, so ink that strays a little outside
// the box is still seen.
constexpr int kWidth = 500;
constexpr int kLeft = 20;

struct Ink {
    int first = -1, last = -1;  // columns, -1 when there is none
};

Ink ink_columns(const SDL_Surface& image) {
    Ink ink;
    for (int x = 0; x < image.w; ++x) {
        for (int y = 0; y < image.h; ++y) {
            // Alpha above 128 counts as ink, which leaves out the faint pixels at glyph edges. The
            // surface needs a transparent background for this to work.
            if (read_pixel(image, x, y).a > 128) {
                ink.first = ink.first < 0 ? x : ink.first;
                ink.last = x;
                break;
            }
        }
    }
    return ink;
}

class TextDirectionTest : public ::testing::Test {
  protected:
    // Declaration order matters: text is built from clock and fonts, so both must come before it.
    Platform platform;
    FontChain fonts{kFont, ""};
    ManualClock clock{1'000'000};
    TextManager text{clock, fonts, kFont, 24, kWidth};

    SurfacePtr drawn() {
        SurfacePtr image = make_surface(kWidth + 2 * kLeft, 120);
        text.draw(*image, kLeft, 0);
        // The same state is laid out from scratch on a second surface, so every frame drawn
        // through this helper also checks that draw gives the same pixels as a fresh layout.
        SurfacePtr afresh = make_surface(kWidth + 2 * kLeft, 120);
        text.draw_afresh(*afresh, kLeft, 0);
        EXPECT_TRUE(same_pixels(*image, *afresh)) << text.typed_text();
        return image;
    }
};

TEST_F(TextDirectionTest, AHebrewParagraphStandsAtTheRightEdgeAndGrowsLeftwards) {
    // The first strong letter is Hebrew: the Latin word and the number inside
    // do not change the paragraph's direction.
    text.start("שלום Wren, עמוד 12", 10);
    Ink previous;
    std::size_t shown = 0;
    while (text.typing()) {
        // At 10 ms a character, each pass types one more.
        clock.advance_ms(10);
        text.update();
        const Ink ink = ink_columns(*drawn());
        // A frame without ink has no edges to compare.
        if (ink.last < 0) {
            continue;
        }
        ++shown;
        // The right edge of the text stays at the box's right edge.
        EXPECT_NEAR(ink.last, kLeft + kWidth - 1, 3) << text.typed_text();
        if (previous.first >= 0) {
            EXPECT_LE(ink.first, previous.first + 1) << text.typed_text();
        }
        previous = ink;
    }
    // Makes sure that enough frames had ink for the checks in the loop to mean something; the text
    // has 18 characters.
    EXPECT_GT(shown, 10u);
    EXPECT_GT(previous.first, kLeft + kWidth / 3);  // a short line: far from the left edge
}

TEST_F(TextDirectionTest, MarkersBeforeTheFirstHebrewLetterDoNotMakeTheParagraphLatin) {
    // The colour tag holds Latin letters, which would turn the paragraph left to right if they
    // counted as its first strong letters. Speed 0 reveals everything at the next update.
    text.start("[color=red]**שלום**[/color] Wren", 0);
    text.update();
    const Ink ink = ink_columns(*drawn());
    EXPECT_NEAR(ink.last, kLeft + kWidth - 1, 3);
    EXPECT_GT(ink.first, kLeft + kWidth / 2);
}

TEST_F(TextDirectionTest, ALatinParagraphWithAHebrewWordStaysAtTheLeftEdge) {
    text.start("Page עמוד 12", 0);
    text.update();
    const Ink ink = ink_columns(*drawn());
    EXPECT_NEAR(ink.first, kLeft, 3);
    EXPECT_LT(ink.last, kLeft + kWidth / 2);
}

TEST_F(TextDirectionTest, ALongRightToLeftParagraphWrapsWithEveryLineAtTheRightEdge) {
    std::string paragraph;
    for (int i = 0; i < 12; ++i) {
        paragraph += "שלום עולם ";
    }
    text.start(paragraph, 0);
    text.update();
    const SurfacePtr image = drawn();
    const int line = text.line_height();
    for (int row = 0; row < 2; ++row) {
        // Each line is copied to a surface of its own, since measuring the whole image would let
        // one line at the right edge hide another that falls short of it.
        SurfacePtr band = make_surface(image->w, line);
        SDL_Rect from{0, row * line, image->w, line};
        SDL_BlitSurface(image.get(), &from, band.get(), nullptr);
        EXPECT_NEAR(ink_columns(*band).last, kLeft + kWidth - 1, 3) << "line " << row;
    }
}

std::string repeated(std::string_view piece, int times) {
    std::string out;
    for (int i = 0; i < times; ++i) {
        out += piece;
    }
    return out;
}

TEST_F(TextDirectionTest, OddTextTypesAndDrawsWithoutFaults) {
    const std::vector<std::pair<const char*, std::string>> cases = {
        {"scripts mixed in one word", "aЖ東ب\u0915\u094D\u0937ไ😀z"},
        {"unpaired surrogates encoded in UTF-8",
         "a\xED\xA0\x80"
         "b\xED\xBF\xBF"
         "c"},
        {"lone combining marks", "\u0301\u0308 \u093F\u0E48\u0E49 \u0651"},
        {"bidi controls left open and closed twice",
         "\u202Eabc\u2067שלום\u202C\u202C\u2069\u2069 \u200F12\u061C"},
        {"10,000 nested embeddings",
         repeated("\u202B\u202A", 5000) + "abc שלום 123" + repeated("\u202C", 10000)},
        {"10,000-long emoji ZWJ chain", repeated("👩\u200D", 10000) + "👩"},
    };
    for (const auto& [name, odd] : cases) {
        SCOPED_TRACE(name);
        // At 1 ms a character the three frames reach 7, 14 and 21 characters, so partly typed
        // input is drawn as well. The skip then reveals the rest, which is about 20,000 characters
        // for the nested embeddings.
        text.start(odd, 1);
        for (int frame = 0; frame < 3; ++frame) {
            clock.advance_ms(7);
            text.update();
            drawn();
        }
        text.skip();
        // The complete text goes on a taller surface, and here the drawing just has to finish; its
        // pixels are not compared.
        SurfacePtr image = make_surface(kWidth + 2 * kLeft, 720);
        text.draw(*image, kLeft, 0);
    }
}

}  // namespace
}  // namespace pelmarino
