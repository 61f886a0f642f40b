// One song's stage on a manual clock: chart, sides, music layouts, timed
// events, the video overlay and the stage loop.
#include "conductor/conductor.hpp"

#include "conductor_stage.hpp"
#include "core/utf8_path.hpp"
#include "speakers.hpp"
#include "tools/video_source.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <algorithm>
#include <chrono>
#include <cmath>

#include <opencv2/core.hpp>
#if __has_include(<opencv2/videoio.hpp>)
#include <opencv2/videoio.hpp>
#define PELMARINO_TEST_VIDEO_WRITER 1
#endif

namespace pelmarino {
namespace {

using nlohmann::json;
using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing_support::log_of;
using testing_support::SongAudio;

class ConductorTest : public testing_support::ConductorStage {
  protected:
    // With `speakers_delay_ms`, the stage's audio goes to SDL's disk driver.
    explicit ConductorTest(std::optional<int> speakers_delay_ms = std::nullopt)
        : ConductorStage(speakers_delay_ms) {}

    // A 30 fps video of one solid colour (blue, green, red); empty when no writer is built in.
    std::string video(const std::string& name, cv::Scalar bgr, int frames) {
#ifndef PELMARINO_TEST_VIDEO_WRITER
        (void)name, (void)bgr, (void)frames;
        return {};
#else
        cv::VideoWriter writer(utf8_path(content_.path() / name),
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30.0, cv::Size(8, 8));
        if (!writer.isOpened()) {
            return {};
        }
        for (int i = 0; i < frames; ++i) {
            writer.write(cv::Mat(8, 8, CV_8UC3, bgr));
        }
        return name;
#endif
    }
};

TEST_F(ConductorTest, SidesFollowTheirConfigs) {
    files_.write_song("duet", json::array({{1000, 0, 0}, {1200, 1, 0}}),
                      json::array({{1500, 3, 0}}), json::array());
    const auto conductor = stage("duet");
    ASSERT_EQ(conductor->lanes().size(), 2u);
    LaneManager& opponent = *conductor->lanes()[0];
    LaneManager& player = *conductor->lanes()[1];
    EXPECT_EQ(opponent.name(), "opponent");
    EXPECT_FALSE(opponent.is_player());
    EXPECT_EQ(opponent.lane_positions(), default_lane_positions(900));
    EXPECT_EQ(player.lane_positions(), default_lane_positions(350));
    EXPECT_EQ(player.key_map(), stage_key_map());
    EXPECT_EQ(conductor->judgement_splash().center(), (Point{640, 180}));
    EXPECT_EQ(opponent.chart_handler().chart().size(), 1u);
    EXPECT_EQ(player.chart_handler().chart().size(), 2u);
    EXPECT_EQ(opponent.scroll_speed(), 0.3);
    EXPECT_EQ(player.bpm(), 120.0);

    // "player" without "is_player" gets the player's notes and the splash, but
    // plays itself; a second "player" gets them too.
    CharacterAnimator extra(testing_support::one_frame_character(), {0, 0});
    const auto doubled = stage("duet", {{.name = "player", .animator = player_, .arrow_x = 350},
                                        {.name = "player", .animator = extra, .arrow_x = 900}});
    clock_.advance_ms(1000);
    log_of([&] { doubled->update(doubled->get_song_time(), 16); });
    for (const auto& lane : doubled->lanes()) {
        EXPECT_EQ(lane->chart_handler().chart().size(), 2u);
        ASSERT_EQ(lane->note_handler().lane(Direction::left).size(), 1u);
        EXPECT_TRUE(lane->note_handler().lane(Direction::left).front().hit);  // auto-played
    }
    // Auto-play shows no word, even on a side that has the splash.
    EXPECT_FALSE(doubled->judgement_splash().showing());
}

TEST_F(ConductorTest, TheSongClockStartsWithTheMusic) {
    struct Case {
        SongAudio audio;
        bool channels;
    };
    for (const Case& c : {Case{SongAudio::two_tracks, true}, Case{SongAudio::both, true},
                          Case{SongAudio::mp3, false}, Case{SongAudio::one_ogg, false},
                          Case{SongAudio::mp3_and_ogg, false}}) {
        SCOPED_TRACE(static_cast<int>(c.audio));
        const std::string song = "song" + std::to_string(static_cast<int>(c.audio));
        files_.write_song(song, json::array(), json::array(), json::array(), c.audio);
        const auto conductor = std::make_unique<Conductor>(song, frames_, *screen_, sides(),
                                                           StageServices{clock_, audio_});
        EXPECT_EQ(conductor->start_time(), clock_.ticks_ms());
        EXPECT_EQ(conductor->inst_channel(), c.channels ? std::optional<int>(0) : std::nullopt);
        EXPECT_EQ(conductor->voices_channel(), c.channels ? std::optional<int>(1) : std::nullopt);
        EXPECT_EQ(conductor->get_song_time(), 0);
        clock_.advance_ms(250);
        EXPECT_EQ(conductor->get_song_time(), 250);
    }
    // A folder with neither layout cannot start a song clock.
    files_.write_song("mute", json::array(), json::array(), json::array(), SongAudio::none);
    EXPECT_THAT(
        [&] {
            Conductor("mute", frames_, *screen_, sides(), StageServices{clock_, audio_});
        },
        ::testing::ThrowsMessage<Error>(
            ::testing::HasSubstr("assets/minigame/songs/mute: no song audio")));
}

class ConductorOnSpeakersTest : public ConductorTest {
  protected:
    ConductorOnSpeakersTest() : ConductorTest(1) {}
};

// The instrumental clicks at 0.1 s, the vocals (mono, and long enough that
// decoding them whole would take many buffers) at 0.3 s. What reaches the
// speakers has the clicks 0.2 s apart to the sample, and the instrumental's
// 0.1 s after the first sample of one audio callback's buffer.
TEST_F(ConductorOnSpeakersTest, BothTracksStartAtTheSameSample) {
    ASSERT_FALSE(audio_.silent());
    files_.write_song("duo", json::array(), json::array(), json::array(), SongAudio::none);
    files_.write_tracks("duo", testing_support::click_track(1.0, 0.1),
                        testing_support::click_track(6.0, 0.3));
    const auto conductor = stage("duo");
    EXPECT_EQ(conductor->start_time(), clock_.ticks_ms());

    constexpr int kLoud = 12000;
    std::optional<std::size_t> inst;
    std::optional<std::size_t> voices;
    // The device writes on its own thread: read until both clicks are there.
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!voices && std::chrono::steady_clock::now() < give_up) {
        SDL_Delay(5);
        const auto written = speakers_->samples();
        inst = pelmarino::testing::onset(written, 0, kLoud);
        voices = inst ? pelmarino::testing::onset(written, *inst + 441, kLoud) : std::nullopt;
    }
    ASSERT_TRUE(voices) << "the clicks never reached the speakers";
    RecordProperty("clicks_apart_frames", static_cast<int>(*voices - *inst));
    EXPECT_NEAR(static_cast<double>(*voices - *inst), 8820.0, 2.0);
    // The click's own samples reach that level a few samples into its burst.
    std::size_t lead = 0;
    while (0.9 * std::sin(2 * 3.14159265358979 * 1000.0 * static_cast<double>(lead) / 44100) *
               32767 <
           kLoud) {
        ++lead;
    }
    ASSERT_GE(*inst, 4410 + lead);
    const std::size_t into_buffer = (*inst - 4410 - lead) % 1024;
    RecordProperty("start_into_buffer_frames", static_cast<int>(into_buffer));
    EXPECT_TRUE(into_buffer <= 2 || into_buffer >= 1022) << into_buffer;
}

// What the song's tracks give the device at the player's volumes. The
// instrumental clicks at 0.1 s and the vocals at 0.3 s, over quiet noise.
class SongVolumeTest : public ConductorOnSpeakersTest {
  protected:
    SongVolumeTest() {
        files_.write_song("duo", json::array(), json::array(), json::array(), SongAudio::none);
        files_.write_tracks("duo", testing_support::click_track(0.5, 0.1),
                            testing_support::click_track(0.5, 0.3));
    }

