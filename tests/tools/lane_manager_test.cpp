// One side of the stage: its layout, the player's keys and the opponent's
// auto-play with its release timers, as timelines of frames.
#include "tools/lane_manager.hpp"

#include "stage_fixture.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pelmarino {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::log_of;
using testing_support::record;

constexpr Direction L = Direction::left;

class LaneManagerTest : public testing_support::StageTest {
  protected:
    std::unique_ptr<LaneManager> side(std::vector<ChartNoteRecord> chart, bool is_player,
                                      LaneOptions options = {}) {
        options.is_player = is_player;
        if (is_player && options.key_map.empty()) {
            options.key_map = stage_key_map();
        }
        options.judgement_splash = is_player ? &splash_ : nullptr;
        return std::make_unique<LaneManager>(is_player ? "player" : "opponent", std::move(chart),
                                             frames_, animator_, *screen_, JUDGEMENT, 900,
                                             std::move(options));
    }

    // Frames at the given song times, 16 ms apart as far as the receptors care.
    static std::vector<std::string> frames_at(LaneManager& lane,
                                              std::initializer_list<std::int64_t> times) {
        return log_of([&] {
            for (std::int64_t t : times) {
                lane.update(t, 16);
            }
        });
    }

    static const Arrow& arrow(LaneManager& lane, Direction direction) {
        return *lane.arrow_handler().arrow(direction);
    }

    SurfacePtr screen_ = make_surface(1280, 720);
    JudgementSplash splash_{96, 600, {640, 180}};
};

TEST_F(LaneManagerTest, LayoutAndDefaults) {
    EXPECT_EQ(default_lane_positions(900), (LanePositions{750.0, 850.0, 950.0, 1050.0}));
    EXPECT_EQ(default_lane_positions(351), (LanePositions{201.0, 301.0, 401.0, 501.0}));
    const auto lane = side({}, false);
    EXPECT_EQ(lane->lane_positions(), default_lane_positions(900));
    for (std::size_t i = 0; i < 4; ++i) {
        const Arrow& receptor = arrow(*lane, DIRECTIONS[i]);
        EXPECT_EQ(receptor.position().x, static_cast<int>(lane->lane_positions()[i]));
        EXPECT_EQ(receptor.position().y, 100);
    }
    EXPECT_EQ(lane->scroll_speed(), 0.3);
    EXPECT_EQ(lane->base_pixels_per_beat(), 250.0);
    EXPECT_TRUE(lane->key_map().empty());
    EXPECT_TRUE(lane->section_list().empty());

    LaneOptions given;
    given.hit_y = 50;
    given.lane_positions = LanePositions{1, 2, 3, 4};
    const auto custom = side({}, false, given);
    EXPECT_EQ(custom->lane_positions(), (LanePositions{1, 2, 3, 4}));
    EXPECT_EQ(arrow(*custom, Direction::up).position().y, 50);
}

// tap 1000 | frames 954 (46 early: nothing), 955 (sick, timer 1035), 1034
// (still down), 1035 (receptor and character released).
TEST_F(LaneManagerTest, AutoPlayHitsWithin45MsAndReleasesTapsAfter80) {
    const auto lane = side({record(L, 1000)}, false);
    EXPECT_THAT(frames_at(*lane, {954}), IsEmpty());
    EXPECT_FALSE(lane->note_handler().lane(L).front().hit);
    EXPECT_THAT(frames_at(*lane, {955}), IsEmpty());  // no judgement line
    const Note& note = lane->note_handler().lane(L).front();
    EXPECT_TRUE(note.hit);
    EXPECT_EQ(note.judgement, Judgement::sick);
    EXPECT_TRUE(arrow(*lane, Direction::left).note_active());
    EXPECT_TRUE(arrow(*lane, Direction::left).splash().active());
    EXPECT_EQ(animator_.current_state(), "singLEFT");
    EXPECT_EQ(lane->ai_press_timers().at(L), 1035);
    frames_at(*lane, {1034});
    EXPECT_TRUE(arrow(*lane, Direction::left).held());
    EXPECT_TRUE(animator_.held());
    frames_at(*lane, {1035});
    EXPECT_FALSE(arrow(*lane, Direction::left).held());
    EXPECT_FALSE(animator_.held());
    EXPECT_TRUE(lane->ai_press_timers().empty());
}

