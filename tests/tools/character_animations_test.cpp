/*
 * Checks which frame a character shows over time and where it is drawn. The fixture fills every
 * frame with one palette colour, so a test can turn the frame on show back into a number and
 * compare whole sequences. Play, release and update drive the animator through its idle and sing
 * states, with 41 ms to a frame. The last tests draw onto a surface and rescale for other window
 * sizes.
 */
#include "tools/character_animations.hpp"

#include "atlas_fixture.hpp"

#include <gtest/gtest.h>

namespace pelmarino {
namespace {

using testing_support::palette;

class AnimatorTest : public testing_support::SpriteTest {
  protected:
    // `count` frames of w×h, frame i coloured palette(first + i).
    static FrameList frames(int count, int first, int w = 4, int h = 6) {
        FrameList list;
        for (int i = 0; i < count; ++i) {
            SurfacePtr image = make_surface(w, h);
            fill(*image, palette(first + i));
            list.push_back(share(std::move(image)));
        }
        // The frames keep their order in the list, so frame i of an animation is recognised by
        // colour first + i.
        return list;
    }

    // Idle: 2 frames (colours 0, 1); singLEFT: 3 frames (10, 11, 12); singUP: 1 frame (20).
    static AnimationMap character() {
        // There is deliberately no singDOWN or singRIGHT here, which the test of missing
        // animations relies on. The colour ranges don't overlap, so a colour gives away both the
        // animation and the frame.
        AnimationMap map;
        map.states.emplace_back("idle", frames(2, 0));
        map.states.emplace_back("singLEFT", frames(3, 10));
        map.states.emplace_back("singUP", frames(1, 20));
        return map;
    }