    // The stereo samples the song gives the device in its first second, at `volume`.
    std::vector<std::int16_t> song_at(const settings::Volume& volume) {
        audio_.set_gains(audio_gains(volume));
        const std::size_t from = speakers_->samples().size();
        const auto conductor = stage("duo");
        std::vector<std::int16_t> written;
        // The device writes on its own thread: read until a second is there.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (written.size() < from + 2 * 44100 && std::chrono::steady_clock::now() < give_up) {
            SDL_Delay(5);
            written = speakers_->samples();
        }
        EXPECT_GE(written.size(), from + 2 * 44100);
        return {written.begin() + static_cast<std::ptrdiff_t>(from), written.end()};
    }

    static int peak(const std::vector<std::int16_t>& stereo, std::size_t frame,
                    std::size_t frames) {
        int loudest = 0;
        for (std::size_t i = 2 * frame; i < std::min(stereo.size(), 2 * (frame + frames)); ++i) {
            loudest = std::max(loudest, std::abs(static_cast<int>(stereo[i])));
        }
        return loudest;
    }

    static constexpr int kClick = 29490;         // 0.9 of full scale
    static constexpr std::size_t kApart = 8820;  // 0.2 s between the clicks
};

TEST_F(SongVolumeTest, MasterZeroOrBothTracksAtZeroGiveTheDeviceSilence) {
    ASSERT_FALSE(audio_.silent());
    for (const settings::Volume volume :
         {settings::Volume{0, 100, 100, 100}, settings::Volume{100, 100, 0, 0}}) {
        const std::vector<std::int16_t> song = song_at(volume);
        EXPECT_EQ(peak(song, 0, song.size() / 2), 0);
    }
    // The title music's volume is not the song's.
    const std::vector<std::int16_t> song = song_at({100, 0, 100, 100});
    EXPECT_GT(peak(song, 0, song.size() / 2), kClick * 8 / 10);
}

