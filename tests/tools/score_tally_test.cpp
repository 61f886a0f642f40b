// Plays written as timelines: a chart, presses and releases at song times
// (fractions allowed), frames every 10 ms; then the counts, score, combo,
// accuracy and grade the documented formulas give. The chart handler, note
// handler and tally are the real ones; this program links no SDL.
#include "tools/score_tally.hpp"

#include "captured_log.hpp"
#include "tools/chart_handler.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmarino {
namespace {

using enum Judgement;
using testing_support::log_of;

constexpr Direction L = Direction::left;
constexpr Direction D = Direction::down;
constexpr Direction U = Direction::up;

ChartNoteRecord note(Direction direction, std::int64_t time, double sustain = 0.0) {
    ChartNoteRecord r;
    r.direction = direction;
    r.time = time;
    r.sustain = sustain;
    return r;
}

struct Input {
    double at;
    Direction direction;
    bool down;
};
Input press(double at, Direction direction) {
    return {at, direction, true};
}
Input release(double at, Direction direction) {
    return {at, direction, false};
}

// Runs the play until `end_ms`: the inputs at their own times, a frame every
// 10 ms (spawn, update, then the tally told the time).
void play(ScoreTally& tally, const std::vector<ChartNoteRecord>& chart,
          const std::vector<Input>& inputs, std::int64_t end_ms) {
    ChartHandler spawner(chart);
    NoteHandler handler;
    handler.set_observer(&tally);
    std::size_t next = 0;
    log_of([&] {
        for (std::int64_t t = 0; t <= end_ms; t += 10) {
            for (; next < inputs.size() && inputs[next].at <= static_cast<double>(t); ++next) {
                const Input& input = inputs[next];
                if (input.down) {
                    handler.handle_key_press(input.direction, input.at);
                } else {
                    handler.handle_key_release(input.direction, input.at);
                }
            }
            spawner.update(t, handler, 2500);
            handler.update(t);
            tally.pass(static_cast<double>(t));
        }
    });
}

struct Play {
    std::string name;
    std::vector<ChartNoteRecord> chart;
    std::vector<Input> inputs;
    JudgementCounts counts;  // sick, good, bad, abysmal dogshit, miss
    int score;
    int max_combo;
    double accuracy;
    std::string grade;
    bool full_combo;
    int holds_held;
    std::size_t presses;
};

TEST(ScoreTallyTest, ScriptedPlaysGiveTheDocumentedFigures) {
    const std::vector<Play> plays{
        {"every note on time",
         {note(L, 1000), note(D, 1500), note(U, 2000)},
         {press(1000, L), press(1500.4, D), press(1999.6, U)},
         {3, 0, 0, 0, 0},
         3 * 350,
         3,
         1.0,
         "S",
         true,
         0,
         3},
        // good (+50), bad (-100), none (went by), abysmal dogshit (+130, in
        // another lane: in its own, the press would judge the waiting note).
        {"one of each",
         {note(L, 1000), note(L, 1500), note(L, 2000), note(D, 2500)},
         {press(1050, L), press(1400, L), press(2630, D)},
         {0, 1, 1, 1, 1},
         200 + 100 + 50 - 10,
         2,
         (0.67 + 0.34 + 0 + 0) / 4,
         "F",
         false,
         0,
         3},
        // Held to its end (head and tail sick); dropped (head good, tail miss);
        // never pressed (two misses); a press 200 ms early (breaks the combo,
        // counts no note) before a sick one.
        {"holds and a stray press",
         {note(L, 1000, 500), note(L, 2000, 500), note(D, 3000, 300), note(U, 4000)},
         {press(1000, L), release(1600, L), press(2060, L), release(2200, L), press(3800, U),
          press(4000, U)},
         {3, 1, 0, 0, 3},
         3 * 350 + 200 - 3 * 10,
         3,
         (3 * 1.0 + 0.67) / 7,
         "D",
         false,
         1,
         4},
        // 140 ms late: "miss", the note waits; 160 ms late: given up. One miss.
        {"a late note given up",
         {note(L, 1000), note(D, 2000)},
         {press(1140, L), press(1160, L), press(2010, D)},
         {1, 0, 0, 0, 1},
         350 - 10,
         1,
         0.5,
         "D",
         false,
         0,
         3},
        // Let go 0.5 ms before the tail: dropped, though the frame after is past it.
        {"a hold let go just before its tail",
         {note(L, 1000, 305)},
         {press(1000, L), release(1304.5, L)},
         {1, 0, 0, 0, 1},
         350 - 10,
         1,
         0.5,
         "D",
         false,
         0,
         1},
    };
    for (const Play& p : plays) {
        SCOPED_TRACE(p.name);
        ScoreTally tally(p.chart);
        play(tally, p.chart, p.inputs, 5000);
        EXPECT_TRUE(tally.settled());
        EXPECT_EQ(tally.counts(), p.counts);
        EXPECT_EQ(tally.score(), p.score);
        EXPECT_EQ(tally.max_combo(), p.max_combo);
        EXPECT_NEAR(tally.accuracy(), p.accuracy, 1e-12);
        EXPECT_EQ(tally.grade(), p.grade);
        EXPECT_EQ(tally.full_combo(), p.full_combo);
        EXPECT_EQ(tally.holds_held(), p.holds_held);
        EXPECT_EQ(tally.presses().size(), p.presses);
    }
}

TEST(ScoreTallyTest, PressesKeepTheirFractionAndLane) {
    const std::vector<ChartNoteRecord> chart{note(L, 1000), note(U, 1200)};
    ScoreTally tally(chart);
    play(tally, chart, {press(1003.25, L), press(1180.5, U)}, 2000);
    ASSERT_EQ(tally.presses().size(), 2u);
    EXPECT_EQ(tally.presses()[0].lane, L);
    EXPECT_EQ(tally.presses()[0].note_ms, 1000);
    EXPECT_DOUBLE_EQ(tally.presses()[0].press_ms, 1003.25);
    EXPECT_EQ(tally.presses()[1].lane, U);
    EXPECT_DOUBLE_EQ(tally.presses()[1].error_ms(), -19.5);
    EXPECT_EQ(tally.hit_errors(), (std::vector<double>{3.25, -19.5}));
}

TEST(ScoreTallyTest, NotesWaitUntilNoPressCanReachThem) {
    const std::vector<ChartNoteRecord> chart{note(L, 1000), note(L, 1000, 100)};
    ScoreTally tally(chart);
    tally.pass(1155);  // a press now would still be judged against the first
    EXPECT_EQ(tally.misses(), 0);
    EXPECT_FALSE(tally.settled());
    tally.pass(1155.5);
    EXPECT_EQ(tally.misses(), 3);  // the tap, and the hold's head and tail
    EXPECT_TRUE(tally.settled());
}

TEST(ScoreTallyTest, GradesAtTheirThresholds) {
    const std::vector<std::pair<double, std::string>> cases{
        {1.0, "S"},  {0.95, "S"}, {0.9499, "A"}, {0.85, "A"}, {0.75, "B"},
        {0.65, "C"}, {0.5, "D"},  {0.4999, "F"}, {0.0, "F"}};
    for (const auto& [accuracy, grade] : cases) {
        EXPECT_EQ(grade_for(accuracy), grade) << accuracy;
    }
}

TEST(ScoreTallyTest, ErrorFiguresHistogramAndOffsetSuggestion) {
    const ErrorSummary summary = summarize_errors({4, -2, 10, 0});
    EXPECT_EQ(summary.count, 4u);
    EXPECT_DOUBLE_EQ(summary.mean_ms, 3.0);
    EXPECT_DOUBLE_EQ(summary.median_ms, 2.0);
    EXPECT_DOUBLE_EQ(summary.spread_ms, std::sqrt((1.0 + 25 + 49 + 9) / 4));

    // 54 bins of 5 ms from -135 to +135; the edges fall in the outer bins.
    const std::vector<int> bins = error_histogram({-135, -130.1, -0.1, 0, 4.9, 135});
    ASSERT_EQ(bins.size(), 54u);
    EXPECT_EQ(bins[0], 2);
    EXPECT_EQ(bins[26], 1);
    EXPECT_EQ(bins[27], 2);
    EXPECT_EQ(bins[53], 1);

    struct Case {
        std::vector<double> errors;
        std::optional<int> change;
    };
    const std::vector<Case> cases{
        {std::vector<double>(9, 23.0), std::nullopt},  // too few presses
        {std::vector<double>(10, 23.0), 23},
        {{-30, -20, -12.4, -12.2, -12, -11, 0, 3, 40, 50}, -12},  // median -11.5 rounds away
        {std::vector<double>(12, 4.9), std::nullopt},             // too small to matter
        {std::vector<double>(12, -5.0), -5},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(suggested_offset_change(c.errors), c.change) << c.errors.size();
    }
}

}  // namespace
}  // namespace pelmarino