    // The colour of the frame being shown, as an index into the palette.
    static int shown(const CharacterAnimator& animator) {
        // Reading one corner pixel is enough because each frame is a single colour. The result is
        // -1 when no frame is shown and -2 when the colour is not in the palette, so neither can
        // pass for a real frame number.
        const SDL_Surface* frame = animator.current_frame();
        if (frame == nullptr) {
            return -1;
        }
        const Color c = read_pixel(*frame, 0, 0);
        for (int i = 0; i < 216; ++i) {
            if (palette(i) == c) {
                return i;
            }
        }
        return -2;
    }
};

TEST_F(AnimatorTest, StartsIdleAtTheFirstFrame) {
    // No update has run yet, so these are the starting values: a full 41 ms on the timer and a
    // scale of 1.
    const CharacterAnimator animator(character(), {330, 620});
    EXPECT_EQ(animator.current_state(), "idle");
    EXPECT_EQ(animator.frame_index(), 0);
    EXPECT_EQ(animator.anim_time(), 41);
    EXPECT_EQ(animator.frame_timer(), 41);
    EXPECT_EQ(animator.scale(), 1.0);
    EXPECT_EQ(animator.scaled_pos(), (Point{330, 620}));
    EXPECT_EQ(shown(animator), 0);
}

TEST_F(AnimatorTest, FramesAdvanceOnTheUpdateThatRunsTheTimerOut) {
    CharacterAnimator animator(character(), {0, 0});
    // 16 + 16 = 32 < 41; the third update reaches 48.
    animator.update(16);
    animator.update(16);
    EXPECT_EQ(animator.frame_index(), 0);
    animator.update(16);
    EXPECT_EQ(animator.frame_index(), 1);
    EXPECT_EQ(animator.frame_timer(), 41) << "the 7 ms run past the frame are dropped";
    // A long delta still moves only one frame; idle loops.
    animator.update(200);
    EXPECT_EQ(animator.frame_index(), 0);
    EXPECT_EQ(animator.current_state(), "idle");
    // Passes only if the 200 ms update left a full 41 ms on the timer and no debt from the time it
    // dropped.
    animator.update(41);
    EXPECT_EQ(animator.frame_index(), 1);
}

TEST_F(AnimatorTest, ReleasedSingPlaysOutThenIdles) {
    CharacterAnimator animator(character(), {0, 0});
    animator.update(20);
    animator.play("left");
    animator.release();
    EXPECT_FALSE(animator.held());
    // The first entry is taken before any update, as play shows its first frame at once. Four
    // updates then give 11, 12, the return to idle at 0, and idle's next frame 1.
    std::vector<int> seen{shown(animator)};
    for (int i = 0; i < 4; ++i) {
        animator.update(41);
        seen.push_back(shown(animator));
    }
    EXPECT_EQ(seen, (std::vector<int>{10, 11, 12, 0, 1}));
    EXPECT_EQ(animator.current_state(), "idle");
}

TEST_F(AnimatorTest, HeldSingLoopsAndPlayRestartsIt) {
    CharacterAnimator animator(character(), {0, 0});
    animator.play("LEFT");
    EXPECT_EQ(animator.current_state(), "singLEFT");
    EXPECT_TRUE(animator.held());
    std::vector<int> seen;
    for (int i = 0; i < 4; ++i) {
        animator.update(41);
        seen.push_back(shown(animator));
    }
    // Frame 10 comes after 12 because the direction is still held. Had it been released, idle
    // would follow there.
    EXPECT_EQ(seen, (std::vector<int>{11, 12, 10, 11}));
    // 30 ms into a frame leaves 11 on the timer, so the checks below see that play resets both the
    // frame and the timer of an animation already running. The three spellings of left show that
    // case doesn't matter.
    animator.update(30);
    animator.play("Left");
    EXPECT_EQ(animator.frame_index(), 0);
    EXPECT_EQ(animator.frame_timer(), 41);
}

TEST_F(AnimatorTest, PlayOfAMissingAnimationChangesNothing) {
    CharacterAnimator animator(character(), {0, 0});
    // Moves idle on to frame 1, so that a play which wrongly restarted it would be seen.
    animator.update(41);
    for (const char* direction : {"down", "right", "sideways", ""}) {
        SCOPED_TRACE(direction);
        animator.play(direction);
        EXPECT_EQ(animator.current_state(), "idle");
        EXPECT_EQ(animator.frame_index(), 1);
        EXPECT_FALSE(animator.held());
    }
    animator.play("up");
    // A missing animation must not disturb a sing that is under way either: singUP stays, and
    // stays held.
    animator.play("right");
    EXPECT_EQ(animator.current_state(), "singUP");
    EXPECT_TRUE(animator.held());
}

TEST_F(AnimatorTest, WithoutIdleFramesNothingShowsAfterASing) {
    AnimationMap map;
    map.states.emplace_back("singDOWN", frames(2, 30));
    CharacterAnimator animator(std::move(map), {20, 20});
    SurfacePtr screen = make_surface(40, 40);
    animator.update(1000);
    animator.draw(*screen);
    // A 4×6 frame standing at (20, 20) would cover x 18 to 21 and y 14 to 19, so this pixel tells
    // whether one was drawn.
    EXPECT_EQ(read_pixel(*screen, 20, 17).a, 0);

    animator.play("down");
    animator.release();
    animator.draw(*screen);
    EXPECT_EQ(read_pixel(*screen, 20, 17), palette(30));
    // The first update moves to the second and last frame, and the next ends the sing. The state
    // is then idle although there is nothing to show for it.
    animator.update(41);
    animator.update(41);
    EXPECT_EQ(animator.current_state(), "idle");
    EXPECT_EQ(animator.current_frame(), nullptr);
    // Idle without frames stays put.
    animator.update(41);
    EXPECT_EQ(animator.frame_index(), 0);
}

TEST_F(AnimatorTest, DrawStandsTheFrameOnTheMiddleOfItsBottomEdge) {
    AnimationMap map;
    map.states.emplace_back("idle", frames(1, 5, 5, 8));
    const CharacterAnimator animator(std::move(map), {50, 100});
    SurfacePtr screen = make_surface(120, 120);
    animator.draw(*screen);
    // Top-left at (50 - 5 // 2, 100 - 8) = (48, 92).
    EXPECT_EQ(read_pixel(*screen, 48, 92), palette(5));
    // The frame's last column and row. Its bottom edge is at y 100, so the row at y 100 itself is
    // already outside.
    EXPECT_EQ(read_pixel(*screen, 52, 99), palette(5));
    EXPECT_EQ(read_pixel(*screen, 47, 95).a, 0);
    EXPECT_EQ(read_pixel(*screen, 53, 95).a, 0);
    EXPECT_EQ(read_pixel(*screen, 50, 100).a, 0);
}

TEST_F(AnimatorTest, RescaleFitsTheSmallerRatio) {
    struct Case {
        int width, height;
        double scale;
        Point pos;
        int frame_w, frame_h;
    };
    // Frames are 101×51, the character stands at (330, 620).
    const std::vector<Case> cases{
        {1920, 1080, 1.5, {495, 930}, 151, 76},
        {1280, 1024, 1.0, {330, 620}, 101, 51},
        {960, 540, 0.75, {247, 465}, 75, 38},
        {640, 720, 0.5, {165, 310}, 50, 25},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        AnimationMap map;
        map.states.emplace_back("idle", frames(2, 0, 101, 51));
        CharacterAnimator animator(std::move(map), {330, 620});
        // Steps to frame 1 before rescaling, so that a rescale which went back to the first frame
        // would show in the colour and the index.
        animator.update(41);
        animator.rescale(c.width, c.height);
        EXPECT_DOUBLE_EQ(animator.scale(), c.scale);
        EXPECT_EQ(animator.scaled_pos(), c.pos);
        EXPECT_EQ(animator.base_pos(), (Point{330, 620}));
        EXPECT_EQ(animator.current_frame()->w, c.frame_w);
        EXPECT_EQ(animator.current_frame()->h, c.frame_h);
        EXPECT_EQ(read_pixel(*animator.current_frame(), 0, 0), palette(1));
        // The loaded frames stay as they were; state and frame are kept.
        EXPECT_EQ(animator.sprite_map().find("idle")->front()->w, 101);
        EXPECT_EQ(animator.frame_index(), 1);
    }
}

}  // namespace
}  // namespace pelmarino
