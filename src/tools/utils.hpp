// The video overlay: the pictures of one video file played frame by frame at
// the video's own rate, paced by the frame delta of the loop that drives it.
// The sound of the video is not played.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "platform/sdl_ptrs.hpp"
#include "tools/video_source.hpp"

namespace pelmarino {

struct VideoSize {
    int width = 1280;
    int height = 720;
};

// The rate a video plays at: what the source reports, or 30 when it reports
// nothing usable (0, negative or not a number).
double video_frame_rate(double reported);

class VideoPlayer {
  public:
    // Opens the file and reads the first frame. A file that cannot be opened or
    // decoded gives a player that is already done, without an error.
    explicit VideoPlayer(const std::filesystem::path& path, VideoSize screen_size = {},
                         bool loop = false);
    ~VideoPlayer();
    VideoPlayer(const VideoPlayer&) = delete;
    VideoPlayer& operator=(const VideoPlayer&) = delete;

    // At most one new frame per call; null once playback has ended. The frame
    // stays owned by the player and is valid until the next call.
    const SDL_Surface* update(std::int64_t dt);
    // The current frame at (0, 0), if there is one.
    void draw(SDL_Surface& screen) const;
    // Closes the source; the last frame stays.
    void release();

    const SDL_Surface* frame() const { return frame_.get(); }
    bool done() const { return done_; }
    double fps() const { return fps_; }
    double frame_interval() const { return frame_interval_; }
    double last_frame_time() const { return last_frame_time_; }
    VideoSize screen_size() const { return screen_size_; }
    bool loop() const { return loop_; }

  private:
    bool _read_frame();

    std::unique_ptr<VideoSource> source_;
    VideoSize screen_size_;
    bool loop_;
    SurfacePtr frame_;
    bool done_ = false;
    double fps_ = 30.0;
    double frame_interval_ = 1000.0 / 30.0;
    double last_frame_time_ = 0.0;
};

}  // namespace pelmarino