// hold 1000..1300 | frame 1000 (sick, held, release at 1300) | 1299 (down) |
// 1300 (released, held cleared) | 1316: completed, no "missed early" line.
TEST_F(LaneManagerTest, AutoPlayHoldsUntilTheTail) {
    const auto lane = side({record(L, 1000, 300)}, false);
    frames_at(*lane, {1000});
    const Note& hold = lane->note_handler().lane(L).front();
    EXPECT_TRUE(hold.held);
    EXPECT_EQ(lane->ai_hold_releases().at(L), 1300.0);
    frames_at(*lane, {1299});
    EXPECT_TRUE(arrow(*lane, Direction::left).held());
    EXPECT_THAT(frames_at(*lane, {1300, 1316}), IsEmpty());
    EXPECT_FALSE(arrow(*lane, Direction::left).held());
    const Note& after = lane->note_handler().lane(L).front();
    EXPECT_FALSE(after.held);
    EXPECT_FALSE(after.missed);
}

// A hold whose tail is already past when it is hit: its release fires in the
// same frame. hold 1000..1010 | frame 1040: hit and released.
TEST_F(LaneManagerTest, AReleaseDueInTheFrameOfTheHitFiresThen) {
    const auto lane = side({record(L, 1000, 10)}, false);
    EXPECT_THAT(frames_at(*lane, {1040, 1056}), IsEmpty());
    const Note& hold = lane->note_handler().lane(L).front();
    EXPECT_TRUE(hold.hit);
    EXPECT_FALSE(hold.held);
    EXPECT_FALSE(hold.missed);
    EXPECT_FALSE(arrow(*lane, Direction::left).held());
}

// taps 1000 and 1050 | frame 1000 (timer 1080) | 1050 (timer replaced: 1130)
// | 1080 still down | 1130 released.
TEST_F(LaneManagerTest, ASecondHitReplacesTheTimer) {
    const auto lane = side({record(L, 1000), record(L, 1050)}, false);
    frames_at(*lane, {1000, 1050});
    EXPECT_EQ(lane->ai_press_timers().at(L), 1130);
    frames_at(*lane, {1080});
    EXPECT_TRUE(arrow(*lane, Direction::left).held());
    frames_at(*lane, {1130});
    EXPECT_FALSE(arrow(*lane, Direction::left).held());
}

// The character is shared: a tap's release lets it go while a hold in another
// direction is still down. hold down 1000..2000, tap left 1000.
TEST_F(LaneManagerTest, AnyReleaseReleasesTheCharacter) {
    const auto lane = side({record(Direction::down, 1000, 1000), record(L, 1000)}, false);
    frames_at(*lane, {1000, 1080});
    EXPECT_TRUE(arrow(*lane, Direction::down).held());
    EXPECT_FALSE(arrow(*lane, Direction::left).held());
    EXPECT_FALSE(animator_.held());
}

// tap 1000 passed by frames 954 and 1046 (neither within 45 ms): never hit,
// stays in its lane; the tap at 1500 is still hit.
TEST_F(LaneManagerTest, ANoteBetweenTwoFramesIsNeverHit) {
    const auto lane = side({record(L, 1000), record(L, 1500)}, false);
    frames_at(*lane, {954, 1046, 1500, 5000});
    const auto& notes = lane->note_handler().lane(L);
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_EQ(notes.front().time_ms, 1000);
    EXPECT_FALSE(notes.front().hit);
    EXPECT_FALSE(notes.front().missed);
}

TEST_F(LaneManagerTest, TheOpponentIgnoresKeysAndThePlayerNeverPlaysItself) {
    const auto opponent = side({record(L, 1000)}, false, {.key_map = stage_key_map()});
    const auto lines = log_of([&] {
        opponent->handle_input(Event::key_down(SDLK_a), 1000);
        opponent->handle_input(Event::key_down(SDLK_LEFT), 1000);
    });
    EXPECT_THAT(lines, IsEmpty());
    EXPECT_FALSE(arrow(*opponent, Direction::left).held());

    const auto player = side({record(L, 1000)}, true);
    frames_at(*player, {1000, 1016});
    EXPECT_FALSE(player->note_handler().lane(L).front().hit);
    EXPECT_TRUE(player->ai_press_timers().empty());
}

