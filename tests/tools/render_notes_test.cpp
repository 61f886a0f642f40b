// The note field, read back as pixels. Fixture frames are 10×10: a head
// centred on row r covers rows r-5..r+4; "purple" (left) head palette(1),
// hold piece palette(12), hold end palette(13).
#include "tools/note_field.hpp"

#include "stage_fixture.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace pelmarino {
namespace {

using testing_support::palette;

constexpr Direction L = Direction::left;
constexpr Color kBackground{0, 0, 0, 255};
const Color kHead = palette(1);
const Color kPiece = palette(12);
const Color kEnd = palette(13);
constexpr int kX = 50;  // the left lane's column

class RenderNotesTest : public testing_support::StageTest {
  protected:
    // Draws one note at `song_time` on a fresh 200×720 screen, hit line at 100.
    void draw(const Note& note, std::int64_t song_time) { draw_with(frames_, note, song_time); }

    void draw_with(const NoteAtlasFrames& frames, const Note& note, std::int64_t song_time) {
        fill(*screen_, kBackground);
        NoteHandler handler(JUDGEMENT);
        handler.add_note(note);
        render_notes(*screen_, handler, song_time, 100, frames, kLanes, {}, 250);
    }

    Color at(int y) const { return read_pixel(*screen_, kX, y); }

    static Note hold(std::int64_t time, double sustain, double speed, bool held) {
        Note n(L, time, 120, speed, sustain);
        n.hit = held;
        n.held = held;
        return n;
    }

    static constexpr LanePositions kLanes{50.0, 100.0, 150.0, 190.0};
    SurfacePtr screen_ = make_surface(200, 720);
};

// 120 bpm, speed 2.0, base 250: one pixel per ms.
TEST_F(RenderNotesTest, ATapNoteSitsCentredOnItsRow) {
    draw(Note(L, 1000, 120, 2.0), 500);  // row 600: rows 595-604, columns 45-54
    EXPECT_EQ(at(600), kHead);
    EXPECT_EQ(read_pixel(*screen_, 45, 595), kHead);
    EXPECT_EQ(read_pixel(*screen_, 54, 604), kHead);
    EXPECT_EQ(read_pixel(*screen_, 44, 600), kBackground);
    EXPECT_EQ(read_pixel(*screen_, 55, 600), kBackground);
    EXPECT_EQ(at(594), kBackground);
    EXPECT_EQ(at(605), kBackground);
}

TEST_F(RenderNotesTest, LatenessAndHorizon) {
    struct Case {
        Note note;
        std::int64_t song_time;
        int row;
        bool drawn;
    };
    const std::vector<Case> cases{
        {Note(L, 1000, 120, 2.0), 1075, 25, true},   // 75 ms late
        {Note(L, 1000, 120, 2.0), 1076, 24, false},  // 76 ms late
        {Note(L, 3000, 120, 0.1), 500, 225, true},   // 2500 ahead, 0.05 px/ms
        {Note(L, 3000, 120, 0.1), 499, 225, false},  // 2501 ahead
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.song_time);
        draw(c.note, c.song_time);
        EXPECT_EQ(at(c.row) == kHead, c.drawn);
    }
    Note hit(L, 1000, 120, 2.0);
    hit.hit = true;
    draw(hit, 1000);
    EXPECT_EQ(at(100), kBackground);
    Note missed(L, 1000, 120, 2.0);
    missed.missed = true;
    draw(missed, 1000);
    EXPECT_EQ(at(100), kBackground);
}

