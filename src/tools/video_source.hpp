// The pictures of one video file, decoded by the video decoder library. That
// library (OpenCV's video I/O and the codecs under it) is large: loaded with
// the game it would more than double the start-up time and the memory, so it
// is loaded only when videos are wanted, on a thread of its own.
#pragma once

#include <filesystem>
#include <memory>

namespace cv {
class Mat;
}

namespace pelmarino {

class VideoSource {
  public:
    virtual ~VideoSource() = default;

    // The rate the file reports; 0 or less, or not a number, when it has none.
    virtual double reported_fps() = 0;
    // The next picture (one, three or four channels, B-G-R order); false at
    // the end of the file or when the picture cannot be decoded.
    virtual bool read(cv::Mat& picture) = 0;
    // Back to the first picture; false when the file cannot go back.
    virtual bool rewind() = 0;
    // Closes the file; later reads give nothing.
    virtual void release() = 0;
};

// False where the game is built without a video decoder (Windows, for now):
// open_video then gives null for every file.
bool video_decoding_available();

// Starts loading the decoder library in the background, if it is not loaded
// or loading yet. Optional: open_video loads it when needed.
void preload_video_decoder();

// The file's pictures, or null when it cannot be opened as a video. When the
// decoder library itself cannot be loaded, says why in one log line and gives
// null.
std::unique_ptr<VideoSource> open_video(const std::filesystem::path& path);

}  // namespace pelmarino
