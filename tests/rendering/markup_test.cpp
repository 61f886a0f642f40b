/*
 * Checks markup splitting, colour parsing and UTF-8 cutting against tables of expected values.
 * Markup lines pass through split_markup and then parse_biu, and describe flattens the outcome
 * into short strings that a table can hold. Colour texts go straight to parse_color. The UTF-8
 * tests cover code point offsets, grapheme cluster starts and the ends used while typing, and they
 * require grapheme_starts to cut encoded and decoded text at the same characters. The tests share
 * no state, so their order does not matter.
 */
#include "rendering/markup.hpp"
#include "rendering/color.hpp"
#include "rendering/utf8.hpp"

#include "core/utf8_decode.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

// A segment as "STYLE:text", with "C[colour text]" before the style of a colour
// span; plain text has the style "-".
std::vector<std::string> describe(std::string_view line) {
    std::vector<std::string> out;
    for (const MarkupSegment& segment : split_markup(line)) {
        std::string prefix;
        StyledText styled;
        if (segment.is_color) {
            prefix = "C[" + segment.color_text + "]";
            // The text of a colour segment still holds its tags, since the segment texts joined
            // give back the whole line, so the style is read from the content between the tags.
            styled = parse_biu(segment.content);
        } else {
            styled = parse_biu(segment.text);
        }
        std::string style;
        // The letters come in the fixed order B, I, U, so bold italic text is written "BI" in the
        // tables and not "IB".
        style += styled.bold ? "B" : "";
        style += styled.italic ? "I" : "";
        style += styled.underline ? "U" : "";
        out.push_back(prefix + (style.empty() ? "-" : style) + ":" + styled.text);
    }
    return out;
}

struct MarkupCase {
    const char* line;
    std::vector<std::string> segments;
};

// A span ends at the first closing marker that fits: "__a__b__" underlines the a and leaves "b__"
// plain. In "***" the outer two stars are the markers of an italic star. An opening marker without
// a partner stays in the plain text.
TEST(MarkupTest, SegmentsTextLinesIntoShortestNonNestedSpans) {
    const std::vector<MarkupCase> cases = {
        {"Hello **world**!", {"-:Hello ", "B:world", "-:!"}},
        {"***both*** and *it* and __under__", {"BI:both", "-: and ", "I:it", "-: and ", "U:under"}},
        // Half-typed: the markers show as they are.
        {"so **wo", {"-:so **wo"}},
        // A half-typed closing marker gives italic for one step.
        {"**word*", {"I:*word"}},
        {"a **never closed", {"-:a **never closed"}},
        {"snake_case and __init", {"-:snake_case and __init"}},
        {"__a__b__", {"U:a", "-:b__"}},
        {"a * b * c", {"-:a ", "I: b ", "-: c"}},
        // Spans do not nest: the inner bold word splits the italic text in three.
        {"*one **two** three*", {"I:one ", "I:two", "I: three"}},
        {"**", {"-:**"}},
        {"***", {"I:*"}},
        {"*é*ü", {"I:é", "-:ü"}},
        // Colour spans carry one style when it wraps their whole content.
        {"[color=red]**hot**[/color] day", {"C[red]B:hot", "-: day"}},
        {"[color=red]*a* b[/color]", {"C[red]-:*a* b"}},
        {"[color= Dark Blue ]x[/color]", {"C[ Dark Blue ]-:x"}},
        {"[color=red]a[/color][color=#00ff00]b[/color]", {"C[red]-:a", "C[#00ff00]-:b"}},
        {"[color=nosuchcolour]x[/color]", {"C[nosuchcolour]-:x"}},
        // Markup inside a style span, a colour tag included, is ordinary text.
        {"**[color=red]x[/color]**", {"B:[color=red]x[/color]"}},
        // Empty tags and unclosed tags are ordinary text.
        {"[color=red][/color]", {"-:[color=red][/color]"}},
        {"[color=]x[/color]", {"-:[color=]x[/color]"}},
        {"say [color=red]hi", {"-:say [color=red]hi"}},
        {"", {}},
    };
    for (const MarkupCase& c : cases) {
        EXPECT_EQ(describe(c.line), c.segments) << "line: " << c.line;
    }
}

