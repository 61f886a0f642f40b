#include "tools/video_source.hpp"

#include "platform/log.hpp"

#include <dlfcn.h>

#include <future>
#include <string>

namespace pelmarino {
namespace {

using OpenVideo = void (*)(const char*, std::unique_ptr<VideoSource>&) noexcept;

struct CloseLibrary {
    void operator()(void* handle) const { dlclose(handle); }
};

struct DecoderLibrary {
    // Opened with RTLD_NODELETE: closing the handle at exit leaves the code in
    // place for anything the library's own threads still run.
    std::unique_ptr<void, CloseLibrary> handle;
    OpenVideo open = nullptr;
    std::string error;
};

DecoderLibrary load_decoder_library() {
    DecoderLibrary library;
    library.handle.reset(
        dlopen(PELMARINO_VIDEO_DECODER_PATH, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (!library.handle) {
        const char* error = dlerror();
        library.error = error ? error : "cannot load " PELMARINO_VIDEO_DECODER_PATH;
        return library;
    }
    library.open = reinterpret_cast<OpenVideo>(dlsym(library.handle.get(), "pelmarino_open_video"));
    if (!library.open) {
        const char* error = dlerror();
        library.error = error ? error : "no pelmarino_open_video in " PELMARINO_VIDEO_DECODER_PATH;
    }
    return library;
}

// A loaded library belongs to the whole process, so this is the one piece of
// state kept for it: loaded once, on a thread of its own, and kept.
const std::shared_future<DecoderLibrary>& decoder_library() {
    static const std::shared_future<DecoderLibrary> loading =
        std::async(std::launch::async, load_decoder_library).share();
    return loading;
}

}  // namespace

void preload_video_decoder() {
    decoder_library();
}

std::unique_ptr<VideoSource> open_video(const std::filesystem::path& path) {
    const DecoderLibrary& library = decoder_library().get();
    if (!library.open) {
        log_line("[!] Cannot play videos: " + library.error);
        return nullptr;
    }
    std::unique_ptr<VideoSource> source;
    library.open(path.c_str(), source);
    return source;
}

}  // namespace pelmarino