TEST_F(SongVolumeTest, EachTrackPlaysAtMasterTimesItsOwnVolume) {
    ASSERT_FALSE(audio_.silent());
    // Half the master, half the vocals: the click of the instrumental at a
    // half, that of the vocals at a quarter.
    std::vector<std::int16_t> song = song_at({50, 100, 100, 50});
    const std::optional<std::size_t> inst = pelmarino::testing::onset(song, 0, kClick / 4);
    ASSERT_TRUE(inst);
    EXPECT_NEAR(peak(song, *inst, 200), kClick / 2, kClick / 10);
    EXPECT_NEAR(peak(song, *inst + kApart - 100, 400), kClick / 4, kClick / 10);

    // The instrumental silent: the first click is the vocals', 0.2 s after
    // where the instrumental's would be.
    song = song_at({100, 100, 0, 100});
    const std::optional<std::size_t> voices = pelmarino::testing::onset(song, 0, kClick / 4);
    ASSERT_TRUE(voices);
    ASSERT_GE(*voices, kApart);
    EXPECT_LT(peak(song, *voices - kApart - 200, 400), 1500);  // noise of the vocals only
    EXPECT_NEAR(peak(song, *voices, 200), kClick, kClick / 10);
}

TEST_F(ConductorTest, AMissingChartEndsTheStageWithAnError) {
    try {
        stage("absent");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(e.what(), ::testing::HasSubstr("assets/minigame/songs/absent/absent.json"));
    }
}

