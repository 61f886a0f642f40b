// Pausing, practice and restarting on one song's stage, on a manual clock: the
// song time and the judgement of a press with the song started part-way in,
// slower or faster, paused, or looped; and the pause menu as the stage loop
// runs it.
#include "conductor/conductor.hpp"
#include "conductor/pause_menu.hpp"

#include "conductor_stage.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace pelmarino {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::log_of;

// The lines of judging, holds, timed events and pausing; not the chart's sections.
std::vector<std::string> stage_lines(std::vector<std::string> lines) {
    std::erase_if(lines, [](const std::string& line) { return line.rfind("Section ", 0) == 0; });
    return lines;
}

// The player's notes: left at 1000 and 30500, down at 2000; a timed event at 500.
class PracticeStageTest : public testing_support::ConductorStage {
  protected:
    PracticeStageTest() {
        files_.write_song("practice", json::array({{1000, 0, 0}, {2000, 1, 0}, {30500, 0, 0}}),
                          json::array(), json::array({{500, {{"Change Scroll Speed", 2, ""}}}}));
    }
};

struct PracticeCase {
    const char* name;
    SongPlay play;
    // Real ms after the start: paused from the first to the second.
    std::optional<std::pair<std::int64_t, std::int64_t>> pause;
    std::int64_t press_ms;  // real ms after the start, a press of Left
    std::int64_t song_ms;   // the song time of the press
    const char* judged;     // "" when no note waits
};

class PracticeJudgementTest : public PracticeStageTest,
                              public ::testing::WithParamInterface<PracticeCase> {};

