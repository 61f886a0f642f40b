/*
 * Checks a row of arrow receptors from layout to pixels. Each test builds rows over frames cut
 * from a generated atlas, then drives them with press, release and update and looks at the arrows'
 * positions, states and images, or at what draw leaves on a small surface. Time moves only through
 * update, so the millisecond limits can be hit exactly. Images are told apart by address or by
 * their palette colour.
 */
#include "tools/arrow_handler.hpp"

#include "atlas_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pelmarino {
namespace {

using testing_support::build_atlas;
using testing_support::note_atlas_frames;
using testing_support::palette;

// The base fixture starts the platform before this constructor makes its surfaces. Rows take a
// pointer to frames_, which outlives them because they are locals of the test bodies.
class ArrowHandlerTest : public testing_support::SpriteTest {
  protected:
    ArrowHandlerTest() {
        const auto atlas = build_atlas(note_atlas_frames());
        frames_ = cut_note_atlas(*atlas.image, atlas.xml, "notes.xml");
    }

    // Receptor centres relative to the row centre, in row order.
    static std::vector<int> offsets(const ArrowHandler& row) {
        std::vector<int> out;
        // Subtracting the base position lets one table of expected offsets serve whatever place
        // the row is given.
        for (const auto& [direction, arrow] : row.arrows()) {
            out.push_back(arrow.position().x - row.base_position().x);
        }
        return out;
    }

    NoteAtlasFrames frames_;
};

TEST_F(ArrowHandlerTest, DefaultRowIsCentredOnTheScreen) {
    const ArrowHandler row(&frames_);
    std::vector<Direction> directions;
    for (const auto& [direction, arrow] : row.arrows()) {
        directions.push_back(direction);
        EXPECT_EQ(arrow.position().y, 100);
        EXPECT_EQ(arrow.splash().position(), arrow.position());
    }
    // The receptors come out in the order of DIRECTIONS, whose offsets of -150, -50, 50 and 150
    // from x 640 give the positions below.
    EXPECT_EQ(directions, (std::vector<Direction>{DIRECTIONS.begin(), DIRECTIONS.end()}));
    EXPECT_EQ(row.arrow(Direction::left)->position().x, 490);
    EXPECT_EQ(row.arrow(Direction::down)->position().x, 590);
    EXPECT_EQ(row.arrow(Direction::up)->position().x, 690);
    EXPECT_EQ(row.arrow(Direction::right)->position().x, 790);
}

TEST_F(ArrowHandlerTest, LayoutFollowsTheFixedOrderAndFloorDivision) {
    struct Case {
        std::vector<Direction> directions;
        int spacing;
        std::vector<int> offsets;
    };
    using enum Direction;
    // The first offset is minus the floored half of the row's span. Four arrows at 75 span 225,
    // half of which floors to 112, so they start at -112. At -75 the half of -225 floors to -113,
    // so they start at 113, where truncation would give 112. Directions are listed out of order
    // and twice to show that only the set of them counts: up, up, left makes two receptors.
    const std::vector<Case> cases{
        {{left, down, up, right}, 75, {-112, -37, 38, 113}},
        {{up, left}, 100, {-50, 50}},
        {{right, left, down}, 100, {-100, 0, 100}},
        {{down}, 100, {0}},
        {{up, up, left}, 100, {-50, 50}},
        {{left, down, up, right}, -75, {113, 38, -37, -112}},
        {{}, 100, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.offsets) + " spacing " + std::to_string(c.spacing));
        // A centre other than the default shows that the offsets don't depend on where the row
        // stands.
        const ArrowHandler row(&frames_, {300, 40}, c.spacing, c.directions);
        EXPECT_EQ(offsets(row), c.offsets);
    }
}

TEST_F(ArrowHandlerTest, RelayoutMovesReceptorsAndTheirSplashes) {
    ArrowHandler row(&frames_, {640, 100});
    row.set_spacing(75);
    EXPECT_EQ(offsets(row), (std::vector<int>{-112, -37, 38, 113}));
    // The new position has to keep the spacing set before it: right lands at 200 + 113 = 313.
    row.set_position({200, 300});
    const Arrow& right = *row.arrow(Direction::right);
    EXPECT_EQ(right.position(), (Point{313, 300}));
    EXPECT_EQ(right.base_position(), right.position());
    EXPECT_EQ(right.splash().position(), right.position());
}

TEST_F(ArrowHandlerTest, ImagesComeFromTheFrameSetOrTheRawFrames) {
    const ArrowHandler from_set(&frames_);
    const ArrowHandler from_raw(nullptr, {640, 100}, 100, {DIRECTIONS.begin(), DIRECTIONS.end()},
                                &frames_.raw);
    for (const Direction direction : DIRECTIONS) {
        SCOPED_TRACE(direction_name(direction));
        for (const ArrowHandler* row : {&from_set, &from_raw}) {
            // Comparing addresses shows that both ways of building the row end at the very same
            // surface, not merely at an equal picture.
            EXPECT_EQ(&row->arrow(direction)->current_image(),
                      frames_.at(direction_name(direction)).idle.get());
        }
    }
}

