// The audio service on SDL's dummy device: tracks that start together start
// all or none. On the disk driver: the song's position counts the frames that
// reach the speakers from the song's first one.
#include "platform/audio.hpp"

#include "click_track.hpp"
#include "content_dir.hpp"
#include "core/error.hpp"
#include "generator/audio.hpp"
#include "platform/clock.hpp"
#include "platform/platform.hpp"
#include "platform/sound_file.hpp"
#include "speakers.hpp"

#include <SDL_timer.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <numbers>
#include <optional>

namespace pelmarino {
namespace {

using ::testing::HasSubstr;
using ::testing::ThrowsMessage;

TEST(AudioTracksTest, TracksStartTogetherOrNotAtAll) {
    Platform platform;
    pelmarino::testing::ContentDir content;
    Audio audio;
    ASSERT_FALSE(audio.silent());
    demo::write_ogg(content.path() / "a.ogg", demo::Buffer(10.0), false, 0.0f);
    demo::write_ogg(content.path() / "b.ogg", demo::Buffer(10.0), true, 0.0f);
    content.write("wav.ogg", pelmarino::testing::silent_wav(100));

    // A file that is not Ogg Vorbis, or none at all, fails before anything plays.
    EXPECT_THAT(
        [&] {
            audio.play_together({"a.ogg", "wav.ogg"});
        },
        ThrowsMessage<Error>(HasSubstr("wav.ogg: cannot load audio: not an Ogg Vorbis")));
    EXPECT_FALSE(audio.tracks_playing());
    EXPECT_THAT(
        [&] {
            audio.play_together({"a.ogg", "none.ogg"});
        },
        ThrowsMessage<Error>(HasSubstr("none.ogg: cannot load audio: file not found")));
    EXPECT_FALSE(audio.tracks_playing());

    // Started when the call returns; a failing next song leaves them playing.
    audio.play_together({"a.ogg", "b.ogg"});
    EXPECT_TRUE(audio.tracks_playing());
    EXPECT_THROW(audio.play_together({"b.ogg", "wav.ogg"}), Error);
    EXPECT_TRUE(audio.tracks_playing());
}

TEST(AudioSongPositionTest, NothingIsReportedWithoutACallbackClockOrASong) {
    Platform platform;
    pelmarino::testing::ContentDir content;
    demo::write_ogg(content.path() / "a.ogg", demo::Buffer(1.0), false, 0.0f);
    RealClock clock;
    Audio timed(clock);
    EXPECT_EQ(timed.song_position(), std::nullopt);
    timed.play_together({content.path() / "a.ogg"});
    EXPECT_TRUE(timed.song_position().has_value());
}

TEST(AudioSongPositionTest, AnUntimedAudioReportsNoPosition) {
    Platform platform;
    pelmarino::testing::ContentDir content;
    demo::write_ogg(content.path() / "a.ogg", demo::Buffer(1.0), false, 0.0f);
    Audio untimed;
    untimed.play_together({content.path() / "a.ogg"});
    EXPECT_EQ(untimed.song_position(), std::nullopt);
}

struct PlayPath {
    const char* name;
    bool music_stream;
};

class AudioSongPositionOnSpeakersTest : public ::testing::TestWithParam<PlayPath> {};

// The song's click, 0.1 s in, shows where its first frame reached the
// speakers; the frames the position reports bracket what the file holds.
TEST_P(AudioSongPositionOnSpeakersTest, CountsTheFramesHandedToTheDeviceSinceTheSongsFirst) {
    Platform platform;
    pelmarino::testing::ContentDir content;
    if (!pelmarino::testing::kDiskSpeakersReadable) {
        GTEST_SKIP() << pelmarino::testing::kDiskSpeakersUnreadable;
    }
    pelmarino::testing::DiskSpeakers speakers(content.path() / "speakers.raw", 1);
    demo::write_ogg(content.path() / "click.ogg", testing_support::click_track(2.0, 0.1), false,
                    0.4f);
    demo::write_ogg(content.path() / "quiet.ogg", demo::Buffer(2.0), false, 0.0f);
    RealClock clock;
    Audio audio(clock);
    ASSERT_FALSE(audio.silent());
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Let the device run a while first, so that counting from its opening would show.
    while (speakers.samples().size() < 2 * 20 * 1024 &&
           std::chrono::steady_clock::now() < give_up) {
        SDL_Delay(2);
    }
    if (GetParam().music_stream) {
        audio.play_music(content.path() / "click.ogg", 0);
    } else {
        audio.play_together({content.path() / "click.ogg", content.path() / "quiet.ogg"});
    }
    std::optional<DevicePosition> before = audio.song_position();
    ASSERT_TRUE(before);
    // Reports come with every callback, later each time.
    while (before->frames < 16 * 1024 && std::chrono::steady_clock::now() < give_up) {
        SDL_Delay(2);
        const auto next = audio.song_position();
        ASSERT_TRUE(next);
        ASSERT_GE(next->at_ns, before->at_ns);
        ASSERT_GE(next->frames, before->frames);
        before = next;
    }
    const auto written = speakers.samples();
    const auto after = audio.song_position();
    const auto click = pelmarino::testing::onset(written, 0, 12000);
    ASSERT_TRUE(click) << "the click never reached the speakers";
    EXPECT_EQ(after->rate, 44100);
    EXPECT_EQ(before->frames % 1024, 0);
    // The song starts at a buffer's first frame; the click is 4410 frames in.
    const auto song_start = static_cast<std::int64_t>(
        std::lround((static_cast<double>(*click) - 4410.0) / 1024.0) * 1024);
    ASSERT_GE(song_start, 20 * 1024);
    const auto in_file = static_cast<std::int64_t>(written.size() / 2) - song_start;
    // The device writes each buffer after its callback, through a stdio buffer
    // of up to 2048 frames.
    EXPECT_GE(in_file, before->frames - 2048);
    EXPECT_LE(in_file, after->frames + 1024);
}

INSTANTIATE_TEST_SUITE_P(Paths, AudioSongPositionOnSpeakersTest,
                         ::testing::Values(PlayPath{"tracks_together", false},
                                           PlayPath{"music_stream", true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The music stream at the player's volumes, on SDL's disk driver: the title
// music at master x music, a song's one track at master x instrumental, and a
// change heard at once.
TEST(AudioVolumeTest, TheMusicStreamPlaysAtItsVolume) {
    pelmarino::testing::ContentDir content;
    if (!pelmarino::testing::kDiskSpeakersReadable) {
        GTEST_SKIP() << pelmarino::testing::kDiskSpeakersUnreadable;
    }
    pelmarino::testing::DiskSpeakers speakers(content.path() / "speakers.raw", 20);
    Platform platform;
    Audio audio;
    ASSERT_FALSE(audio.silent());
    demo::Buffer tone(4.0);
    for (std::size_t i = 0; i < tone.frames(); ++i) {
        tone.left[i] = tone.right[i] = (i / 50) % 2 == 0 ? 0.5f : -0.5f;  // a loud square wave
    }
    demo::write_wav(content.path() / "tone.wav", tone);

    // The loudest sample of the next tenth of a second given to the device.
    const auto next_peak = [&] {
        const std::size_t from = speakers.samples().size();
        std::vector<std::int16_t> written;
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (written.size() < from + 2 * 4410 && std::chrono::steady_clock::now() < give_up) {
            SDL_Delay(2);
            written = speakers.samples();
        }
        EXPECT_GE(written.size(), from + 2 * 4410);
        int peak = 0;
        for (std::size_t i = from; i < written.size(); ++i) {
            peak = std::max(peak, std::abs(static_cast<int>(written[i])));
        }
        return peak;
    };
    constexpr int kFull = 16383;  // 0.5 of full scale
    const std::filesystem::path tone_path = content.path() / "tone.wav";

    audio.set_gains({.music = 0.0});
    audio.play_music(tone_path, 100000);  // the disk driver plays fast
    next_peak();                          // what was queued before
    EXPECT_EQ(next_peak(), 0);
    audio.set_gains({.music = 0.5});  // heard at once, the track going on
    next_peak();
    EXPECT_NEAR(next_peak(), kFull / 2, kFull / 20);

    audio.set_gains({.music = 1.0, .song = 0.0});  // a song's track is no title music
    audio.play_music(tone_path, 100000, Audio::Stream::song);
    next_peak();
    EXPECT_EQ(next_peak(), 0);
    audio.set_gains({.music = 0.0, .song = 0.0, .voices = 0.0});
    next_peak();
    EXPECT_EQ(next_peak(), 0);
    audio.set_gains({.music = 0.0, .song = 1.0});
    next_peak();
    EXPECT_NEAR(next_peak(), kFull, kFull / 20);
}

// An MP3 on the music stream is decoded by the game, not the mixer: it plays
// `loops` more times without a gap, at the song's gain, with its position
// counted; a file that is no MP3 is refused.
TEST(AudioMp3Test, PlaysItsLoopsAtTheSongsGain) {
    pelmarino::testing::ContentDir content;
    if (!pelmarino::testing::kDiskSpeakersReadable) {
        GTEST_SKIP() << pelmarino::testing::kDiskSpeakersUnreadable;
    }
    pelmarino::testing::DiskSpeakers speakers(content.path() / "speakers.raw", 1);
    Platform platform;
    RealClock clock;
    Audio audio(clock);
    ASSERT_FALSE(audio.silent());
    constexpr double kSeconds = 0.5;
    demo::Buffer tone(kSeconds);
    for (std::size_t i = 0; i < tone.frames(); ++i) {
        tone.left[i] = tone.right[i] =
            0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 441 * i / 44100));
    }
    demo::write_mp3(content.path() / "tone.mp3", tone);
    content.write("not.mp3", "not audio at all");

    EXPECT_THAT([&] { audio.play_music(content.path() / "not.mp3", 0, Audio::Stream::song); },
                ThrowsMessage<Error>(HasSubstr("not.mp3: cannot load audio: ")));
    EXPECT_THAT([&] { audio.play_music(content.path() / "none.mp3", 0, Audio::Stream::song); },
                ThrowsMessage<Error>(HasSubstr("none.mp3: cannot load audio: file not found")));

    audio.set_gains({.music = 0.0, .song = 0.5});
    const std::size_t before = speakers.samples().size() / 2;
    audio.play_music(content.path() / "tone.mp3", 2, Audio::Stream::song);
    ASSERT_TRUE(audio.song_position().has_value());
    // Three plays, and a second of silence after them.
    const std::size_t plays = static_cast<std::size_t>(3 * kSeconds * 44100);
    std::vector<std::int16_t> written;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (written.size() / 2 < before + plays + 44100 &&
           std::chrono::steady_clock::now() < give_up) {
        SDL_Delay(5);
        written = speakers.samples();
    }
    ASSERT_GE(written.size() / 2, before + plays + 44100);
    constexpr int kHalf = 16383 / 2;  // the tone at the song's gain
    const auto first = pelmarino::testing::onset(written, before, kHalf / 2);
    ASSERT_TRUE(first);
    std::size_t last = *first;
    int peak = 0;
    for (std::size_t frame = *first; 2 * frame + 1 < written.size(); ++frame) {
        const int level = std::max(std::abs(static_cast<int>(written[2 * frame])),
                                   std::abs(static_cast<int>(written[2 * frame + 1])));
        peak = std::max(peak, level);
        if (level >= kHalf / 2) {
            last = frame;
        }
    }
    EXPECT_NEAR(peak, kHalf, kHalf / 10);
    // The decoder's padding around each play is a few MP3 frames at most.
    EXPECT_GT(last - *first, plays - 2000);
    EXPECT_LT(last - *first, plays + 3 * 3000);
}

// Practice on SDL's disk driver: a song's two tracks started part-way in
// begin with the sound at that point, and at half rate a steady tone keeps its
// pitch and lasts twice as long.
struct PracticeCase {
    const char* name;
    std::int64_t start_ms;
    double rate;
    double hz;       // the tone heard first
    double seconds;  // how long the tone sounds
};

class AudioPracticeTest : public ::testing::TestWithParam<PracticeCase> {};

TEST_P(AudioPracticeTest, TheTracksPlayFromTheStartAtTheRateWithTheirPitch) {
    const PracticeCase& c = GetParam();
    pelmarino::testing::ContentDir content;
    if (!pelmarino::testing::kDiskSpeakersReadable) {
        GTEST_SKIP() << pelmarino::testing::kDiskSpeakersUnreadable;
    }
    pelmarino::testing::DiskSpeakers speakers(content.path() / "speakers.raw", 1);
    Platform platform;
    Audio audio;
    ASSERT_FALSE(audio.silent());
    // One second of 440 Hz, then one second of 660 Hz; silent voices.
    demo::Buffer inst(2.0);
    for (std::size_t i = 0; i < inst.frames(); ++i) {
        const double hz = i < 44100 ? 440.0 : 660.0;
        inst.left[i] = inst.right[i] =
            0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * hz * i / 44100));
    }
    demo::write_ogg(content.path() / "Inst.ogg", inst, false, 0.6f);
    demo::write_ogg(content.path() / "Voices.ogg", demo::Buffer(2.0), true, 0.0f);