// The windows stay in real ms: at half rate 50 ms of the song late is 100 ms
// of real time ("bad"); at double rate 120 ms of the song is 60 ("good").
TEST_P(PracticeJudgementTest, ThePressIsJudgedAtItsSongTimeInRealMilliseconds) {
    const PracticeCase& c = GetParam();
    play_ = c.play;
    const auto conductor = stage("practice");
    const std::int64_t start = clock_.ticks_ms();
    const auto at = [&](std::int64_t real_ms) { clock_.set_ms(start + real_ms); };
    std::vector<std::string> lines =
        log_of([&] { conductor->update(conductor->get_song_time(), 16); });
    if (c.pause) {
        at(c.pause->first);
        log_of([&] { conductor->pause(); });
        EXPECT_TRUE(audio_.song_paused());
        at(c.pause->first + 1000);
        const std::int64_t still = conductor->get_song_time();
        // A press while paused judges nothing.
        EXPECT_THAT(stage_lines(log_of([&] {
                        conductor->handle_input(Event::key_down(SDLK_LEFT), still);
                        conductor->update(still, 16);
                    })),
                    IsEmpty());
        at(c.pause->second);
        EXPECT_EQ(conductor->get_song_time(), still);
        log_of([&] { conductor->resume(); });
        EXPECT_FALSE(audio_.song_paused());
    }
    at(c.press_ms);
    const std::int64_t t = conductor->get_song_time();
    EXPECT_EQ(t, c.song_ms) << c.name;
    for (const std::string& line : log_of([&] {
             conductor->update(t, 16);
             conductor->handle_input(Event::key_down(SDLK_LEFT), t);
         })) {
        lines.push_back(line);
    }
    const auto starting = [&](const char* prefix) {
        std::vector<std::string> kept;
        std::copy_if(lines.begin(), lines.end(), std::back_inserter(kept),
                     [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
        return kept;
    };
    if (*c.judged == '\0') {
        EXPECT_THAT(starting("You've"), IsEmpty()) << c.name;
    } else {
        EXPECT_THAT(starting("You've"), ElementsAre(std::string("You've Been Judged: ") + c.judged))
            << c.name;
    }
    // The timed event at 500 fires only when the play's notes start before it.
    EXPECT_EQ(starting("[EVENT]").size(), c.play.notes_from_ms <= 500 ? 1U : 0U) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Plays, PracticeJudgementTest,
    ::testing::Values(
        PracticeCase{"whole_song", {}, std::nullopt, 1040, 1040, "sick"},
        PracticeCase{"whole_song_60_late", {}, std::nullopt, 1060, 1060, "good"},
        // The note at 1000 was passed over: the press takes the one at 30500.
        PracticeCase{"from_30_s",
                     {.from_ms = 30'000, .notes_from_ms = 30'000},
                     std::nullopt,
                     500,
                     30'500,
                     "sick"},
        PracticeCase{"half_rate", {.rate = 0.5}, std::nullopt, 2100, 1050, "bad"},
        PracticeCase{"half_rate_on_time", {.rate = 0.5}, std::nullopt, 2000, 1000, "sick"},
        PracticeCase{"double_rate", {.rate = 2.0}, std::nullopt, 560, 1120, "good"},
        PracticeCase{
            "paused", {}, std::pair<std::int64_t, std::int64_t>{500, 10'500}, 11'040, 1040, "sick"},
        PracticeCase{"paused_at_half_rate_from_30_s",
                     {.from_ms = 30'000, .notes_from_ms = 30'000, .rate = 0.5},
                     std::pair<std::int64_t, std::int64_t>{200, 5'000},
                     5'800,
                     30'500,
                     "sick"},
        // A pass of the passage 30.2-31 s starts with a second's lead-in.
        PracticeCase{"loop", loop_play({30'200, 31'000}, 1.0), std::nullopt, 1300, 30'500, "sick"},
        // Notes after the passage's end are not played.
        PracticeCase{"loop_ends_before_the_note", loop_play({400, 900}, 1.0), std::nullopt, 1000,
                     1000, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// A pass ends once its last note can no longer be hit: 155 ms of real time
// after the passage's end (the late window and the late-press grace), 77.5 of
// the song at half rate.
TEST_F(PracticeStageTest, APassIsOverPastTheLateWindowOfItsEnd) {
    for (const auto& [rate, last_playing] :
         {std::pair{1.0, std::int64_t{31'155}}, std::pair{0.5, std::int64_t{31'077}}}) {
        play_ = loop_play({30'200, 31'000}, rate);
        const auto conductor = stage("practice");
        EXPECT_FALSE(conductor->pass_over(last_playing)) << rate;
        EXPECT_TRUE(conductor->pass_over(last_playing + 1)) << rate;
    }
    play_ = {};
    EXPECT_FALSE(stage("practice")->pass_over(1'000'000));
}

// A pass counts only its own notes, and at double rate a note is missed once
// no press can take it in real time: 155 ms late, 310 ms of the song.
TEST_F(PracticeStageTest, APassCountsItsOwnNotesAndMissesThemInRealTime) {
    play_ = loop_play({900, 2100}, 2.0);
    const auto conductor = stage("practice");
    const std::int64_t start = clock_.ticks_ms();
    const auto frame_at = [&](std::int64_t real_ms, bool press) {
        clock_.set_ms(start + real_ms);
        const std::int64_t t = conductor->get_song_time();
        log_of([&] {
            conductor->update(t, 16);
            if (press) {
                conductor->handle_input(Event::key_down(SDLK_LEFT), t);
            }
        });
        return t;
    };
    const ScoreTally& tally = conductor->tally();
    EXPECT_EQ(frame_at(520, true), 1040);  // the lead-in starts at 0
    EXPECT_EQ(tally.note_count(), 2U);
    EXPECT_EQ(tally.count(Judgement::sick), 1);
    EXPECT_EQ(frame_at(1155, false), 2310);
    EXPECT_EQ(tally.misses(), 0);
    EXPECT_EQ(frame_at(1156, false), 2312);
    EXPECT_EQ(tally.misses(), 1);
}

// Paused at 900 with the opponent's note due at 1000 and the player holding
// a hold note: nothing is auto-played or judged while paused, a key let go
// meanwhile lets the hold go, and the song goes on from 900.
using PausedStageTest = testing_support::ConductorStage;

TEST_F(PausedStageTest, NothingPlaysWhilePaused) {
    files_.write_song("held", json::array({{500, 0, 1000}}), json::array({{1000, 2, 0}}),
                      json::array());
    const auto conductor = stage("held");
    const std::int64_t start = clock_.ticks_ms();
    clock_.set_ms(start + 500);
    log_of([&] {
        conductor->update(500, 16);
        conductor->handle_input(Event::key_down(SDLK_LEFT), 500);
    });
    clock_.set_ms(start + 900);
    EXPECT_THAT(log_of([&] { conductor->pause(); }), ElementsAre("Song paused at 900"));
    clock_.set_ms(start + 3000);
    const std::int64_t t = conductor->get_song_time();
    EXPECT_EQ(t, 900);
    EXPECT_THAT(stage_lines(log_of([&] {
                    conductor->handle_input(Event::key_up(SDLK_LEFT), t);
                    conductor->update(t, 16);
                })),
                IsEmpty());
    const Note& opponent = conductor->lanes()[0]->note_handler().lane(Direction::up).front();
    EXPECT_FALSE(opponent.hit);
    EXPECT_FALSE(conductor->lanes()[1]->note_handler().lane(Direction::left).front().held);

    EXPECT_THAT(log_of([&] { conductor->resume(); }), ElementsAre("Song resumed at 900"));
    clock_.set_ms(start + 3010);
    EXPECT_EQ(conductor->get_song_time(), 910);
    // The hold let go meanwhile is missed; the opponent plays its note on time.
    EXPECT_THAT(stage_lines(log_of([&] { conductor->update(910, 16); })),
                ElementsAre("Hold note missed early on left at 910"));
    clock_.set_ms(start + 3100);
    log_of([&] { conductor->update(conductor->get_song_time(), 16); });
    EXPECT_TRUE(conductor->lanes()[0]->note_handler().lane(Direction::up).front().hit);
}

// The pause menu as the stage loop runs it: one batch of events a frame, and
// a copy of every frame shown.
class PauseLoopTest : public testing_support::ConductorStage {
  protected:
    PauseLoopTest() {
        files_.write_song("tune", json::array({{400, 0, 0}, {3000, 1, 0}, {9000, 2, 0}}),
                          json::array({{600, 3, 0}}), json::array());
    }

    struct Run {
        StageOutcome outcome;
        std::map<int, SurfacePtr> frames;  // those asked for
        int shown = 0;
        std::vector<std::string> lines;
        std::int64_t song_time;  // at the end
    };

    // Plays `frames` batches of events (a missing batch is an empty frame),
    // then quits.
    Run run(std::map<int, std::vector<Event>> batches, int frames, PauseChoices choices = {},
            std::vector<SideConfig> configs = {}, const std::set<int>& kept = {}) {
        conductor_ = stage("tune", configs.empty() ? sides() : configs);
        ScriptedEventSource events;
        for (int frame = 0; frame < frames; ++frame) {
            events.push_batch(batches[frame]);
        }
        events.push_batch({Event::quit()});
        FrameLimiter limiter(clock_);
        Run result{};
        StageLoopHooks hooks;
        hooks.screen = [&]() -> SDL_Surface& { return *screen_; };
        hooks.present = [&] {
            if (kept.contains(result.shown)) {
                result.frames[result.shown] = copy_surface(*screen_);
            }
            ++result.shown;
        };
        hooks.pause = choices;
        result.lines = stage_lines(
            log_of([&] { result.outcome = run_stage_loop(*conductor_, limiter, events, hooks); }));
        result.song_time = conductor_->get_song_time();
        return result;
    }

    static bool same_columns(const SDL_Surface& a, const SDL_Surface& b, int width) {
        for (int y = 0; y < a.h; ++y) {
            if (std::memcmp(static_cast<const char*>(a.pixels) + y * a.pitch,
                            static_cast<const char*>(b.pixels) + y * b.pitch,
                            static_cast<std::size_t>(width) * 4) != 0) {
                return false;
            }
        }
        return true;
    }
    static bool same(const SDL_Surface& a, const SDL_Surface& b) { return same_columns(a, b, a.w); }
    // The player's side, away from the menu and the countdown.
    static bool same_left_half(const SDL_Surface& a, const SDL_Surface& b) {
        return same_columns(a, b, 380);
    }

    std::unique_ptr<Conductor> conductor_;
};

// Frames of 16.67 ms, frame k at song time (k + 1) × 16.67. Escape in frame
// 10 (song time 183) pauses; the stage stands still whatever is pressed;
// Return in frame 90 resumes after two beats (1 s at 120 bpm, 60 frames);
// the song goes on from 183.
TEST_F(PauseLoopTest, APauseFreezesTheStageAndResumesWhereItStopped) {
    const Run run = this->run({{10, {Event::key_down(SDLK_ESCAPE)}},
                               {30, {Event::key_down(SDLK_LEFT)}},  // on the note at 400
                               {31, {Event::key_up(SDLK_LEFT)}},
                               {40, {Event::focus_lost()}},
                               {90, {Event::key_down(SDLK_RETURN)}}},
                              170, {.countdown_beats = 2}, {}, {11, 20, 80, 89, 91, 140});
    EXPECT_EQ(run.outcome, StageOutcome::leave);
    ASSERT_THAT(run.lines, Contains("Song paused at 183"));
    // One second apart, and before and after a press: the same picture.
    EXPECT_TRUE(same(*run.frames.at(20), *run.frames.at(80)));
    EXPECT_TRUE(same(*run.frames.at(11), *run.frames.at(89)));
    // Counting down, the number replaces the menu over the stage, which still stands.
    EXPECT_FALSE(same(*run.frames.at(89), *run.frames.at(91)));
    EXPECT_TRUE(same_left_half(*run.frames.at(91), *run.frames.at(140)));
    EXPECT_THAT(run.lines, Contains("Song resumed at 183"));
    EXPECT_THAT(run.lines, ::testing::Not(Contains(::testing::StartsWith("You've Been Judged"))));
    // The countdown ends in frame 149; 21 frames later the song is 350 ms on.
    EXPECT_NEAR(static_cast<double>(run.song_time), 183 + 21 * 1000.0 / 60, 17);
}

struct MenuCase {
    const char* name;
    std::vector<Event> keys;  // one a frame after the pause
    StageOutcome outcome;
    bool song_stopped;
};

class PauseMenuTest : public PauseLoopTest, public ::testing::WithParamInterface<MenuCase> {};

TEST_P(PauseMenuTest, TheMenuEndsTheStageAsChosen) {
    const MenuCase& c = GetParam();
    std::map<int, std::vector<Event>> batches{{5, {Event::key_down(SDLK_ESCAPE)}}};
    int frame = 6;
    for (const Event& key : c.keys) {
        batches[frame++] = {key};
    }
    const Run run = this->run(batches, frame + 5, {.countdown_beats = 0});
    EXPECT_EQ(run.outcome, c.outcome) << c.name;
    EXPECT_EQ(run.shown, frame) << c.name;
    // Leaving ends the paused song; a restart's new stage replaces it.
    EXPECT_EQ(audio_.song_paused(), !c.song_stopped) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Choices, PauseMenuTest,
    ::testing::Values(MenuCase{"restart_by_keys",
                               {Event::key_down(SDLK_DOWN, ""), Event::key_down(SDLK_RETURN, "\r")},
                               StageOutcome::restart,
                               false},
                      MenuCase{"leave_by_keys_wrapping_up",
                               {Event::key_down(SDLK_UP), Event::key_down(SDLK_KP_ENTER)},
                               StageOutcome::leave,
                               true},
                      MenuCase{"restart_by_pad",
                               {Event::pad_down(0, SDL_CONTROLLER_BUTTON_DPAD_DOWN),
                                Event::pad_down(0, SDL_CONTROLLER_BUTTON_A)},
                               StageOutcome::restart,
                               false},
                      // Resume, Restart and Leave the song lie at y 307, 377 and 447 on
                      // this canvas, 440 wide and 56 high, centred.
                      MenuCase{"restart_by_mouse",
                               {Event::mouse_motion(640, 420),
                                Event::mouse_down(640, 420, SDL_BUTTON_LEFT)},
                               StageOutcome::restart,
                               false}),
    [](const auto& info) { return std::string(info.param.name); });

// What pauses: Escape, Return and the pad's start, unless bound to a lane;
// the window losing the focus. A lane key does not.
TEST_F(PauseLoopTest, EscapeReturnStartAndFocusLossPause) {
    struct Case {
        const char* name;
        Event event;
        bool bound;  // Return and start bound to the left lane
        bool pauses;
    };
    const Case cases[] = {
        {"escape", Event::key_down(SDLK_ESCAPE), false, true},
        {"return", Event::key_down(SDLK_RETURN), false, true},
        {"return_bound", Event::key_down(SDLK_RETURN), true, false},
        {"start", Event::pad_down(0, SDL_CONTROLLER_BUTTON_START), false, true},
        {"start_bound", Event::pad_down(0, SDL_CONTROLLER_BUTTON_START), true, false},
        {"focus_lost", Event::focus_lost(), false, true},
        {"lane_key", Event::key_down(SDLK_LEFT), false, false},
    };
    for (const Case& c : cases) {
        std::vector<SideConfig> configs = sides();
        if (c.bound) {
            configs[1].key_map[SDLK_RETURN] = Direction::left;
            configs[1].pad_map[SDL_CONTROLLER_BUTTON_START] = Direction::left;
        }
        const Run run = this->run({{3, {c.event}}}, 6, {}, configs);
        EXPECT_EQ(conductor_->paused(), c.pauses) << c.name;
        EXPECT_EQ(std::count_if(run.lines.begin(), run.lines.end(),
                                [](const std::string& line) {
                                    return line.rfind("Song paused at ", 0) == 0;
                                }),
                  c.pauses ? 1 : 0)
            << c.name;
    }
}

// The practice rows: Left and Right move the rate by 0.05 while paused, and
// the song plays on at it; "Loop from here" ends the pass and sets a loop from
// the paused time to the end of the song's last note.
TEST_F(PauseLoopTest, ThePracticeRowsChangeTheRateAndLoopFromHere) {
    const Run slower = run({{5, {Event::key_down(SDLK_ESCAPE)}},
                            {6, {Event::key_down(SDLK_DOWN)}},
                            {7, {Event::key_down(SDLK_DOWN)}},
                            {8, {Event::key_down(SDLK_LEFT)}},
                            {9, {Event::key_down(SDLK_LEFT)}},
                            {10, {Event::key_down(SDLK_ESCAPE)}}},
                           70, {.countdown_beats = 0, .practice = true});
    EXPECT_EQ(conductor_->play().rate, 0.9);
    EXPECT_EQ(conductor_->lanes()[1]->note_handler().rate(), 0.9);
    // Paused at 100, then 60 frames (a second) at 0.9.
    EXPECT_NEAR(static_cast<double>(slower.song_time), 100 + 900, 2);

    const Run looped = run({{5, {Event::key_down(SDLK_ESCAPE)}},
                            {6, {Event::key_down(SDLK_DOWN)}},
                            {7, {Event::key_down(SDLK_DOWN)}},
                            {8, {Event::key_down(SDLK_RIGHT)}},
                            {9, {Event::key_down(SDLK_DOWN)}},
                            {10, {Event::key_down(SDLK_RETURN)}}},
                           20, {.countdown_beats = 0, .practice = true});
    EXPECT_EQ(looped.outcome, StageOutcome::restart);
    EXPECT_EQ(conductor_->play(),
              (SongPlay{.from_ms = 0, .notes_from_ms = 100, .notes_until_ms = 9000, .rate = 1.05}));
    EXPECT_THAT(looped.lines, Contains("Looping 0:00.100 to 0:09.000"));
}

}  // namespace
}  // namespace pelmarino
