// The Windows build has no video decoder yet: a video the story or a stage
// wants is left out, and the game says so once.
#include "tools/video_source.hpp"

#include "core/log.hpp"

#include <mutex>

namespace pelmarino {

bool video_decoding_available() {
    return false;
}

void preload_video_decoder() {}

std::unique_ptr<VideoSource> open_video(const std::filesystem::path&) {
    static std::once_flag said;
    std::call_once(said,
                   [] { log_line("[!] Cannot play videos: video is not available on Windows"); });
    return nullptr;
}

}  // namespace pelmarino