// Entries at 0 fire in the first frame, in chart order; the side number picks
// one side, an empty one every side.
TEST_F(ConductorTest, TimedEventsSetScrollSpeeds) {
    files_.write_song("speeds", json::array(), json::array(),
                      json::array({{0, {{"Change Scroll Speed", "1.5", ""}}},
                                   {0, {{"Change Scroll Speed", "2", "1"}}},
                                   {400, {{"Change Scroll Speed", 3, "0"}}}}));
    const auto conductor = stage("speeds");
    clock_.advance_ms(16);
    EXPECT_THAT(log_of([&] { conductor->update(conductor->get_song_time(), 16); }),
                ElementsAre("[EVENT] Change Scroll Speed to 1.5 (lane None)",
                            "Set scroll speed: 1.5 (lane None)",
                            "[EVENT] Change Scroll Speed to 2.0 (lane 1)",
                            "Set scroll speed: 2.0 (lane 1)"));
    EXPECT_EQ(conductor->lanes()[0]->scroll_speed(), 1.5);
    EXPECT_EQ(conductor->lanes()[1]->scroll_speed(), 2.0);
    clock_.advance_ms(400);
    log_of([&] { conductor->update(conductor->get_song_time(), 16); });
    EXPECT_EQ(conductor->lanes()[0]->scroll_speed(), 3.0);
    EXPECT_EQ(conductor->lanes()[1]->scroll_speed(), 2.0);

    struct Case {
        std::int64_t lane;
        double speed;
        std::string line;
    };
    for (const Case& c : {Case{5, 1.25, "Set scroll speed: 1.25 (lane 5)"},
                          Case{-1, -0.5, "Set scroll speed: -0.5 (lane -1)"},
                          Case{2, 4.0, "Set scroll speed: 4.0 (lane 2)"}}) {
        EXPECT_THAT(log_of([&] { conductor->set_scroll_speed(c.speed, c.lane); }),
                    ElementsAre(c.line));
        for (const auto& side : conductor->lanes()) {
            EXPECT_EQ(side->scroll_speed(), c.speed);
        }
    }
}

// Two videos in one entry: the second replaces the first in the same frame and
// its picture covers both sides.
TEST_F(ConductorTest, AVideoReplacesAnotherInTheSameFrame) {
    const std::string first = video("first.avi", {0, 0, 255}, 3);
    const std::string second = video("second.avi", {0, 255, 0}, 3);
    if (first.empty() || second.empty()) {
        GTEST_SKIP() << "no video writer available in this OpenCV build";
    }
    files_.write_song("clip", json::array(), json::array(),
                      json::array({{100, {{"vid", first, ""}, {"vid", second, ""}}}}));
    const auto conductor = stage("clip");
    clock_.advance_ms(100);
    EXPECT_THAT(log_of([&] { conductor->update(conductor->get_song_time(), 16); }),
                ElementsAre("[EVENT] Play video: first.avi", "[EVENT] Play video: second.avi"));
    ASSERT_TRUE(conductor->video_active());
    conductor->draw(conductor->get_song_time());
    const Color shown = read_pixel(*screen_, 1279, 719);
    EXPECT_LT(shown.r, 16);
    EXPECT_GT(shown.g, 240);

    // Three frames at 30 per second: over after the update that finds no fourth.
    for (int i = 0; i < 3; ++i) {
        conductor->update(conductor->get_song_time(), 34);
    }
    EXPECT_FALSE(conductor->video_active());
    ASSERT_NE(conductor->video_player(), nullptr);
    EXPECT_TRUE(conductor->video_player()->done());
}

TEST_F(ConductorTest, AnUnreadableVideoEndsInTheUpdateThatStartedIt) {
    files_.write_song("novid", json::array(), json::array(), json::array({{0, {{"vid", "", ""}}}}));
    const auto conductor = stage("novid");
    const auto log = log_of([&] { conductor->update(conductor->get_song_time(), 16); });
    if (video_decoding_available()) {
        EXPECT_THAT(log, ElementsAre("[EVENT] Play video: assets/video/default.mp4"));
    } else {  // and the line saying that videos cannot play
        EXPECT_THAT(log, Contains("[EVENT] Play video: assets/video/default.mp4"));
    }
    EXPECT_FALSE(conductor->video_active());
    ASSERT_NE(conductor->video_player(), nullptr);
    fill(*screen_, {1, 2, 3, 255});
    conductor->draw(conductor->get_song_time());
    EXPECT_EQ(read_pixel(*screen_, 640, 700), (Color{1, 2, 3, 255}));
}

