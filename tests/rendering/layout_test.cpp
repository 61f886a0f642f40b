#include "rendering/layout.hpp"

#include "rendering/utf8.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

// Every character is 10 px wide in every font.
int fixed_width(std::string_view text) {
    return static_cast<int>(count_code_points(text)) * 10;
}

TEST(FitPrefixTest, LongestFittingPrefixCutBeforeTheLastBlank) {
    struct Case {
        const char* text;
        int width;
        std::size_t expected;
    };
    const std::vector<Case> cases = {
        {"", 100, 0},
        {"abc", 30, 3},
        {"abcdef", 35, 3},
        {"ab cdef", 50, 2},
        // "ab cd" fits exactly; the blank searched is strictly before its end,
        // so "cd" still moves to the next piece.
        {"ab cd ef", 50, 2},
        // A blank at the very start is no place to cut.
        {" abcd", 30, 3},
        // Not even one character fits: one all the same.
        {"abc", 5, 1},
        {" abc", 5, 1},
        // Counted in characters, never cutting a multi-byte one.
        {"ééé", 25, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fit_prefix(c.text, c.width, fixed_width), c.expected)
            << c.text << " in " << c.width;
    }
}

TEST(FitPrefixTest, RunsWithoutBlanksAreCutAtALineBreakOpportunity) {
    struct Case {
        const char* what;
        std::string text;
        int width;
        std::string first_line;
    };
    const std::vector<Case> cases = {
        {"between ideographs, never before a closing full stop", "我们今天去公园散步。", 95,
         "我们今天去公园散"},
        {"Japanese between its characters", "日本語の文章です", 55, "日本語の文"},
        {"Thai between words", "ฉันชอบกินข้าวผัดมาก", 115, "ฉันชอบกิน"},
        {"an address after a slash", "https://example.com/stories/chapter-one/page", 250,
         "https://example.com/"},
        {"an address after a hyphen", "https://example.com/stories/chapter-one/page", 380,
         "https://example.com/stories/chapter-"},
        {"ideographs after the last blank still break between them", "Tokyo 東京都の天気は晴れ",
         100, "Tokyo 東京都の"},
        {"no opportunity: cut where it fits", "abcdefghij", 55, "abcde"},
        // Latin text with blanks cuts at its last blank, hyphen or not.
        {"Latin: the blank, not the hyphen", "well-known words", 130, "well-known"},
        {"Latin: the blank before the hyphenated word", "x well-known", 80, "x"},
        {"Latin: accented words", "déjà-vu été", 100, "déjà-vu"},
    };
    for (const Case& c : cases) {
        const std::size_t count = fit_prefix(c.text, c.width, fixed_width);
        EXPECT_EQ(first_code_points(c.text, count), c.first_line) << c.what;
    }
}

TEST(FitPrefixTest, MeasuresAboutLogOfTheLengthPrefixes) {
    int calls = 0;
    const std::string text(1000, 'x');
    fit_prefix(text, 4000, [&](std::string_view t) {
        ++calls;
        return fixed_width(t);
    });
    EXPECT_LE(calls, 12);
}

// Placements as "line:x:text".
std::vector<std::string> lay_out(const std::vector<std::vector<std::string>>& lines, int width) {
    std::vector<std::string> out;
    for (const Placement& p : layout_text(
             lines, width, [](std::size_t, std::string_view t) { return fixed_width(t); })) {
        out.push_back(std::to_string(p.line) + ":" + std::to_string(p.x) + ":" + p.text);
    }
    return out;
}

TEST(LayoutTest, WrapsSegmentsAsWholesAndCutsOnlyOverwideOnes) {
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> lines;
        int width;
        std::vector<std::string> expected;
    };
    const std::vector<Case> cases = {
        {"segments that fit share a line", {{"ab", "cd"}}, 100, {"0:0:ab", "0:20:cd"}},
        {"a word wider than the line is cut on successive lines",
         {{"abcdefghij"}},
         40,
         {"0:0:abcd", "1:0:efgh", "2:0:ij"}},
        {"after an overwide segment the next one starts a new line",
         {{"abcdefghij", "xy"}},
         40,
         {"0:0:abcd", "1:0:efgh", "2:0:ij", "3:0:xy"}},
        {"cuts fall on blanks, which are dropped",
         {{"abcd efghij"}},
         50,
         {"0:0:abcd", "1:0:efghi", "2:0:j"}},
        {"a run that no longer fits beside a span moves whole",
         {{"hello", " world"}},
         80,
         {"0:0:hello", "1:0: world"}},
        {"an overwide run after a span: its rest opens the next line",
         {{"ab", "cdefghijk", "l"}},
         40,
         {"0:0:ab", "1:0:cdef", "2:0:ghij", "3:0:k", "3:10:l"}},
        {"a rest of blanks is dropped and the line before is drawn once",
         {{"ab", "cdef    ", "gh"}},
         40,
         {"0:0:ab", "1:0:cdef", "2:0:gh"}},
        {"empty text lines take no height", {{"a"}, {}, {}, {"b"}, {}}, 100, {"0:0:a", "1:0:b"}},
        {"nothing", {{}}, 100, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lay_out(c.lines, c.width), c.expected) << c.what;
    }
}

