// The audio service on SDL's dummy device: tracks that start together start
// all or none.
#include "platform/audio.hpp"

#include "content_dir.hpp"
#include "generator/audio.hpp"
#include "platform/error.hpp"
#include "platform/platform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace pelmarino