// Held holds at one pixel per ms: the trail runs from the hit line (100) to
// the tail row. Pieces are drawn while y < bottom - 10.
TEST_F(RenderNotesTest, TrailLengths) {
    // Shorter than one piece (9): only the cap, centred on 109 (rows 104-113).
    draw(hold(1000, 209, 2.0, true), 1200);
    EXPECT_EQ(at(101), kBackground);
    EXPECT_EQ(at(104), kEnd);
    EXPECT_EQ(at(113), kEnd);

    // Exactly two pieces (20): one piece (rows 100-109), then the cap centred
    // on 120 (rows 115-124); rows 110-114 stay empty.
    draw(hold(1000, 220, 2.0, true), 1200);
    EXPECT_EQ(at(100), kPiece);
    EXPECT_EQ(at(109), kPiece);
    EXPECT_EQ(at(112), kBackground);
    EXPECT_EQ(at(115), kEnd);
    EXPECT_EQ(at(124), kEnd);

    // Zero: a held hold whose tail is on the hit line draws nothing at all.
    draw(hold(1000, 200, 2.0, true), 1200);
    for (int y = 90; y < 115; ++y) {
        EXPECT_EQ(at(y), kBackground) << y;
    }
}

// 500 ms hold hit at its time, 0.5 px/ms: 200 ms later the trail runs from
// the hit line to 150 below it (rows 100-239 pieces, cap rows 245-254), no head.
TEST_F(RenderNotesTest, AHeldHoldShortensTowardsTheHitLine) {
    draw(hold(1000, 500, 1.0, true), 1200);
    EXPECT_EQ(at(100), kPiece);
    EXPECT_EQ(at(239), kPiece);
    EXPECT_EQ(at(242), kBackground);
    EXPECT_EQ(at(250), kEnd);
    EXPECT_EQ(at(2), kBackground);  // where the head would be
}

// Never pressed: head over the start of its trail, drawn until the song time
// passes its tail. hold 1000..1100 at 1 px/ms.
TEST_F(RenderNotesTest, AnUnpressedHoldIsDrawnUntilItsTailPasses) {
    draw(hold(1000, 100, 2.0, false), 900);  // head 200, tail 300
    EXPECT_EQ(at(197), kHead);
    EXPECT_EQ(at(250), kPiece);
    EXPECT_EQ(at(300), kEnd);
    draw(hold(1000, 100, 2.0, false), 1100);  // 100 ms late, tail not passed
    EXPECT_EQ(at(0), kHead);
    EXPECT_EQ(at(100), kEnd);
    draw(hold(1000, 100, 2.0, false), 1101);
    EXPECT_EQ(at(99), kBackground);

    // Let go too early: no head, the trail from where the head would be.
    Note dropped = hold(1000, 100, 2.0, true);
    dropped.held = false;
    dropped.missed = true;
    draw(dropped, 900);
    EXPECT_EQ(at(197), kBackground);
    EXPECT_EQ(at(200), kPiece);
}

TEST_F(RenderNotesTest, HoldsWithoutTrailImagesAreHeadsOnly) {
    auto specs = testing_support::note_atlas_frames();
    specs.resize(12);
    const auto atlas = testing_support::build_atlas(specs);
    const NoteAtlasFrames bare = cut_note_atlas(*atlas.image, atlas.xml, "bare.xml");
    draw_with(bare, hold(1000, 100, 2.0, false), 900);
    EXPECT_EQ(at(200), kHead);
    EXPECT_EQ(at(250), kBackground);
}

// Trails that run far past the screen still cover every row they cross, and
// a head far above the screen does not hide a trail that reaches into it.
TEST_F(RenderNotesTest, LongTrails) {
    draw(hold(1000, 1000, 2.0, false), 1250);  // head row -150, tail 850
    EXPECT_EQ(at(0), kPiece);
    EXPECT_EQ(at(719), kPiece);
    draw(hold(1000, 2e12, 2.0, false), 1'000'000'000'000);  // head row about -1e12
    for (int y = 0; y < 720; y += 7) {
        EXPECT_EQ(at(y), kPiece) << y;
    }
    draw(hold(1000, 1e15, 2.0, true), 2000);
    EXPECT_EQ(at(100), kPiece);
    EXPECT_EQ(at(719), kPiece);
}

// A hold piece cut to no height cannot tile: the trail is only its cap.
TEST_F(RenderNotesTest, AFlatHoldPieceDrawsOnlyTheCap) {
    NoteAtlasFrames flat = frames_;
    flat.directions[0].hold_piece = share(make_surface(10, 0));
    draw_with(flat, hold(1000, 100, 2.0, true), 1000);  // trail rows 100-200
    EXPECT_EQ(at(150), kBackground);
    EXPECT_EQ(at(200), kEnd);
}

