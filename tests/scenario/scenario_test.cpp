/*
 * Plays input scripts against a clock moved by hand and checks which events a game loop would
 * receive. Script text goes through parse_script into a Driver; most tests then repeat poll, a
 * clock step and frame_shown, and compare what describe makes of each batch. The order matters:
 * poll hands over what is due on the current frame at the clock's present time, and frame_shown
 * then ends that frame, saves a capture that is due and throws once the game runs on too long. The
 * last test needs no Driver, as bad scripts fail while being parsed.
 */
#include "scenario/scenario.hpp"

#include "core/error.hpp"
#include "core/utf8_path.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

namespace pelmarino::scenario {
namespace {

using ::testing::HasSubstr;

// Each event becomes one word followed by a space, in the order received, so a whole batch
// compares as one string and an empty batch gives "". Event times are left out, and so is the
// position of a mouse motion; a test that cares about time reads time_ns itself.
std::string describe(const std::vector<Event>& events) {
    std::string out;
    for (const Event& e : events) {
        switch (e.type) {
            case Event::Type::key_down:
                // The text is added raw after the second colon: Return ends in a real carriage
                // return, and a key that types nothing leaves the colon bare, as in "down:Left: ".
                out += (e.repeat ? "again:" : "down:") + std::string(SDL_GetKeyName(e.key)) + ":" +
                       e.text + " ";
                break;
            case Event::Type::key_up:
                out += "up:" + std::string(SDL_GetKeyName(e.key)) + " ";
                break;
            case Event::Type::quit:
                out += "quit ";
                break;
            case Event::Type::resize:
                out += "resize:" + std::to_string(e.width) + "x" + std::to_string(e.height) + " ";
                break;
            case Event::Type::pad_down:
                out +=
                    "pad-down:" + std::string(SDL_GameControllerGetStringForButton(e.button)) + " ";
                break;
            case Event::Type::pad_up:
                out +=
                    "pad-up:" + std::string(SDL_GameControllerGetStringForButton(e.button)) + " ";
                break;
            case Event::Type::pad_added:
                out += "pad-added ";
                break;
            case Event::Type::pad_removed:
                out += "pad-removed ";
                break;
            case Event::Type::mouse_motion:
                out += "mouse ";
                break;
            case Event::Type::mouse_down:
                // The button appears as its SDL number, so a left click reads "click:1@..." and a
                // middle click "click:2@...".
                out += "click:" + std::to_string(e.mouse_button) + "@" + std::to_string(e.x) + "," +
                       std::to_string(e.y) + " ";
                break;
            case Event::Type::mouse_wheel:
                out += "wheel:" + std::to_string(e.wheel) + " ";
                break;
            case Event::Type::focus_lost:
                out += "focus-lost ";
                break;
        }
    }
    return out;
}

TEST(ScenarioScriptTest, StepsComeOutOnTheirFramesAndTimes) {
    // The frame 6 lines stand before those of frames 3 and 4, so the expected strings also show
    // that a step runs on its own frame whatever its place in the script.
    const auto steps = parse_script(R"(# start the game
frame 0 key Return
frame 2 type "Hi"    # two letters in one frame
frame 2 down Left
frame 5 up Left
100ms key A "A"
frame 6 resize 800 600
frame 6 capture out/a.png
frame 3 wheel up
frame 3 wheel down 3
frame 4 click left
frame 4 click middle 40 60
frame 4 focus-lost
frame 7 quit
)",
                                    "play.txt");
    // The clock moves only when told to, so frame n is polled at exactly 16 * n ms.
    ManualClock clock;
    Driver driver(steps, clock);
    std::vector<std::string> frames;
    for (int frame = 0; frame < 8; ++frame) {
        frames.push_back(describe(driver.poll()));
        clock.advance_ms(16);
        driver.frame_shown(*make_surface(4, 4));  // capture skipped below
        // Stopping here leaves out the resize and capture of frame 6, so no out/a.png is written.
        // The 100ms key is not reached either: frame 5 is polled at 80 ms, and the first poll past
        // 100 ms would be frame 7 at 112 ms.
        if (frame == 5) {
            break;
        }
    }
    // A frame's key step goes down on that frame and comes up on the next. Return gets its
    // carriage return without the script giving any text.
    EXPECT_EQ(frames[0], "down:Return:\r ");
    EXPECT_EQ(frames[1], "up:Return ");
    EXPECT_EQ(frames[2], "down:H:H down:I:i down:Left: ");
    // Releases left over from the frame before come ahead of this frame's own steps. A wheel step
    // without a number turns one notch, and down is negative.
    EXPECT_EQ(frames[3], "up:H up:I wheel:1 wheel:-3 ");
    // A click without coordinates lands at 640,360; given ones are used as they are.
    EXPECT_EQ(frames[4], "click:1@640,360 click:2@40,60 focus-lost ");
    EXPECT_EQ(frames[5], "up:Left ");
    EXPECT_FALSE(driver.finished());
}

// A held key with auto-repeat, 16 ms frames: down at frame 2 (32 ms), repeats
// from 100 ms later every 30 ms (132, 162, 192, ...) until the up at frame 20
// (320 ms); A held with its text, repeating one interval after its down, and
// pressed again without repeat, which ends its repeats; B held with a delay
// past the end of the clock, which never repeats.
TEST(ScenarioScriptTest, HeldKeysRepeatUntilTheirUp) {
    // B's interval and delay are the largest signed 64-bit number, where a plain sum with the
    // clock or a conversion to nanoseconds would overflow. An overflow could show up as a repeat
    // of B among the frames below.
    const auto steps = parse_script(R"(frame 2 down Left repeat 30ms after 100ms
frame 20 up Left
frame 3 down A "a" repeat 40ms
frame 7 down A "b"
frame 4 down B repeat 9223372036854775807ms after 9223372036854775807ms
)",
                                    "held.txt");
    ManualClock clock;
    Driver driver(steps, clock);
    std::vector<std::string> frames;
    for (int frame = 0; frame < 24; ++frame) {
        frames.push_back(describe(driver.poll()));
        clock.advance_ms(16);
        driver.frame_shown(*make_surface(4, 4));
    }
    // A repeat comes out on the first frame polled at or after its time. For Left, 132 ms waits
    // for frame 9 (144 ms), 162 for frame 11 (176 ms), and 192 falls exactly on frame 12. The one
    // due at 312 ms shares frame 20 with the release and comes before it.
    const std::vector<std::string> expected{"",
                                            "",
                                            "down:Left: ",
                                            "down:A:a ",
                                            "down:B:b ",
                                            "",
                                            "again:A:a ",  // 88 ms: A's first repeat
                                            "down:A:b ",
                                            "",
                                            "again:Left: ",
                                            "",
                                            "again:Left: ",
                                            "again:Left: ",
                                            "",
                                            "again:Left: ",
                                            "",
                                            "again:Left: ",
                                            "",
                                            "again:Left: ",
                                            "",
                                            "again:Left: up:Left ",
                                            "",
                                            "",
                                            ""};
    EXPECT_EQ(frames, expected);
}

