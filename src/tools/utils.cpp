/*
 * Plays a video by adding up elapsed time and decoding the next picture into one reused surface
 * whenever a frame interval has passed. The constructor and update() both go through
 * _read_frame(), and a failed read means the end of the file unless a looping player can rewind
 * and read again.
 */
#include "tools/utils.hpp"

#include <algorithm>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/image.hpp"
#include "tools/video_source.hpp"

namespace pelmarino {

double video_frame_rate(double reported) {
    return (std::isfinite(reported) && reported > 0.0) ? reported : 30.0;
}

VideoPlayer::VideoPlayer(const std::filesystem::path& path, VideoSize screen_size, bool loop)
    : source_(open_video(path)),
      screen_size_{std::max(screen_size.width, 1), std::max(screen_size.height, 1)},
      loop_(loop) {
    fps_ = video_frame_rate(source_ ? source_->reported_fps() : 0.0);
    frame_interval_ = 1000.0 / fps_;
    if (!_read_frame()) {
        done_ = true;
    }
}

VideoPlayer::~VideoPlayer() = default;

bool VideoPlayer::_read_frame() {
    cv::Mat decoded;
    if (!source_ || !source_->read(decoded)) {
        return false;
    }
    // Four channels in the byte order of the game's surfaces (B, G, R, A in
    // memory), converted at the source size where it is cheapest, then
    // resized bilinearly straight into the surface.
    cv::Mat with_alpha;
    if (decoded.channels() == 1) {
        cv::cvtColor(decoded, with_alpha, cv::COLOR_GRAY2BGRA);
    } else if (decoded.channels() == 4) {
        // Dropping the alpha channel and adding it back makes every pixel opaque, whatever alpha
        // the source had.
        cv::cvtColor(decoded, with_alpha, cv::COLOR_BGRA2BGR);
        cv::cvtColor(with_alpha, with_alpha, cv::COLOR_BGR2BGRA);
    } else {
        cv::cvtColor(decoded, with_alpha, cv::COLOR_BGR2BGRA);
    }
    if (with_alpha.depth() != CV_8U) {
        with_alpha.convertTo(with_alpha, CV_8U);
    }
    if (!frame_) {
        frame_ = make_surface(screen_size_.width, screen_size_.height);
        SDL_SetSurfaceBlendMode(frame_.get(), SDL_BLENDMODE_NONE);
    }
    // Wraps the surface's own memory, pitch included. Size and type already match what resize
    // needs, so it writes there instead of allocating.
    cv::Mat target(frame_->h, frame_->w, CV_8UC4, frame_->pixels,
                   static_cast<std::size_t>(frame_->pitch));
    cv::resize(with_alpha, target, target.size(), 0, 0, cv::INTER_LINEAR);
    return true;
}

const SDL_Surface* VideoPlayer::update(std::int64_t dt) {
    if (done_) {
        return nullptr;
    }
    last_frame_time_ += static_cast<double>(dt);
    if (last_frame_time_ < frame_interval_) {
        return frame_.get();
    }
    // The remainder is kept so that the pace does not drift: at 40 ms a frame, a delta of 50
    // leaves 10. After a delta of 100, the 60 left bring another frame on the next call.
    last_frame_time_ -= frame_interval_;
    if (!_read_frame()) {
        const bool again = loop_ && source_ && source_->rewind() && _read_frame();
        if (!again) {
            done_ = true;
            return nullptr;
        }
    }
    return frame_.get();
}

void VideoPlayer::draw(SDL_Surface& screen) const {
    if (frame_) {
        blit(screen, *frame_, 0, 0);
    }
}

void VideoPlayer::release() {
    if (source_) {
        source_->release();
    }
}

}  // namespace pelmarino