// A negative speed factor runs rows the other way; the trail is still drawn
// from its upper end down. hold 1000..1150 at -1 px/ms, song time 1000: head
// row 100, tail row -50; pieces from -50, the cap and the head on 100.
TEST_F(RenderNotesTest, ANegativeSpeedSwapsTheTrailEnds) {
    draw(hold(1000, 150, -2.0, false), 1000);  // head row 100, tail row -50
    EXPECT_EQ(at(0), kPiece);
    EXPECT_EQ(at(100), kHead);
    EXPECT_EQ(at(97), kHead);
    EXPECT_EQ(at(110), kBackground);
}

TEST_F(RenderNotesTest, AFrameSetWithoutADirectionOrItsHeadIsAnError) {
    NoteAtlasFrames missing_up = frames_;
    missing_up.directions.erase(missing_up.directions.begin() + 2);
    EXPECT_THROW(draw_with(missing_up, Note(L, 1000, 120, 2.0), 500), Error);
    NoteAtlasFrames no_head = frames_;
    no_head.directions[0].flash = nullptr;
    EXPECT_THROW(draw_with(no_head, Note(L, 1000, 120, 2.0), 500), Error);
}

// Downscroll draws every row mirrored about the screen's middle: the column
// of a note read top to bottom is that of the same note scrolling up, read
// bottom to top (the fixture's frames read the same both ways).
TEST_F(RenderNotesTest, DownscrollMirrorsEveryRowAboutTheMiddle) {
    const Note notes[] = {Note(L, 1000, 120, 2.0), hold(1000, 300, 2.0, false),
                          hold(400, 500, 2.0, true), Note(L, 480, 120, 2.0)};
    for (const Note& note : notes) {
        SCOPED_TRACE(note.time_ms);
        const NoteAtlasFrames turned = downscroll_frames(frames_);
        std::vector<Color> up;
        std::vector<Color> down;
        for (const bool downscroll : {false, true}) {
            fill(*screen_, kBackground);
            NoteHandler handler(JUDGEMENT);
            handler.add_note(note);
            render_notes(*screen_, handler, 500, 100, downscroll ? turned : frames_, kLanes, {},
                         250, downscroll);
            for (int y = 0; y < screen_->h; ++y) {
                (downscroll ? down : up).push_back(at(y));
            }
        }
        std::reverse(down.begin(), down.end());
        EXPECT_EQ(up, down);
        EXPECT_NE(std::count(up.begin(), up.end(), kHead) + std::count(up.begin(), up.end(), kEnd),
                  0);
    }
}

TEST_F(RenderNotesTest, DownscrollFramesTurnTheHoldTrailsUpsideDown) {
    NoteAtlasFrames frames = frames_;
    for (DirectionFrames& direction : frames.directions) {
        SurfacePtr end = make_surface(4, 6);
        fill(*end, palette(20));
        fill_rect(*end, {0, 0, 4, 2}, palette(21));  // the top two rows
        direction.hold_end = SharedImage(std::move(end));
    }
    const NoteAtlasFrames turned = downscroll_frames(frames);
    for (std::size_t i = 0; i < frames.directions.size(); ++i) {
        const SDL_Surface& end = *turned.directions[i].hold_end;
        EXPECT_EQ(read_pixel(end, 1, 0), palette(20));
        EXPECT_EQ(read_pixel(end, 1, 3), palette(20));
        EXPECT_EQ(read_pixel(end, 1, 4), palette(21));
        EXPECT_EQ(read_pixel(end, 3, 5), palette(21));
        // Heads and receptors are the same images.
        EXPECT_EQ(turned.directions[i].flash, frames.directions[i].flash);
        EXPECT_EQ(turned.directions[i].idle, frames.directions[i].idle);
    }
}

}  // namespace
}  // namespace pelmarino