// Every note due by 2500 ms enters in the first frame; input is judged at the
// song time the stage handles it.
TEST_F(ConductorTest, InputReachesOnlyThePlayer) {
    files_.write_song("keys", json::array({{100, 0, 0}, {2500, 1, 0}, {2501, 2, 0}}),
                      json::array({{100, 0, 0}}), json::array());
    const auto conductor = stage("keys");
    log_of([&] { conductor->update(conductor->get_song_time(), 0); });
    LaneManager& player = *conductor->lanes()[1];
    EXPECT_EQ(player.note_handler().lane(Direction::down).size(), 1u);
    EXPECT_TRUE(player.note_handler().lane(Direction::up).empty());
    clock_.advance_ms(100);
    EXPECT_THAT(log_of([&] {
                    conductor->handle_input(Event::key_down(SDLK_LEFT), conductor->get_song_time());
                    conductor->handle_input(Event::quit(), conductor->get_song_time());
                }),
                ElementsAre("You've Been Judged: sick"));
    EXPECT_EQ(*conductor->judgement_splash().text(), "SICK");
    EXPECT_FALSE(conductor->lanes()[0]->note_handler().lane(Direction::left).front().hit);
}

// A late press on a waiting note (150 ms late: "miss", the note waits), the
// key then held for a second while the keyboard repeats it every 33 ms, then
// let go. The stage takes it as one press: one judgement and one word, the
// receptor flashes once and then shows its pressed image steadily until the
// release, the sing animation runs on from its first frame, the note waits.
TEST_F(ConductorTest, AHeldKeyIsOnePress) {
    // The note at 5000 keeps the song from being over while the key is held.
    files_.write_song("held", json::array({{1000, 0, 0}, {5000, 3, 0}}), json::array(),
                      json::array());
    AnimationMap singing = testing_support::one_frame_character();
    for (auto& [state, frames] : singing.states) {
        if (state == "singLEFT") {
            frames.push_back(frames.front());
            frames.push_back(frames.front());
        }
    }
    CharacterAnimator singer(std::move(singing), {330, 620});
    const auto conductor = stage("held", {{.name = "player",
                                           .animator = singer,
                                           .arrow_x = 350,
                                           .is_player = true,
                                           .key_map = stage_key_map()}});
    // Frame k is handled at song time (k + 1) * 16.67 ms: the press at frame 68
    // (about 1150 ms), the release at frame 128 (about 2150 ms).
    constexpr int kPress = 68, kRelease = 128, kQuit = 140;
    ScriptedEventSource events;
    for (int frame = 0; frame <= kQuit; ++frame) {
        if (frame == kPress) {
            events.push_batch({Event::key_down(SDLK_LEFT)});
        } else if (frame > kPress && frame < kRelease && (frame - kPress) % 2 == 0) {
            events.push_batch({Event::key_repeat(SDLK_LEFT)});
        } else if (frame == kRelease) {
            events.push_batch({Event::key_up(SDLK_LEFT)});
        } else if (frame == kQuit) {
            events.push_batch({Event::quit()});
        } else {
            events.push_batch({});
        }
    }
    struct Shown {
        std::int64_t song_time;
        ArrowState receptor;
        const SDL_Surface* image;
        bool word;
        std::int64_t word_timer;
        int sing_frame;
    };
    std::vector<Shown> shown;
    const LaneManager& player = *conductor->lanes()[0];
    const Arrow& left = *conductor->lanes()[0]->arrow_handler().arrow(Direction::left);
    FrameLimiter limiter(clock_);
    StageLoopHooks hooks;
    hooks.screen = [&]() -> SDL_Surface& { return *screen_; };
    hooks.present = [&]() {
        shown.push_back({conductor->get_song_time(), left.state(), &left.current_image(),
                         conductor->judgement_splash().showing(),
                         conductor->judgement_splash().timer(), singer.frame_index()});
    };
    const auto lines = log_of([&] { run_stage_loop(*conductor, limiter, events, hooks); });

    EXPECT_THAT(lines, ElementsAre("You've Been Judged: miss"));
    ASSERT_EQ(shown.size(), static_cast<std::size_t>(kQuit + 1));
    // Late enough for "miss", not so late that the note is given up.
    EXPECT_GE(shown[kPress].song_time, 1136);
    EXPECT_LE(shown[kPress].song_time, 1155);
    const DirectionFrames& images = frames_.at("left");
    int flashes = 0;
    bool sang_on = false;
    for (int frame = kPress; frame < kRelease; ++frame) {
        SCOPED_TRACE(frame);
        const Shown& f = shown[static_cast<std::size_t>(frame)];
        const std::int64_t since = f.song_time - shown[kPress].song_time;
        // 100 ms of flash, less the first frame's update, then the pressed image.
        if (since < 100 - 16) {
            EXPECT_EQ(f.receptor, ArrowState::flash);
            EXPECT_EQ(f.image, images.flash.get());
            ++flashes;
        } else if (since > 100) {
            EXPECT_EQ(f.receptor, ArrowState::hold);
            EXPECT_EQ(f.image, images.hold.get());
        }
        // One word, fading from its show on, never shown again.
        if (frame > kPress) {
            const Shown& before = shown[static_cast<std::size_t>(frame - 1)];
            EXPECT_TRUE(!f.word || f.word_timer < before.word_timer);
            EXPECT_TRUE(!f.word || before.word) << "shown again";
        }
        sang_on = sang_on || f.sing_frame == 2;
    }
    EXPECT_GE(flashes, 5);
    EXPECT_TRUE(sang_on) << "the sing animation kept starting over";
    EXPECT_EQ(shown[kRelease].receptor, ArrowState::idle);
    ASSERT_EQ(player.note_handler().lane(Direction::left).size(), 1u);
    EXPECT_FALSE(player.note_handler().lane(Direction::left).front().missed);
}