// The player's side: a mapped key-down judges; one that hits nothing still
// flashes the receptor plainly and sings; the key-up releases both.
TEST_F(LaneManagerTest, PlayerKeysJudgeOrFlashPlainly) {
    const auto lane = side({record(Direction::right, 1000)}, true);
    frames_at(*lane, {0});
    auto lines = log_of([&] { lane->handle_input(Event::key_down(SDLK_s), 500); });
    EXPECT_THAT(lines, IsEmpty());  // empty lane: nothing judged
    EXPECT_EQ(arrow(*lane, Direction::down).state(), ArrowState::flash);
    EXPECT_FALSE(arrow(*lane, Direction::down).note_active());
    EXPECT_EQ(animator_.current_state(), "singDOWN");
    lane->handle_input(Event::key_up(SDLK_s), 520);
    EXPECT_FALSE(arrow(*lane, Direction::down).held());
    EXPECT_FALSE(animator_.held());

    // Too early: "miss" is shown, and the receptor still flashes plainly.
    lines = log_of([&] { lane->handle_input(Event::key_down(SDLK_RIGHT), 800); });
    EXPECT_THAT(lines, ElementsAre("You've Been Judged: miss"));
    EXPECT_FALSE(arrow(*lane, Direction::right).note_active());
    EXPECT_EQ(animator_.current_state(), "singRIGHT");

    lines = log_of([&] {
        lane->handle_input(Event::key_down(SDLK_d), 1010);
        lane->handle_input(Event::key_down(SDLK_q), 1010);  // not mapped
        lane->handle_input(Event::quit(), 1010);
        lane->handle_input(Event::resize(10, 10), 1010);
    });
    EXPECT_THAT(lines, ElementsAre("You've Been Judged: sick"));
    EXPECT_TRUE(arrow(*lane, Direction::right).note_active());
}

// What a judged press shows on the player's side: the word for every
// judgement, "miss" included; on a hit the receptor flashes with the note (and
// splashes on "sick") and the character sings; a miss flashes it plainly.
TEST_F(LaneManagerTest, AJudgedPressShowsItsWordReceptorAndSing) {
    struct Case {
        std::int64_t press;
        std::string word;
        bool note_active, splash;
    };
    const std::vector<Case> cases{
        {1000, "SICK", true, true},   {1060, "GOOD", true, false},
        {900, "BAD", true, false},    {1130, "ABYSMAL DOGSHIT", true, false},
        {1140, "MISS", false, false}, {1300, "MISS", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.press);
        splash_ = JudgementSplash(96, 600, {640, 180});
        const auto lane = side({record(Direction::up, 1000)}, true);
        frames_at(*lane, {0});
        log_of([&] { lane->handle_input(Event::key_down(SDLK_UP), c.press); });
        ASSERT_TRUE(splash_.showing());
        EXPECT_EQ(*splash_.text(), c.word);
        const Arrow& up = arrow(*lane, Direction::up);
        EXPECT_EQ(up.state(), ArrowState::flash);
        EXPECT_EQ(up.note_active(), c.note_active);
        EXPECT_EQ(up.splash().active(), c.splash);
        EXPECT_EQ(animator_.current_state(), "singUP");
    }
    // A press that finds no waiting note shows no word.
    splash_ = JudgementSplash(96, 600, {640, 180});
    const auto empty = side({}, true);
    log_of([&] { empty->handle_input(Event::key_down(SDLK_UP), 1000); });
    EXPECT_FALSE(splash_.showing());
    EXPECT_EQ(arrow(*empty, Direction::up).state(), ArrowState::flash);
}

// Two keys on one direction: hold 1000..1500 | A down 1000 (hold taken) |
// Left down 1010 (nothing left to judge) | Left up 1100 releases the direction
// though A is still down | update 1116: dropped.
TEST_F(LaneManagerTest, EitherKeyOfADirectionReleasesIt) {
    const auto lane = side({record(L, 1000, 500)}, true);
    frames_at(*lane, {0});
    const auto lines = log_of([&] {
        lane->handle_input(Event::key_down(SDLK_a), 1000);
        lane->handle_input(Event::key_down(SDLK_LEFT), 1010);
        lane->update(1016, 16);
        lane->handle_input(Event::key_up(SDLK_LEFT), 1100);
        lane->update(1116, 16);
    });
    EXPECT_THAT(lines,
                ElementsAre("You've Been Judged: sick", "Hold note missed early on left at 1116"));
    EXPECT_TRUE(lane->note_handler().lane(L).front().missed);
}

