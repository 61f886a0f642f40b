// The video overlay on tiny videos written here: 30 frames per second, one
// solid colour per frame (red, green, blue), 8×8 pixels.
#include "tools/utils.hpp"

#include "core/utf8_path.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

// What a test sees of a frame. none stands for a null frame, so the end of playback can sit in the
// same expected list as the colours; other is a picture that matches none of the three.
enum Shown { none, red, green, blue, other };

// Gives each test a directory named after the test, so the clip.avi of one is not overwritten by
// another, and removes it with its contents afterwards.
class VideoPlayerTest : public ::testing::Test {
  protected:
    VideoPlayerTest() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir_ = std::filesystem::path(::testing::TempDir()) /
               (std::string("pelmarino_video_") + info->name());
        std::filesystem::create_directories(dir_);
    }
    ~VideoPlayerTest() override { std::filesystem::remove_all(dir_); }

    // Writes frames of the given colours; skips the test where no writer is built in.
    std::filesystem::path video(const std::vector<Shown>& colours) {
        const auto path = dir_ / "clip.avi";
        cv::VideoWriter writer(utf8_path(path), cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30.0,
                               cv::Size(8, 8));
        // The empty path is the signal WRITE_VIDEO_OR_SKIP tests for. GTEST_SKIP returns void from
        // the function it stands in, so it cannot be used in this helper, which returns a path.
        if (!writer.isOpened()) {
            return {};
        }
        for (Shown c : colours) {
            // Blue, green, red order.
            const cv::Scalar bgr(c == blue ? 255 : 0, c == green ? 255 : 0, c == red ? 255 : 0);
            writer.write(cv::Mat(8, 8, CV_8UC3, bgr));
        }
        // Closes the file before a player opens it; until then the container may be incomplete on
        // disk.
        writer.release();
        return path;
    }

    // The colour of a frame, allowing for the encoder's rounding.
    static Shown shown(const SDL_Surface* frame) {
        if (frame == nullptr) {
            return none;
        }
        const Color c = read_pixel(*frame, frame->w / 2, frame->h / 2);
        // A full channel may read 247 to 255 and an empty one 0 to 8.
        const auto near = [](int v, int want) { return std::abs(v - want) <= 8; };
        if (near(c.r, 255) && near(c.g, 0) && near(c.b, 0)) {
            return red;
        }
        if (near(c.r, 0) && near(c.g, 255) && near(c.b, 0)) {
            return green;
        }
        if (near(c.r, 0) && near(c.g, 0) && near(c.b, 255)) {
            return blue;
        }
        return other;
    }

    Platform platform_;
    std::filesystem::path dir_;
};

// A macro, because the skip has to return from the test body itself. It is variadic because the
// commas in {red, green, blue} would otherwise split the list into several arguments.
#define WRITE_VIDEO_OR_SKIP(var, ...)                                     \
    const auto var = video(__VA_ARGS__);                                  \
    if (var.empty()) {                                                    \
        GTEST_SKIP() << "no video writer available in this OpenCV build"; \
    }

// Frames of 16 ms against intervals of 33.33 ms: the first picture for two
// updates (16, 32), the second at 48 (14.67 carried), the third at 46.67, and
// the update that finds no fourth frame ends playback.
TEST_F(VideoPlayerTest, PacedByAccumulatedDeltaOneFrameAtATime) {
    WRITE_VIDEO_OR_SKIP(path, {red, green, blue});
    VideoPlayer player(path, {32, 18});
    EXPECT_EQ(player.fps(), 30.0);
    EXPECT_EQ(shown(player.frame()), red);
    // After the step to green, 14.67 grows to 30.67, short of an interval, so green stays. The
    // next 16 make 46.67: blue, with 13.33 left, then 29.33. The seventh update reaches 45.33 and
    // has no frame to read.
    const std::vector<Shown> expected{red, red, green, green, blue, blue, none};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(shown(player.update(16)), expected[i]);
        if (i == 2) {
            EXPECT_NEAR(player.last_frame_time(), 48.0 - 1000.0 / 30.0, 1e-9);
        }
    }
    EXPECT_TRUE(player.done());
    EXPECT_EQ(shown(player.frame()), blue);  // the last picture stays
    EXPECT_EQ(player.update(100), nullptr);
}