TEST_F(ArrowHandlerTest, ConstructionFailsWithoutImages) {
    try {
        ArrowHandler row(nullptr);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "frames must be provided when arrow_frames is null");
    }

    // Works on a copy, so that the fixture's own frames stay complete for the partial set further
    // down.
    RawFrameMap raw = frames_.raw;
    raw.erase("green instance 10000");
    // A missing image of a direction that is not shown does no harm.
    EXPECT_NO_THROW(ArrowHandler(nullptr, {0, 0}, 100, {Direction::left}, &raw));
    // The same map now fails, because the direction that needs the erased frame is shown. The
    // message has to name both the frame and the direction.
    EXPECT_THAT(
        [&] {
            ArrowHandler(nullptr, {0, 0}, 100, {Direction::up}, &raw);
        },
        ::testing::ThrowsMessage<Error>(::testing::AllOf(
            ::testing::HasSubstr("\"green instance 10000\""), ::testing::HasSubstr("\"up\""))));

    NoteAtlasFrames partial = frames_;
    partial.directions[1].hold = nullptr;
    // Braces are needed here: with round brackets the statement would declare a reference named
    // partial instead of building a row.
    EXPECT_THAT([&] { ArrowHandler{&partial}; },
                ::testing::ThrowsMessage<Error>(::testing::AllOf(
                    ::testing::HasSubstr("\"hold\""), ::testing::HasSubstr("\"down\""))));
}

TEST_F(ArrowHandlerTest, PressFlashesThenHoldsUntilRelease) {
    ArrowHandler row(&frames_);
    const Arrow& left = *row.arrow(Direction::left);
    const DirectionFrames& images = frames_.at("left");

    // A press on nothing: 100 ms of flash, then the pressed image.
    row.press(Direction::left);
    EXPECT_EQ(left.state(), ArrowState::flash);
    EXPECT_EQ(&left.current_image(), images.flash.get());
    // 60 ms leaves 40 of the 100, and the next update uses up exactly those, so the change to hold
    // comes when the timer reaches zero, not one update later.
    row.update(60);
    EXPECT_EQ(left.state(), ArrowState::flash);
    row.update(40);
    EXPECT_EQ(left.state(), ArrowState::hold);
    EXPECT_EQ(&left.current_image(), images.hold.get());

    // A press during the hold starts the flash again.
    row.press(Direction::left);
    // One millisecond short of the full time, which only holds if the second press began a whole
    // new flash.
    row.update(99);
    EXPECT_EQ(left.state(), ArrowState::flash);

    // A release cuts the flash short.
    row.release(Direction::left);
    EXPECT_EQ(left.state(), ArrowState::idle);
    EXPECT_FALSE(left.held());
    EXPECT_EQ(&left.current_image(), images.idle.get());
    // A long update after the release shows that no leftover flash time can bring the hold state
    // back.
    row.update(1000);
    EXPECT_EQ(left.state(), ArrowState::idle);
}

TEST_F(ArrowHandlerTest, PressOnANoteShowsTheNoteImageWhileHeld) {
    ArrowHandler row(&frames_);
    const Arrow& up = *row.arrow(Direction::up);
    row.press(Direction::up, true, Judgement::good);
    // The flash time is over and the state is hold, yet the image is still the flash one: an
    // active note takes the place of the pressed image until the release clears it.
    row.update(100);
    EXPECT_EQ(up.state(), ArrowState::hold);
    EXPECT_TRUE(up.note_active());
    EXPECT_EQ(&up.current_image(), frames_.at("up").flash.get());
    row.release(Direction::up);
    EXPECT_FALSE(up.note_active());
    EXPECT_EQ(&up.current_image(), frames_.at("up").idle.get());
}

TEST_F(ArrowHandlerTest, OnlyASickHitWithANoteSplashes) {
    struct Case {
        bool with_note;
        std::optional<Judgement> judgement;
        bool splash;
    };
    // A splash needs both a note and the best judgement, so the last row has sick without a note,
    // and the one before it a note without a judgement.
    const std::vector<Case> cases{
        {true, Judgement::sick, true}, {true, Judgement::good, false},
        {true, Judgement::bad, false}, {true, Judgement::abysmal_dogshit, false},
        {true, std::nullopt, false},   {false, Judgement::sick, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.judgement ? judgement_label(*c.judgement) : "none") +
                     (c.with_note ? " with note" : " without note"));
        // A new row for each case keeps a splash started by an earlier one from showing up here.
        ArrowHandler row(&frames_);
        row.press(Direction::down, c.with_note, c.judgement);
        EXPECT_EQ(row.arrow(Direction::down)->splash().active(), c.splash);
        EXPECT_FALSE(row.arrow(Direction::left)->splash().active());
    }
}