TEST(ScenarioScriptTest, TimesFollowTheClockAndCapturesSaveTheFrame) {
    Platform platform;
    const auto dir = std::filesystem::temp_directory_path() / "pelmarino-scenario-test";
    // A picture left by a run that stopped early would make the check before the capture fail.
    std::filesystem::remove_all(dir);
    // Forward slashes: a script's quoted text takes backslash escapes.
    const std::string shot = path_text(dir / "shots" / "x.png");
    ManualClock clock;
    // The 3 is how many frames may still be shown after the last step before frame_shown throws.
    Driver driver(parse_script("40ms key A \"A\"\n50ms capture \"" + shot + "\"\n", "s.txt"), clock,
                  3);
    auto canvas = make_surface(8, 8);
    fill(*canvas, {10, 20, 30, 255});
    EXPECT_EQ(describe(driver.poll()), "");
    clock.advance_ms(33);
    driver.frame_shown(*canvas);
    clock.advance_ms(33);
    // Both steps are overdue at 66 ms. A timed key comes up 1 ms after its down, so one poll can
    // hold both, unlike a frame's key step.
    EXPECT_EQ(describe(driver.poll()), "down:A:A up:A ");
    // The capture is due by now but waits for frame_shown, which brings the finished picture.
    EXPECT_FALSE(std::filesystem::exists(shot));
    driver.frame_shown(*canvas);
    // The "shots" folder did not exist, so the capture has to make it as well. Asserted because
    // the next line loads the file.
    ASSERT_TRUE(std::filesystem::exists(shot));
    EXPECT_EQ(read_pixel(*load_image(shot, Alpha::per_pixel), 3, 3), (Color{10, 20, 30, 255}));
    EXPECT_TRUE(driver.finished());
    // A game that runs on past the last step is stopped by an error.
    driver.frame_shown(*canvas);
    driver.frame_shown(*canvas);
    driver.frame_shown(*canvas);
    // The three calls above use up the allowance of 3; this fourth one goes over it.
    EXPECT_THROW(driver.frame_shown(*canvas), Error);
    std::filesystem::remove_all(dir);
}

