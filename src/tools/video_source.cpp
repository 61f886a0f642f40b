#include "tools/video_source.hpp"

#include "core/log.hpp"
#include "core/utf8_path.hpp"

#include <dlfcn.h>
#include <link.h>

#include <cstddef>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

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

constexpr const char* DECODER_FILE = "libpelmarino_video_decoder.so";

// The folders the dynamic loader searches for this program's own libraries, in
// its order: LD_LIBRARY_PATH, the program's RUNPATH with $ORIGIN made the
// program's folder, then the system's folders. Installed programs carry
// RUNPATH $ORIGIN/../lib/pelmarino, programs in the build tree the build's lib
// folder. The module is looked for here and opened by its full name rather
// than by a bare dlopen of its name, because the sanitizers' dlopen makes the
// loader search for their runtime library instead of for the program.
std::vector<std::filesystem::path> program_library_path() {
    std::vector<std::filesystem::path> folders;
    void* self = dlopen(nullptr, RTLD_NOW);
    if (!self) {
        return folders;
    }
    Dl_serinfo size{};
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0) {
        const std::size_t words =
            (size.dls_size + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
        const auto storage = std::make_unique<std::max_align_t[]>(words);
        auto* info = reinterpret_cast<Dl_serinfo*>(storage.get());
        *info = size;
        if (dlinfo(self, RTLD_DI_SERINFOSIZE, info) == 0 &&
            dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
            for (unsigned i = 0; i < info->dls_cnt; ++i) {
                folders.emplace_back(info->dls_serpath[i].dls_name);
            }
        }
    }
    dlclose(self);
    return folders;
}

DecoderLibrary load_decoder_library() {
    DecoderLibrary library;
    const std::vector<std::filesystem::path> folders = program_library_path();
    std::filesystem::path file;
    for (const auto& folder : folders) {
        std::error_code ec;
        if (std::filesystem::is_regular_file(folder / DECODER_FILE, ec)) {
            file = folder / DECODER_FILE;
            break;
        }
    }
    if (file.empty()) {
        library.error =
            std::string(DECODER_FILE) + " is in none of the program's library folders (";
        for (std::size_t i = 0; i < folders.size(); ++i) {
            library.error += (i ? ", " : "") + path_text(folders[i]);
        }
        library.error += ")";
        return library;
    }
    library.handle.reset(dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE));
    if (!library.handle) {
        const char* error = dlerror();
        library.error = error ? error : "cannot load " + path_text(file);
        return library;
    }
    library.open = reinterpret_cast<OpenVideo>(dlsym(library.handle.get(), "pelmarino_open_video"));
    if (!library.open) {
        const char* error = dlerror();
        library.error = error ? error : "no pelmarino_open_video in " + path_text(file);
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

bool video_decoding_available() {
    return true;
}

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