// 1000 ms spans thirty intervals, yet an update takes off one interval and reads one frame. The
// 966.67 ms left are enough for the next update to step on with a delta of 0.
TEST_F(VideoPlayerTest, ALongDeltaStillReadsOneFrame) {
    WRITE_VIDEO_OR_SKIP(path, {red, green, blue});
    VideoPlayer player(path);
    EXPECT_EQ(shown(player.update(0)), red);
    EXPECT_EQ(player.last_frame_time(), 0.0);
    EXPECT_EQ(shown(player.update(1000)), green);
    EXPECT_NEAR(player.last_frame_time(), 1000.0 - 1000.0 / 30.0, 1e-9);
    EXPECT_EQ(shown(player.update(0)), blue);  // the surplus carries over
}

TEST_F(VideoPlayerTest, LoopingStartsAgainWithoutAGap) {
    WRITE_VIDEO_OR_SKIP(path, {red, green, blue});
    VideoPlayer player(path, {8, 8}, true);
    std::vector<Shown> seen;
    for (int i = 0; i < 5; ++i) {
        seen.push_back(shown(player.update(34)));
    }
    // Each 34 ms passes one interval and leaves 0.67 over. Red is already showing before the first
    // update, so green comes first, and the third update wraps to red without a null in between.
    EXPECT_EQ(seen, (std::vector<Shown>{green, blue, red, green, blue}));
    EXPECT_FALSE(player.done());
}

TEST_F(VideoPlayerTest, ASingleFrameShowsForOneInterval) {
    WRITE_VIDEO_OR_SKIP(path, {green});
    VideoPlayer player(path);
    // 33 ms fall just short of the 33.33 ms interval; one more crosses it and finds no second
    // frame.
    EXPECT_EQ(shown(player.update(33)), green);
    EXPECT_EQ(player.update(1), nullptr);
    EXPECT_TRUE(player.done());
}

TEST_F(VideoPlayerTest, FramesAreResizedToTheScreenAndDrawnOpaque) {
    WRITE_VIDEO_OR_SKIP(path, {blue});
    VideoPlayer player(path, {64, 36});
    ASSERT_NE(player.frame(), nullptr);
    EXPECT_EQ(player.frame()->w, 64);
    EXPECT_EQ(player.frame()->h, 36);
    SurfacePtr screen = make_surface(100, 50);
    fill(*screen, {255, 255, 255, 255});
    player.draw(*screen);
    // The centre of the screen, (50, 25), lies inside the 64×36 picture. (63, 35) is its last
    // pixel and (64, 36) the first one beyond, still white.
    EXPECT_EQ(shown(screen.get()), blue);
    const Color corner = read_pixel(*screen, 63, 35);
    EXPECT_EQ(corner.a, 255);
    EXPECT_LT(corner.r, 16);
    EXPECT_EQ(read_pixel(*screen, 64, 36), (Color{255, 255, 255, 255}));
}

TEST_F(VideoPlayerTest, AnUnreadableFileIsAlreadyDone) {
    std::ofstream(dir_ / "junk.mp4") << "not a video at all";
    for (const auto& path : {dir_ / "missing.mp4", dir_ / "junk.mp4"}) {
        SCOPED_TRACE(path);
        VideoPlayer player(path);
        EXPECT_TRUE(player.done());
        EXPECT_EQ(player.frame(), nullptr);
        EXPECT_EQ(player.update(16), nullptr);
        SurfacePtr screen = make_surface(4, 4);
        player.draw(*screen);  // nothing to draw
        EXPECT_EQ(read_pixel(*screen, 0, 0).a, 0);
        player.release();
    }
}

TEST_F(VideoPlayerTest, ReleaseEndsPlaybackAtTheNextRead) {
    WRITE_VIDEO_OR_SKIP(path, {red, green, blue});
    VideoPlayer player(path);
    player.release();
    EXPECT_EQ(shown(player.update(10)), red);
    // Release keeps the picture already decoded, so red shows at 10 ms. At 40 ms the interval is
    // over, the read fails and playback ends.
    EXPECT_EQ(player.update(30), nullptr);
}

TEST(VideoFrameRate, NoUsableRateMeansThirty) {
    EXPECT_EQ(video_frame_rate(0.0), 30.0);
    EXPECT_EQ(video_frame_rate(-5.0), 30.0);
    // NaN compares false with everything, so a check for rates of zero or less would let it
    // through.
    EXPECT_EQ(video_frame_rate(std::nan("")), 30.0);
    EXPECT_EQ(video_frame_rate(24.0), 24.0);
    EXPECT_EQ(1000.0 / video_frame_rate(0.0), 1000.0 / 30.0);
}

}  // namespace
}  // namespace pelmarino