// frame 1: nothing | frame 2: A down, quit, S down -> all three handled, the
// frame finished and shown, then the loop ends; nothing is left for the caller.
TEST_F(ConductorTest, AQuitEndsTheLoopAfterItsFrame) {
    files_.write_song("loop", json::array({{0, 0, 0}}), json::array(), json::array());
    const auto conductor = stage("loop");
    ScriptedEventSource events;
    events.push_batch({});
    events.push_batch({Event::key_down(SDLK_a), Event::quit(), Event::key_down(SDLK_s)});
    events.push_batch({Event::key_down(SDLK_w)});
    FrameLimiter limiter(clock_);
    int backdrops = 0, presents = 0, seen = 0;
    StageLoopHooks hooks;
    hooks.on_event = [&](const Event&) { ++seen; };
    hooks.draw_backdrop = [&](SDL_Surface&) { ++backdrops; };
    hooks.screen = [&]() -> SDL_Surface& { return *screen_; };
    hooks.present = [&]() { ++presents; };
    const auto lines = log_of([&] { run_stage_loop(*conductor, limiter, events, hooks); });
    EXPECT_EQ(presents, 2);
    EXPECT_EQ(backdrops, 2);
    EXPECT_EQ(seen, 2);  // the quit request is not passed to the hook
    EXPECT_THAT(lines, ElementsAre("You've Been Judged: sick"));  // at song time 33
    EXPECT_FALSE(events.empty());
    EXPECT_EQ(clock_.ticks_ms(), 5033);
}

}  // namespace
}  // namespace pelmarino