// Receptor "left" at (750, 100), rows 95-104; a tap 10 ms ahead at row 105,
// rows 100-109; the character's 4×4 frame with its feet at (750, 112), rows
// 108-111. Back to front: character, note, receptor.
TEST_F(LaneManagerTest, DrawPutsTheCharacterUnderNotesUnderReceptors) {
    CharacterAnimator character(testing_support::one_frame_character(), {750, 112});
    LaneManager lane("player", {record(L, 5000)}, frames_, character, *screen_, JUDGEMENT, 900,
                     {.is_player = true});
    lane.update(4990, 0);
    lane.draw(4990);
    EXPECT_EQ(read_pixel(*screen_, 750, 102), testing_support::palette(0));  // receptor
    EXPECT_EQ(read_pixel(*screen_, 750, 106), testing_support::palette(1));  // note
    EXPECT_EQ(read_pixel(*screen_, 750, 108), testing_support::palette(1));  // note over character
    EXPECT_EQ(read_pixel(*screen_, 750, 110), testing_support::palette(100));  // character
}

// The default binds are exactly the stage's fixed keys; pad buttons press
// lanes per pad, and a pad that goes lets go of what its buttons held (its
// button-ups may never come, as when it is pulled out in the background).
TEST_F(LaneManagerTest, PadButtonsHoldLanesUntilUpOrUntilThePadGoes) {
    const settings::Settings defaults;
    EXPECT_EQ(stage_key_map(defaults.keys), stage_key_map());
    const PadMap pads = stage_pad_map(defaults.pad);
    EXPECT_EQ(pads.size(), 8u);
    EXPECT_EQ(pads.at(SDL_CONTROLLER_BUTTON_DPAD_LEFT), Direction::left);
    EXPECT_EQ(pads.at(SDL_CONTROLLER_BUTTON_B), Direction::right);

    const auto lane = side({}, true, {.pad_map = pads});
    lane->handle_input(Event::pad_down(7, SDL_CONTROLLER_BUTTON_DPAD_LEFT), 0);
    lane->handle_input(Event::pad_down(7, SDL_CONTROLLER_BUTTON_A), 0);      // down
    lane->handle_input(Event::pad_down(8, SDL_CONTROLLER_BUTTON_Y), 0);      // up, another pad
    lane->handle_input(Event::pad_down(7, SDL_CONTROLLER_BUTTON_GUIDE), 0);  // unbound
    EXPECT_TRUE(arrow(*lane, Direction::left).held());
    EXPECT_TRUE(arrow(*lane, Direction::down).held());
    EXPECT_TRUE(arrow(*lane, Direction::up).held());
    lane->handle_input(Event::pad_up(7, SDL_CONTROLLER_BUTTON_A), 0);
    EXPECT_FALSE(arrow(*lane, Direction::down).held());

    lane->handle_input(Event::pad_removed(7), 0);
    EXPECT_FALSE(arrow(*lane, Direction::left).held());
    EXPECT_TRUE(arrow(*lane, Direction::up).held());  // the other pad's
    lane->handle_input(Event::pad_removed(8), 0);
    EXPECT_FALSE(arrow(*lane, Direction::up).held());
    EXPECT_FALSE(animator_.held());
}

TEST_F(LaneManagerTest, DownscrollMirrorsTheReceptorsAboutTheMiddle) {
    const auto lane = side({}, false, {.hit_y = 100, .downscroll = true});
    EXPECT_TRUE(lane->downscroll());
    for (const Direction direction : DIRECTIONS) {
        EXPECT_EQ(arrow(*lane, direction).position().y, 720 - 100);
    }
    // A window of another height keeps them as far from its bottom.
    const SurfacePtr taller = make_surface(1280, 900);
    lane->set_screen(*taller);
    EXPECT_EQ(arrow(*lane, Direction::left).position().y, 800);
}

}  // namespace
}  // namespace pelmarino