TEST(MarkupTest, PlainRunsAndSpansRebuildTheLine) {
    // Segmentation never loses or reorders text, malformed UTF-8 included.
    for (std::string_view line :
         {"a *b* c **d", "\xff*\xfe*\xc3", "[color=red]x[/color]__y__", "*** ** * __ _"}) {
        std::string joined;
        for (const MarkupSegment& segment : split_markup(line)) {
            // An empty segment would leave the joined text unchanged, so the comparison below
            // could not notice it.
            EXPECT_FALSE(segment.text.empty());
            joined += segment.text;
        }
        EXPECT_EQ(joined, line);
    }
}

TEST(ColorTest, ReadsNamesAndHexCodes) {
    struct Case {
        const char* text;
        Rgba color;
    };
    // Blanks around a name or between its words make no difference. A code has six or eight hex
    // digits after # or 0x: six give alpha 255, and with eight the last pair is the alpha, so 80
    // gives 128 and 40 gives 64.
    const std::vector<Case> accepted = {
        {"red", {255, 0, 0, 255}},
        {"  red\t", {255, 0, 0, 255}},
        {"Dark Slate Gray", {47, 79, 79, 255}},
        {"DarkSlateGray", {47, 79, 79, 255}},
        {"rebeccapurple", {102, 51, 153, 255}},
        // Web meanings where X11 differs; the X11 ones under their own names.
        {"green", {0, 128, 0, 255}},
        {"x11green", {0, 255, 0, 255}},
        {"gray", {128, 128, 128, 255}},
        {"gray50", {127, 127, 127, 255}},
        {"lightgoldenrod", {238, 221, 130, 255}},
        {"#FF8000", {255, 128, 0, 255}},
        {"#ff800080", {255, 128, 0, 128}},
        {"0x00ff00", {0, 255, 0, 255}},
        {"0x00FF0040", {0, 255, 0, 64}},
    };
    for (const Case& c : accepted) {
        EXPECT_EQ(parse_color(c.text), c.color) << c.text;
    }
    // Codes of 5, 7 and 10 digits are refused, as is a prefix with no digits. A blank text yields
    // no colour rather than a default one.
    for (const char* rejected : {"", "   ", "notacolour", "red!", "#12345", "#1234567", "#GG0000",
                                 "0x", "#", "rgb(1,2,3)", "0x12345678AB"}) {
        EXPECT_FALSE(parse_color(rejected).has_value()) << rejected;
    }
}

TEST(Utf8Test, CountsCodePointsAndNeverSplitsThem) {
    // The é takes two bytes, so this text has six bytes but five code points.
    EXPECT_EQ(count_code_points("héllo"), 5u);
    EXPECT_EQ(first_code_points("héllo", 2), "hé");
    EXPECT_EQ(first_code_points("ab", 5), "ab");
    EXPECT_EQ(count_code_points("😀a"), 2u);
    // Stray or truncated bytes count one each.
    EXPECT_EQ(count_code_points("\xff"
                                "a\xe2\x82"),
              4u);
    // The list ends with the byte length, so character i runs from entry i to entry i + 1: the é
    // runs from 1 to 3.
    EXPECT_EQ((code_point_offsets("aé")), (std::vector<std::size_t>{0, 1, 3}));
}

// The text cut at grapheme_starts.
std::vector<std::string> clusters_of(std::string_view text) {
    // The last entry is the end of the text, which closes the last cluster. Empty text gives the
    // single entry 0, so front and back agree and the loop below cuts nothing.
    const std::vector<std::size_t> starts = grapheme_starts(text);
    EXPECT_EQ(starts.front(), 0u) << text;
    EXPECT_EQ(starts.back(), text.size()) << text;
    std::vector<std::string> out;
    for (std::size_t i = 0; i + 1 < starts.size(); ++i) {
        out.emplace_back(text.substr(starts[i], starts[i + 1] - starts[i]));
    }
    return out;
}

