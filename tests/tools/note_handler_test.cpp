// Timing of presses, releases and spawns, written as timelines: the notes, the
// presses and releases at named song times, then the log lines and flags. The
// spawner and the note handler are pure logic: this program links no SDL.
#include "tools/note_handler.hpp"
#include "tools/chart_handler.hpp"

#include "captured_log.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pelmarino {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::log_of;

constexpr Direction L = Direction::left;

ChartNoteRecord record(Direction direction, std::int64_t time, double sustain = 0.0) {
    ChartNoteRecord r;
    r.direction = direction;
    r.time = time;
    r.sustain = sustain;
    r.bpm = 120.0;
    r.song_speed = 1.0;
    return r;
}

class NoteHandlerTest : public ::testing::Test {
  protected:
    Note& only(Direction direction) {
        EXPECT_EQ(handler_.lane(direction).size(), 1u);
        return handler_.lane(direction).front();
    }

    NoteHandler handler_{JUDGEMENT};
};

// One tap note due at 1000, one press. Windows are symmetric and inclusive; a
// "miss" marks the note only when the press is more than 155 ms late.
TEST_F(NoteHandlerTest, SinglePressAgainstATapNote) {
    using enum Judgement;
    struct Case {
        std::int64_t press;
        Judgement judgement;
        std::string label;
        bool hit, missed;
    };
    const std::vector<Case> cases{
        {1000, sick, "sick", true, false},
        {955, sick, "sick", true, false},
        {1045, sick, "sick", true, false},
        {1046, good, "good", true, false},
        {900, bad, "bad", true, false},  // 100 early
        {1100, bad, "bad", true, false},
        {1135, abysmal_dogshit, "abysmal dogshit", true, false},
        {864, miss, "miss", false, false},   // 136 early: the note waits
        {1136, miss, "miss", false, false},  // 136-155 late: the note waits
        {1155, miss, "miss", false, false},
        {1156, miss, "miss", false, true},  // 156 late: given up
        {5000, miss, "miss", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        NoteHandler handler(JUDGEMENT);
        handler.add_note(Note(L, 1000, 120, 1.0));
        std::optional<Judgement> returned;
        EXPECT_THAT(log_of([&] { returned = handler.handle_key_press(L, c.press); }),
                    ElementsAre("You've Been Judged: " + c.label));
        const Note& note = handler.lane(L).front();
        EXPECT_EQ(returned, c.judgement);
        EXPECT_EQ(note.hit, c.hit);
        EXPECT_EQ(note.missed, c.missed);
        EXPECT_EQ(note.judgement, c.hit ? std::optional<Judgement>(c.judgement) : std::nullopt);
    }
}

// note 1000 | press 1140 ("miss", waits) | press 1150 (judged again, waits) |
// press 1160 ("miss", marked) | update 1161: gone.
TEST_F(NoteHandlerTest, AJustLatePressLeavesTheNoteForTheNextPress) {
    handler_.add_note(Note(L, 1000, 120, 1.0));
    const auto lines = log_of([&] {
        EXPECT_EQ(handler_.handle_key_press(L, 1140), Judgement::miss);
        EXPECT_EQ(handler_.handle_key_press(L, 1150), Judgement::miss);
        EXPECT_FALSE(only(L).missed);
        EXPECT_EQ(handler_.handle_key_press(L, 1160), Judgement::miss);
    });
    EXPECT_THAT(lines, ElementsAre("You've Been Judged: miss", "You've Been Judged: miss",
                                   "You've Been Judged: miss"));
    EXPECT_TRUE(only(L).missed);
    handler_.update(1161);
    EXPECT_THAT(handler_.lane(L), IsEmpty());
}

// notes 1000, 1200 | press 1200: judges the forgotten 1000 note ("miss",
// marked), not the 1200 one | update | press 1210: "sick" on the 1200 note.
TEST_F(NoteHandlerTest, AForgottenNoteTakesTheNextPress) {
    handler_.add_note(Note(L, 1000, 120, 1.0));
    handler_.add_note(Note(L, 1200, 120, 1.0));
    const auto lines = log_of([&] {
        EXPECT_EQ(handler_.handle_key_press(L, 1200), Judgement::miss);
        handler_.update(1205);
        EXPECT_EQ(handler_.handle_key_press(L, 1210), Judgement::sick);
    });
    EXPECT_THAT(lines, ElementsAre("You've Been Judged: miss", "You've Been Judged: sick"));
    ASSERT_EQ(handler_.lane(L).size(), 1u);
    EXPECT_EQ(handler_.lane(L).front().time_ms, 1200);
    EXPECT_TRUE(handler_.lane(L).front().hit);
}

TEST_F(NoteHandlerTest, PressesThatFindNoWaitingNoteDoNothing) {
    handler_.add_note(Note(L, 1000, 120, 1.0));
    log_of([&] { handler_.handle_key_press(L, 1000); });
    const auto lines = log_of([&] {
        EXPECT_EQ(handler_.handle_key_press(L, 1010), std::nullopt);  // only a hit note
        EXPECT_EQ(handler_.handle_key_press(Direction::down, 1000), std::nullopt);  // empty lane
    });
    EXPECT_THAT(lines, IsEmpty());
}

// hold 1000..1500 | press 1000 (sick, holding) | release at R | next update at U.
// Released with the next update before the tail: dropped, one line. At or
// after the tail: completed, silent. Either way it leaves 200 ms past the tail.
TEST_F(NoteHandlerTest, HoldReleasedBeforeOrAtItsTail) {
    struct Case {
        std::int64_t release, next_update;
        bool dropped;
    };
    for (const Case& c : {Case{1300, 1316, true}, Case{1490, 1499, true}, Case{1490, 1500, false},
                          Case{1600, 1616, false}}) {
        SCOPED_TRACE(c.next_update);
        NoteHandler handler(JUDGEMENT);
        handler.add_note(Note(L, 1000, 120, 1.0, 500));
        log_of([&] { EXPECT_EQ(handler.handle_key_press(L, 1000), Judgement::sick); });
        Note& hold = handler.lane(L).front();
        EXPECT_TRUE(hold.held);
        const auto lines = log_of([&] {
            handler.update(c.release - 16);
            handler.handle_key_release(L);
            handler.update(c.next_update);
            handler.update(c.next_update + 16);  // nothing is reported twice
        });
        if (c.dropped) {
            EXPECT_THAT(lines, ElementsAre("Hold note missed early on left at " +
                                           std::to_string(c.next_update)));
        } else {
            EXPECT_THAT(lines, IsEmpty());
        }
        ASSERT_EQ(handler.lane(L).size(), 1u);
        const Note& after = handler.lane(L).front();
        EXPECT_TRUE(after.hit);
        EXPECT_FALSE(after.held);
        EXPECT_EQ(after.missed, c.dropped);
        EXPECT_EQ(after.hold_judgement,
                  c.dropped ? std::optional<Judgement>(Judgement::miss) : std::nullopt);
        handler.update(1700);
        EXPECT_EQ(handler.lane(L).size(), 1u);
        handler.update(1701);
        EXPECT_THAT(handler.lane(L), IsEmpty());
    }
}

// hold 1000..1500 pressed and never released: still holding at 1700, gone at
// 1701; the key-up after that finds nothing. An unpressed hold leaves alike.
TEST_F(NoteHandlerTest, HoldsLeaveTheLane200MsPastTheirTail) {
    handler_.add_note(Note(L, 1000, 120, 1.0, 500));
    handler_.add_note(Note(Direction::down, 1000, 120, 1.0, 500));
    log_of([&] { handler_.handle_key_press(L, 1000); });
    const auto lines = log_of([&] {
        handler_.update(1700);
        EXPECT_TRUE(only(L).held);
        EXPECT_FALSE(only(Direction::down).hit);
        handler_.update(1701);
        handler_.handle_key_release(L);
    });
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_THAT(handler_.lane(L), IsEmpty());
    EXPECT_THAT(handler_.lane(Direction::down), IsEmpty());
}

TEST_F(NoteHandlerTest, AnUnpressedTapNoteIsNeverMissedByTimeAlone) {
    handler_.add_note(Note(L, 1000, 120, 1.0));
    handler_.update(100000);
    ASSERT_EQ(handler_.lane(L).size(), 1u);
    EXPECT_FALSE(handler_.lane(L).front().missed);
}

// Records in chart order: X 1000 (tap), Y 1000 (hold), Z 500. Spawned and
// ordered: Z, X, Y. Press 500 takes Z; press 1000 takes X only; Y waits.
TEST_F(NoteHandlerTest, EqualTimesKeepChartOrder) {
    ChartHandler chart({record(L, 1000), record(L, 1000, 300), record(L, 500)});
    chart.update(0, handler_, 2500);
    handler_.update(0);
    ASSERT_EQ(handler_.lane(L).size(), 3u);
    log_of([&] {
        EXPECT_EQ(handler_.handle_key_press(L, 500), Judgement::sick);
        EXPECT_EQ(handler_.handle_key_press(L, 1000), Judgement::sick);
    });
    const auto& lane = handler_.lane(L);
    EXPECT_EQ(lane[0].time_ms, 500);
    EXPECT_TRUE(lane[1].hit);
    EXPECT_FALSE(lane[1].is_hold());
    EXPECT_FALSE(lane[2].hit);
    EXPECT_TRUE(lane[2].is_hold());
}

TEST_F(NoteHandlerTest, UpdateOrdersNotesAddedOutOfOrder) {
    handler_.add_note(Note(L, 900, 120, 1.0));
    handler_.add_note(Note(L, 300, 120, 1.0));
    handler_.add_note(Note(L, 600, 120, 1.0));
    handler_.update(0);
    std::vector<std::int64_t> times;
    for (const Note& n : handler_.lane(L)) {
        times.push_back(n.time_ms);
    }
    EXPECT_EQ(times, (std::vector<std::int64_t>{300, 600, 900}));
}

// Records at 0, 2500, 2501 (and 100 without sustain, 200 with sustain 0 or
// less: taps). A record exactly `prebuffer` ahead is spawned; each only once.
TEST_F(NoteHandlerTest, SpawningExactlyPrebufferAhead) {
    ChartHandler chart({record(L, 2501), record(L, 2500), record(L, 0), record(L, 200, -5)});
    chart.update(0, handler_, 2500);
    EXPECT_EQ(chart.index(), 3u);
    EXPECT_EQ(handler_.lane(L).size(), 3u);
    chart.update(0, handler_, 2500);
    EXPECT_EQ(handler_.lane(L).size(), 3u);
    chart.update(1, handler_, 2500);
    EXPECT_EQ(chart.index(), 4u);
    EXPECT_EQ(handler_.lane(L).back().time_ms, 2501);
    for (const Note& n : handler_.lane(L)) {
        EXPECT_FALSE(n.is_hold());
    }

    // The default look-ahead is one second.
    NoteHandler other;
    ChartHandler near({record(Direction::right, 1000), record(Direction::right, 1001)});
    near.update(0, other);
    EXPECT_EQ(other.lane(Direction::right).size(), 1u);
}

TEST_F(NoteHandlerTest, ReleaseClearsOnlyHeldHitHoldsOfItsDirection) {
    handler_.add_note(Note(L, 1000, 120, 1.0, 500));
    handler_.add_note(Note(Direction::up, 1000, 120, 1.0, 500));
    log_of([&] {
        handler_.handle_key_press(L, 1000);
        handler_.handle_key_press(Direction::up, 1000);
    });
    handler_.handle_key_release(L);
    EXPECT_FALSE(only(L).held);
    EXPECT_TRUE(only(Direction::up).held);
}

}  // namespace
}  // namespace pelmarino