    const std::size_t before = speakers.samples().size() / 2;
    audio.play_together({content.path() / "Inst.ogg", content.path() / "Voices.ogg"}, c.start_ms,
                        c.rate);
    const auto expected_frames = static_cast<std::size_t>(c.seconds * 44100);
    std::vector<std::int16_t> written;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (audio.tracks_playing() && std::chrono::steady_clock::now() < give_up) {
        SDL_Delay(5);
    }
    written = speakers.samples();
    constexpr int kLevel = 16383 / 4;
    const auto first = pelmarino::testing::onset(written, before, kLevel);
    ASSERT_TRUE(first);
    std::size_t last = *first;
    for (std::size_t frame = *first; 2 * frame + 1 < written.size(); ++frame) {
        if (std::abs(static_cast<int>(written[2 * frame])) >= kLevel) {
            last = frame;
        }
    }
    EXPECT_NEAR(static_cast<double>(last - *first), static_cast<double>(expected_frames),
                0.02 * 44100 * c.seconds + 2048);
    // The pitch over 0.4 s from 50 ms in, from the first to the last rising
    // zero crossing in it.
    const std::size_t from = *first + 2205;
    std::optional<std::size_t> first_rise;
    std::size_t last_rise = 0;
    int rises = 0;
    for (std::size_t frame = from; frame < from + 17640; ++frame) {
        if (written[2 * frame] < 0 && written[2 * frame + 2] >= 0) {
            first_rise = first_rise.value_or(frame);
            last_rise = frame;
            ++rises;
        }
    }
    ASSERT_TRUE(first_rise);
    const double hz = (rises - 1) * 44100.0 / static_cast<double>(last_rise - *first_rise);
    EXPECT_NEAR(hz, c.hz, c.hz * 0.01);
}

INSTANTIATE_TEST_SUITE_P(Cases, AudioPracticeTest,
                         ::testing::Values(PracticeCase{"whole_song", 0, 1.0, 440.0, 2.0},
                                           PracticeCase{"from_one_second", 1000, 1.0, 660.0, 1.0},
                                           PracticeCase{"half_rate", 0, 0.5, 440.0, 4.0},
                                           PracticeCase{"double_rate", 0, 2.0, 440.0, 1.0}),
                         [](const auto& info) { return std::string(info.param.name); });

// A metronome made by the game, played as a song: after its lead-in, a click
// at the start of every period, to the sample, with the song's start told.
TEST(AudioMetronomeTest, ClicksComeAPeriodApartToTheSample) {
    pelmarino::testing::ContentDir content;
    if (!pelmarino::testing::kDiskSpeakersReadable) {
        GTEST_SKIP() << pelmarino::testing::kDiskSpeakersUnreadable;
    }
    pelmarino::testing::DiskSpeakers speakers(content.path() / "speakers.raw", 1);
    Platform platform;
    RealClock clock;
    Audio audio(clock);
    ASSERT_FALSE(audio.silent());
    constexpr std::int64_t kPeriod = 26460;  // 600 ms at 44.1 kHz
    const std::vector<std::int16_t> click(200, 12000);
    const std::size_t before = speakers.samples().size() / 2;
    audio.play_generated_song(metronome_sound(click, 44100, 4410, kPeriod));
    EXPECT_TRUE(audio.song_started_ns().has_value());
    std::vector<std::int16_t> written;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (written.size() / 2 < before + 4410 + 5 * kPeriod &&
           std::chrono::steady_clock::now() < give_up) {
        SDL_Delay(5);
        written = speakers.samples();
    }
    audio.stop_song();
    std::vector<std::size_t> onsets;
    std::size_t from = before;
    while (onsets.size() < 5) {
        const auto at = pelmarino::testing::onset(written, from, 6000);
        ASSERT_TRUE(at) << onsets.size() << " clicks";
        onsets.push_back(*at);
        from = *at + 1000;
    }
    for (std::size_t i = 1; i < onsets.size(); ++i) {
        EXPECT_EQ(onsets[i] - onsets[i - 1], static_cast<std::size_t>(kPeriod));
    }
}

}  // namespace
}  // namespace pelmarino