TEST(Utf8Test, GraphemeClustersHoldWhatReadsAsOneCharacter) {
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> clusters;
    };
    const std::string family = "\U0001F468\u200D\U0001F469\u200D\U0001F467";
    const std::vector<Case> cases = {
        {"plain ASCII, a carriage return with its line feed",
         "ab \r\nc",
         {"a", "b", " ", "\r\n", "c"}},
        {"e and a combining acute", "e\u0301x", {"e\u0301", "x"}},
        {"two flags",
         "\U0001F1EB\U0001F1F7\U0001F1E9\U0001F1EA",
         {"\U0001F1EB\U0001F1F7", "\U0001F1E9\U0001F1EA"}},
        {"a family joined by zero-width joiners", "a" + family + "b", {"a", family, "b"}},
        {"a skin tone", "\U0001F44D\U0001F3FD!", {"\U0001F44D\U0001F3FD", "!"}},
        {"Hangul syllables in conjoining jamo, L V T then L V",
         "\u1112\u1161\u11AB\u1100\u1161",
         {"\u1112\u1161\u11AB", "\u1100\u1161"}},
        {"a Devanagari conjunct and a vowel sign",
         "\u0915\u094D\u0937\u093F\u0928",
         {"\u0915\u094D\u0937\u093F", "\u0928"}},
        {"a virama before a letter of another script stays with its consonant",
         "\u0915\u094Da",
         {"\u0915\u094D", "a"}},
        {"a surrogate in UTF-8 is three stray bytes", "\xED\xA0\x80", {"\xED", "\xA0", "\x80"}},
        {"a lone combining mark, and one after a stray byte",
         "\u0301a\xFF\u0301",
         {"\u0301", "a", "\xFF\u0301"}},
        {"Thai vowels below (sara u, sara uu) and a tone mark above them",
         "\u0E17\u0E38\u0E01\u0E2D\u0E22\u0E39\u0E48",
         {"\u0E17\u0E38", "\u0E01", "\u0E2D", "\u0E22\u0E39\u0E48"}},
        {"marks stacked below a Latin letter",
         "a\u0323\u0323\u0331b",
         {"a\u0323\u0323\u0331", "b"}},
        {"nothing", "", {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(clusters_of(c.text), c.clusters) << c.what;
        // Decoded text, as fonts are chosen for it, cuts at the same characters.
        const std::vector<std::size_t> bytes = code_point_offsets(c.text);
        // Turns the byte offsets of the clusters into character indices. For e, combining acute, x
        // the code points lie at 0, 1, 3 with the end at 4, and the clusters at 0, 3, 4, so the
        // indices are 0, 2, 3. The search finds an exact match because a cluster starts where a
        // code point starts.
        std::vector<std::size_t> expected;
        for (const std::size_t start : grapheme_starts(c.text)) {
            expected.push_back(static_cast<std::size_t>(
                std::lower_bound(bytes.begin(), bytes.end(), start) - bytes.begin()));
        }
        std::u32string decoded;
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
            // A stray byte adds one character too, which keeps the indices in step with the
            // offsets for malformed input.
            decoded.push_back(decode_code_point(c.text, bytes[i]).value);
        }
        EXPECT_EQ(grapheme_starts(std::u32string_view(decoded)), expected) << c.what;
    }
}

// Entry i is the number of bytes to show once i characters are typed. After two characters the end
// stays at 1, holding back the e; the accent completes the cluster and the end jumps to 4.
TEST(Utf8Test, TypedCharactersShowCutBackToTheLastWholeCluster) {
    // a, e, combining acute, b: the e shows only with its accent.
    EXPECT_EQ(whole_cluster_ends("ae\u0301b"), (std::vector<std::size_t>{0, 1, 1, 4, 5}));
    // Plain text shows every character as it is typed.
    EXPECT_EQ(whole_cluster_ends("Hi!"), (std::vector<std::size_t>{0, 1, 2, 3}));
    // The entry for zero characters typed exists even when the text is empty.
    EXPECT_EQ(whole_cluster_ends(""), (std::vector<std::size_t>{0}));
}

}  // namespace
}  // namespace pelmarino