TEST_F(ArrowHandlerTest, DirectionsWithoutReceptorsAreIgnored) {
    ArrowHandler row(&frames_, {640, 100}, 100, {Direction::left});
    // The row has only a left receptor, so these calls find nothing to act on, and the left one
    // must stay idle rather than react in their place.
    row.press(Direction::up, true, Judgement::sick);
    row.release(Direction::right);
    EXPECT_EQ(row.arrow(Direction::up), nullptr);
    EXPECT_EQ(row.arrow(Direction::left)->state(), ArrowState::idle);

    // A row with no directions still has to take every call, including a layout with no first or
    // last receptor.
    ArrowHandler empty(&frames_, {640, 100}, 100, {});
    SurfacePtr screen = make_surface(8, 8);
    empty.press(Direction::left);
    empty.update(16);
    empty.set_spacing(10);
    empty.draw(*screen);
    EXPECT_TRUE(empty.arrows().empty());
    EXPECT_EQ(read_pixel(*screen, 4, 4).a, 0);
}

TEST_F(ArrowHandlerTest, ReceptorIsDrawnCentredWithItsSplashOverIt) {
    ArrowHandler row(&frames_, {100, 50}, 100, {Direction::left});
    SurfacePtr screen = make_surface(200, 120);
    row.draw(*screen);
    // The 10×10 resting image centred on (100, 50) covers x 95..104, y 45..54.
    EXPECT_EQ(read_pixel(*screen, 95, 45), palette(0));
    EXPECT_EQ(read_pixel(*screen, 104, 54), palette(0));
    EXPECT_EQ(read_pixel(*screen, 94, 50).a, 0);
    EXPECT_EQ(read_pixel(*screen, 105, 50).a, 0);

    row.press(Direction::left, true, Judgement::sick);
    // Opaque black wipes the first drawing and makes the blend readable: white at alpha 180 over
    // black gives a red of 180.
    fill(*screen, {0, 0, 0, 255});
    row.draw(*screen);
    // The splash is white at alpha 180 over the note image at the centre, and
    // reaches 50 pixels out where the receptor does not.
    const Color centre = read_pixel(*screen, 100, 50);
    const Color flash = palette(1);
    // With a flash red of 50 this is (45900 + 3750) / 255, about 194. The tolerance of 2 allows
    // for rounding in the blend.
    EXPECT_NEAR(centre.r, (255 * 180 + flash.r * 75) / 255, 2);
    EXPECT_NEAR(read_pixel(*screen, 140, 50).r, 180, 2);
    EXPECT_EQ(read_pixel(*screen, 100, 110).r, 0);
}

TEST_F(ArrowHandlerTest, SplashFadesByAlphaMultiplication) {
    Splash splash({60, 60});
    EXPECT_EQ(splash.surface().w, 100);
    EXPECT_EQ(read_pixel(splash.surface(), 50, 50), (Color{255, 255, 255, 180}));
    EXPECT_EQ(read_pixel(splash.surface(), 0, 0).a, 0);

    SurfacePtr screen = make_surface(120, 120);
    splash.draw(*screen);
    EXPECT_EQ(read_pixel(*screen, 60, 60).a, 0) << "drawn before start";

    splash.start();
    EXPECT_EQ(splash.fade(), 255);
    // Half of the 200 ms is left, so the fade is 255 * 100 / 200 = 127, and the centre's alpha
    // becomes 180 * 127 / 255, about 90.
    splash.update(100);
    EXPECT_TRUE(splash.active());
    EXPECT_EQ(splash.fade(), 127);
    splash.draw(*screen);
    const Color half = read_pixel(*screen, 60, 60);
    EXPECT_NEAR(half.a, 90, 1);
    // (12, 12) lies inside the 100-pixel square around (60, 60) but about 68 pixels from its
    // centre, beyond the radius of 50.
    EXPECT_EQ(read_pixel(*screen, 12, 12).a, 0) << "outside the circle";
    // The circle image itself is left at full strength.
    EXPECT_EQ(read_pixel(splash.surface(), 50, 50).a, 180);

    // A new start runs from full again.
    splash.start();
    EXPECT_EQ(splash.timer(), 200);
    splash.update(199);
    EXPECT_TRUE(splash.active());
    // With 1 ms left, 255 / 200 truncates to 1, so the splash is still faintly there until the
    // last millisecond has gone.
    EXPECT_EQ(splash.fade(), 1);
    splash.update(1);
    EXPECT_FALSE(splash.active());

    // A zero-length fade shows nothing rather than dividing by zero.
    Splash instant({5, 5}, 5, 0);
    instant.start();
    EXPECT_EQ(instant.fade(), 0);
    SurfacePtr small = make_surface(10, 10);
    instant.draw(*small);
    EXPECT_EQ(read_pixel(*small, 5, 5).a, 0);
}

}  // namespace
}  // namespace pelmarino