TEST(LayoutTest, SegmentsAreNumberedAcrossLinesAndMeasuredInTheirOwnFont) {
    // Segment 1 is twice as wide per character, as a bold font might be.
    const auto placements =
        layout_text({{"aa", "bb"}, {"cc"}}, 55, [](std::size_t segment, std::string_view t) {
            return fixed_width(t) * (segment == 1 ? 2 : 1);
        });
    ASSERT_EQ(placements.size(), 3u);
    EXPECT_EQ(placements[0], (Placement{0, "aa", 0, 0}));
    EXPECT_EQ(placements[1], (Placement{1, "bb", 0, 1}));
    EXPECT_EQ(placements[2], (Placement{2, "cc", 0, 2}));
}

// A text line of segments typed a step at a time (`by_characters`: a whole
// character a step, else a byte), laid out by going back to the state before
// the segment that grew (or on from its last cut) and compared with the whole
// line laid out afresh.
void expect_growing_lines_lay_out_as_afresh(const std::vector<std::vector<std::string>>& lines,
                                            bool by_characters) {
    const SegmentMeasure measure = [](std::size_t, std::string_view text) {
        return fixed_width(text);
    };
    for (const auto& full : lines) {
        std::string joined;
        for (const std::string& segment : full) {
            joined += segment;
        }
        const std::vector<std::size_t> characters = code_point_offsets(joined);
        TextLayout layout(120, measure);
        std::vector<TextLayout::State> before;  // the state before each segment
        // The last cut point, as the last step left it (a plain value and a
        // flag: GCC's -O3 flow analysis misreads an optional here).
        TextLayout::CutPoint cut;
        bool has_cut = false;
        bool resumed = false;
        std::size_t laid = 0;  // segments already laid out whole
        for (std::size_t step = 1; step <= (by_characters ? characters.size() - 1 : joined.size());
             ++step) {
            const std::size_t typed = by_characters ? characters[step] : step;
            // The segments of the first `typed` bytes.
            std::vector<std::string> segments;
            std::size_t left = typed;
            for (const std::string& segment : full) {
                if (left == 0) {
                    break;
                }
                segments.push_back(segment.substr(0, std::min(left, segment.size())));
                left -= segments.back().size();
            }
            const std::size_t growing = segments.size() - 1;
            if (growing < laid) {
                continue;
            }
            // Segments before the growing one were laid out whole last time.
            while (laid < growing) {
                if (laid < before.size()) {
                    layout.restore(before[laid]);
                    before.resize(laid);
                }
                before.push_back(layout.state());
                layout.add_segment(full[laid]);
                ++laid;
            }
            if (growing < before.size() && has_cut && cut.segment == growing) {
                layout.resume(cut, segments[growing]);
                resumed = true;
            } else {
                if (growing < before.size()) {
                    layout.restore(before[growing]);
                    before.resize(growing);
                }
                before.push_back(layout.state());
                layout.add_segment(segments[growing]);
            }
            has_cut = false;
            if (const TextLayout::CutPoint* last = layout.last_cut()) {
                cut = *last;
                has_cut = true;
            }
            const TextLayout::State end = layout.state();
            layout.end_text_line();
            EXPECT_EQ(layout.placements(), layout_text({segments}, 120, measure))
                << "typed: " << joined.substr(0, typed);
            layout.restore(end);
        }
        EXPECT_TRUE(resumed) << joined;
    }
}

TEST(TextLayoutTest, ALineGrowingAtItsEndLaysOutAsAfresh) {
    expect_growing_lines_lay_out_as_afresh(
        {
            {"short ", "a segment far wider than the line, cut into   several    pieces   ", "x"},
            {"abcdefghijklmnopqrstuvwxyz", "  ", "tail that wraps onto more lines than one"},
            {"word ", "word ", "averyveryverylongwordwithoutanyblank and more"},
        },
        false);
}

// Cuts at line-break opportunities look no further than the first character
// that does not fit, so typing on never changes a cut already made.
TEST(TextLayoutTest, LinesCutAtBreakOpportunitiesGrowAsAfresh) {
    expect_growing_lines_lay_out_as_afresh(
        {
            {"我们今天去公园散步。然后，我们去吃饭了「好吃」！", "日本語の文章です。"},
            {"ฉันชอบกินข้าวผัดมากและแมวกินปลาทุกวัน ", "สวัสดีครับ"},
            {"see https://example.com/stories/chapter-one/page-two?x=1&y=2 ", "Tokyo 東京都の天気"},
        },
        true);
}

}  // namespace
}  // namespace pelmarino
