// The video decoder library, loaded at run time by open_video: a VideoSource
// over OpenCV's capture, decoding with FFmpeg alone (probing every other
// backend for a file nothing can read loads and unloads plugins for no gain).
#include "tools/video_source.hpp"

#include <opencv2/core.hpp>
#include <opencv2/videoio.hpp>

#include <memory>

namespace pelmarino {
namespace {

class CaptureSource final : public VideoSource {
  public:
    explicit CaptureSource(const char* path) {
        // Decoders may throw on broken input; that is a file that does not open.
        try {
            capture_.open(path, cv::CAP_FFMPEG);
        } catch (const cv::Exception&) {
            capture_.release();
        }
    }

    bool opened() const { return capture_.isOpened(); }

    double reported_fps() override {
        try {
            return capture_.isOpened() ? capture_.get(cv::CAP_PROP_FPS) : 0.0;
        } catch (const cv::Exception&) {
            return 0.0;
        }
    }

    bool read(cv::Mat& picture) override {
        try {
            return capture_.isOpened() && capture_.read(picture) && !picture.empty();
        } catch (const cv::Exception&) {
            return false;
        }
    }

    bool rewind() override {
        try {
            return capture_.isOpened() && capture_.set(cv::CAP_PROP_POS_FRAMES, 0);
        } catch (const cv::Exception&) {
            return false;
        }
    }

    void release() override { capture_.release(); }

  private:
    cv::VideoCapture capture_;
};

}  // namespace
}  // namespace pelmarino

// The library's one entry point, looked up by name: `source` is set to the
// file's pictures, or left empty when the file does not open as a video.
extern "C" __attribute__((visibility("default"))) void pelmarino_open_video(
    const char* path, std::unique_ptr<pelmarino::VideoSource>& source) noexcept {
    try {
        auto capture = std::make_unique<pelmarino::CaptureSource>(path);
        if (capture->opened()) {
            source = std::move(capture);
        }
    } catch (...) {
        source.reset();
    }
}
