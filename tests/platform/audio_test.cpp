// The audio service on SDL's dummy device: tracks that start together start
// all or none.
#include "platform/audio.hpp"

#include "content_dir.hpp"
#include "generator/audio.hpp"
#include "platform/error.hpp"
#include "platform/platform.hpp"
#include "speakers.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>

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

// The music stream at the player's volumes, on SDL's disk driver: the title
// music at master x music, a song's one track at master x instrumental, and a
// change heard at once.
TEST(AudioVolumeTest, TheMusicStreamPlaysAtItsVolume) {
    pelmarino::testing::ContentDir content;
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

    audio.set_volume({100, 0, 100, 100});
    audio.play_music(tone_path, 100000);  // the disk driver plays fast
    next_peak();                          // what was queued before
    EXPECT_EQ(next_peak(), 0);
    audio.set_volume({100, 50, 100, 100});  // heard at once, the track going on
    next_peak();
    EXPECT_NEAR(next_peak(), kFull / 2, kFull / 20);

    audio.set_volume({100, 100, 0, 100});  // a song's track is no title music
    audio.play_music(tone_path, 100000, Audio::Stream::song);
    next_peak();
    EXPECT_EQ(next_peak(), 0);
    audio.set_volume({0, 100, 100, 100});
    next_peak();
    EXPECT_EQ(next_peak(), 0);
    audio.set_volume({100, 0, 100, 100});
    next_peak();
    EXPECT_NEAR(next_peak(), kFull, kFull / 20);
}

}  // namespace
}  // namespace pelmarino