// A timed step's events carry the step's own time, however late the frame
// that hands them over; a frame step's carry that frame's time. Calibration
// times taps by this.
TEST(ScenarioScriptTest, EventsCarryTheTimeTheyHappened) {
    ManualClock clock;
    Driver driver(parse_script("40ms key A\nframe 1 key B\n1000ms down C repeat 30ms\n", "s.txt"),
                  clock);
    auto canvas = make_surface(8, 8);
    clock.set_ms(75);  // one long frame: the 40 ms step comes 35 ms late
    const auto first = driver.poll();
    // A letter key without text in the script types its small letter.
    ASSERT_EQ(describe(first), "down:A:a up:A ");
    EXPECT_EQ(first[0].time_ns, 40'000'000);
    EXPECT_EQ(first[1].time_ns, 41'000'000);
    driver.frame_shown(*canvas);
    clock.set_ms(100);
    const auto second = driver.poll();
    ASSERT_EQ(describe(second), "down:B:b ");
    EXPECT_EQ(second[0].time_ns, 100'000'000);
    driver.frame_shown(*canvas);
    clock.set_ms(1010);
    const auto third = driver.poll();
    // Times within one batch need not rise: B's release belongs to this frame and carries 1010 ms,
    // yet it comes before C's down, which keeps its scripted 1000 ms.
    ASSERT_EQ(describe(third), "up:B down:C:c ");
    EXPECT_EQ(third[0].time_ns, 1'010'000'000);
    EXPECT_EQ(third[1].time_ns, 1'000'000'000);
    driver.frame_shown(*canvas);
    clock.set_ms(1070);
    const auto fourth = driver.poll();
    // Repeats count from when the down was handed over (1010 ms).
    ASSERT_EQ(describe(fourth), "again:C:c again:C:c ");
    // Both missed repeats are handed over, not merged into one: 1010 + 30 = 1040 ms, and 1010 + 60
    // = 1070 ms, which counts as due at a poll of exactly 1070 ms.
    EXPECT_EQ(fourth[0].time_ns, 1'040'000'000);
    EXPECT_EQ(fourth[1].time_ns, 1'070'000'000);
}

// Pad steps press the buttons of a virtual pad plugged in at the start, and
// the game sees them as SDL reports them: the pad's arrival, its buttons going
// down and up on their frames, and its removal.
TEST(ScenarioScriptTest, PadStepsTravelSdlsGamepadPath) {
    Platform platform;
    const auto steps = parse_script(R"(frame 1 down pad:dpleft
frame 2 key Return
frame 3 up pad:dpleft
frame 4 key pad:a
frame 6 down pad:start
frame 7 unplug
frame 8 quit
)",
                                    "pads.txt");
    ManualClock clock;
    Driver driver(steps, clock);
    std::vector<std::string> frames;
    for (int frame = 0; frame < 9; ++frame) {
        frames.push_back(describe(driver.poll()));
        clock.advance_ms(16);
        driver.frame_shown(*make_surface(4, 4));
    }
    // One entry for each frame from 0 to 8. On frame 7 the unplug releases the start button, still
    // held since frame 6, before the pad goes, though the script has no up step for it.
    const std::vector<std::string> expected{
        "pad-added ",  "pad-down:dpleft ", "down:Return:\r ", "up:Return pad-up:dpleft ",
        "pad-down:a ", "pad-up:a ",        "pad-down:start ", "pad-up:start pad-removed ",
        "quit ",
    };
    EXPECT_EQ(frames, expected);
}

TEST(ScenarioScriptTest, BadLinesNameTheirNumberAndCause) {
    struct Case {
        const char* script;
        const char* message;
    };
    // Each message is only looked for inside the error text, so many entries leave out the file
    // name. The first script has a good line before the bad one, which shows that lines are
    // counted from 1 and not always reported as the first.
    const Case cases[] = {
        {"frame 1 key Return\nframe x key A\n", "s.txt: line 2: frame \"x\" is not a whole number"},
        {"frame 1 jump\n", "s.txt: line 1: unknown action \"jump\""},
        {"frame 1 key NoSuchKey\n", "s.txt: line 1: unknown key \"NoSuchKey\""},
        {"later key A\n", "s.txt: line 1: a step starts with"},
        {"frame 1 type \"open\n", "s.txt: line 1: unclosed quote"},
        {"frame 1 resize 800\n", "s.txt: line 1: expected a width and a height"},
        {"frame 1\n", "s.txt: line 1: expected an action"},
        {"-5ms quit\n", "s.txt: line 1: time \"-5\" is not a whole number"},
        {"frame 1 down A repeat\n", "s.txt: line 1: expected \"repeat EVERYms\""},
        {"frame 1 down A repeat 30\n", "line 1: expected the repeat interval in ms"},
        {"frame 1 down A repeat 0ms\n", "line 1: the repeat interval must be at least 1ms"},
        {"frame 1 down A repeat 30ms later 5ms\n", "line 1: expected \"repeat EVERYms\""},
        {"frame 1 down A repeat 30ms after\n", "line 1: expected \"repeat EVERYms\""},
        {"frame 1 down A \"a\" hold\n", "line 1: expected \"repeat EVERYms\""},
        {"frame 1 key A repeat 30ms\n", "line 1: expected a key name and optionally"},
        {"frame 1 down pad:dplft\n", "line 1: unknown pad button \"pad:dplft\""},
        {"frame 1 up pad:\n", "line 1: unknown pad button \"pad:\""},
        {"frame 1 down pad:a repeat 30ms\n", "line 1: expected a pad button alone"},
        {"frame 1 key pad:a \"a\"\n", "line 1: expected a pad button alone"},
        {"frame 1 unplug now\n", "line 1: expected nothing after unplug"},
        {"frame 1 wheel\n", "line 1: expected up or down"},
        {"frame 1 wheel left\n", "line 1: the wheel turns up or down, not \"left\""},
        {"frame 1 wheel up 0\n", "line 1: the wheel turns 1 to 100 notches"},
        {"frame 1 click\n", "line 1: expected left, middle or right"},
        {"frame 1 click back\n", "line 1: unknown mouse button \"back\""},
        {"frame 1 click left 5\n", "line 1: expected left, middle or right"},
        {"frame 1 click left 5 y\n", "line 1: y \"y\" is not a whole number"},
        {"frame 1 focus-lost 2\n", "line 1: expected nothing after focus-lost"},
    };
    for (const auto& c : cases) {
        // Only parsing happens here, so each fault has to be found before any step is played. The
        // script is printed on failure to tell which entry it was.
        EXPECT_THAT([&] { parse_script(c.script, "s.txt"); },
                    ::testing::ThrowsMessage<Error>(HasSubstr(c.message)))
            << c.script;
    }
}

}  // namespace
}  // namespace pelmarino::scenario
