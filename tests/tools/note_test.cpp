#include "tools/note.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "core/error.hpp"

namespace pelmarino {
namespace {

TEST(NoteTest, RowsFollowTheNotesOwnTempoAndSpeed) {
    // 120 bpm is 500 ms per beat: at base 250 and speed 1.0 a note moves 0.5 px per ms.
    struct Case {
        double speed;
        std::int64_t song_time;
        double base;
        double row;
    };
    const Case cases[] = {
        {1.0, 0, 250.0, 600.0},     // due in 1000 ms
        {1.0, 1010, 250.0, 95.0},   // 10 ms late: above the hit line
        {2.0, 0, 250.0, 1100.0},    // twice the speed, twice the distance
        {1.0, 1000, 250.0, 100.0},  // on time: exactly on the hit line
        {1.0, 0, 100.0, 300.0},
        {-1.0, 0, 250.0, -400.0},  // a negative speed reverses the motion
    };
    const Note note(Direction::left, 1000, 120.0, 1.0);
    for (const auto& c : cases) {
        const Note moving(Direction::left, 1000, 120.0, c.speed);
        EXPECT_DOUBLE_EQ(moving.get_screen_y(c.song_time, 100.0, c.base), c.row)
            << "speed " << c.speed << " at " << c.song_time;
    }
    EXPECT_DOUBLE_EQ(note.get_screen_y(0, 100.0), 300.0) << "the row operations default to 100";
}

TEST(NoteTest, HoldTailLiesBelowTheHeadBySustainTimesRate) {
    const Note hold(Direction::down, 1000, 120.0, 1.0, 500.0);
    EXPECT_TRUE(hold.is_hold());
    EXPECT_DOUBLE_EQ(hold.get_tail_time(), 1500.0);
    EXPECT_DOUBLE_EQ(hold.get_tail_screen_y(1200, 100.0, 250.0), 250.0);
    EXPECT_DOUBLE_EQ(hold.get_tail_screen_y(0, 100.0), 400.0);

    for (double sustain : {0.0, -20.0}) {
        const Note tap(Direction::down, 1000, 120.0, 1.0, sustain);
        EXPECT_FALSE(tap.is_hold()) << sustain;
    }
    const Note tap(Direction::down, 1000, 120.0, 1.0);
    EXPECT_DOUBLE_EQ(tap.get_tail_time(), 1000.0);
    EXPECT_DOUBLE_EQ(tap.get_tail_screen_y(300, 100.0), tap.get_screen_y(300, 100.0));
    EXPECT_DOUBLE_EQ(Note(Direction::up, 10, 120.0, 1.0, 2.5).get_tail_time(), 12.5);
}

TEST(NoteTest, DrawCentresTheHeadOnTheRowTruncatedTowardZero) {
    struct Case {
        double hit_y;
        double centre_x;
        NotePosition expected;
    };
    // The song time is the note's time, so the head row is the hit line itself.
    const Case cases[] = {
        {99.7, 750.0, {750, 99}},
        {-0.5, 850.9, {850, 0}},
        {-7.9, -3.5, {-3, -7}},
    };
    for (const auto& c : cases) {
        const Note note(Direction::right, 400, 120.0, 1.0);
        std::vector<NotePosition> drawn;
        note.draw(400, c.hit_y, c.centre_x, [&](int x, int y) { drawn.push_back({x, y}); });
        ASSERT_EQ(drawn.size(), 1u) << c.hit_y;
        EXPECT_EQ(drawn[0].x, c.expected.x);
        EXPECT_EQ(drawn[0].y, c.expected.y);
    }
}

TEST(NoteTest, DrawUsesBase250AndSkipsJudgedNotes) {
    const Note note(Direction::right, 1000, 120.0, 1.0);
    std::vector<int> rows;
    const auto record = [&](int, int y) { rows.push_back(y); };
    note.draw(0, 100.0, 0.0, record);
    note.draw(0, 100.0, 0.0, record, 100.0);
    EXPECT_EQ(rows, (std::vector<int>{600, 300}));

    Note hit = note;
    hit.hit = true;
    Note missed = note;
    missed.missed = true;
    rows.clear();
    hit.draw(0, 100.0, 0.0, record);
    missed.draw(0, 100.0, 0.0, record);
    EXPECT_TRUE(rows.empty());
    EXPECT_FALSE(hit.head_position(0, 100.0, 0.0).has_value());
}

TEST(NoteTest, RowsFarOffScreenStayWithinPixelRange) {
    const Note far(Direction::up, std::numeric_limits<std::int64_t>::max(), 120.0, 1.0);
    const auto position = far.head_position(std::numeric_limits<std::int64_t>::min(), 100.0, 0.0);
    ASSERT_TRUE(position.has_value());
    EXPECT_EQ(position->y, 1 << 30);
    EXPECT_GT(far.get_screen_y(0, 100.0), 1e15);
}

TEST(NoteTest, NewNoteHasNoFlagsAndCarriesItsRecord) {
    const ChartNoteRecord record{Direction::up, 1500, 250.5, 150.0, 2.0};
    const Note note = make_note(record);
    EXPECT_EQ(note.direction, Direction::up);
    EXPECT_EQ(note.time_ms, 1500);
    EXPECT_DOUBLE_EQ(note.sustain_ms, 250.5);
    EXPECT_DOUBLE_EQ(note.bpm, 150.0);
    EXPECT_DOUBLE_EQ(note.song_speed, 2.0);
    EXPECT_FALSE(note.hit || note.missed || note.held || note.released_early);
    EXPECT_FALSE(note.judgement.has_value());
    EXPECT_FALSE(note.hold_judgement.has_value());
}

TEST(NoteTest, SectionAwareRowsUseTheCurrentAndTheNextSection) {
    // S1 [0, 200) at 0.2 px/ms, S2 [200, 300) at 0.4 px/ms, S3 [300, 500) at 0.2 px/ms.
    const std::vector<SectionRecord> sections{
        {0, 200, ChartNumber(120), ChartNumber(1.0)},
        {200, 300, ChartNumber(240), ChartNumber(1.0)},
        {300, 500, ChartNumber(60), ChartNumber(2.0)},
    };
    struct Case {
        std::int64_t song_time;
        std::int64_t note_time;
        double row;
    };
    const Case cases[] = {
        {100, 200, 120.0},  // S1's end is inclusive for the note: one rate
        {100, 300, 160.0},  // 100 ms of S1 + 100 ms of S2
        {100, 400, 200.0},  // S2's rate carries on through S3's time
        {250, 400, 140.0},  // 50 ms of S2 + 100 ms of S3
        {200, 250, 120.0},  // at 200 exactly S2 is current
        {550, 600, 110.0},  // no section holds the time: S1's rate alone
        {500, 600, 120.0},  // the last end is exclusive: S1's rate again
        {0, -100, 80.0},    // a note already past
    };
    for (const auto& c : cases) {
        EXPECT_DOUBLE_EQ(get_screen_y_fnf(c.note_time, c.song_time, 100.0, sections), c.row)
            << "song time " << c.song_time << ", note " << c.note_time;
    }
    EXPECT_DOUBLE_EQ(get_screen_y_fnf(400, 100, 100.0, sections, 250.0), 100.0 + 250.0);
    EXPECT_THROW(get_screen_y_fnf(0, 0, 100.0, {}), Error);
}

}  // namespace
}  // namespace pelmarino
