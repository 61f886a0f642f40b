/*
 * Turns file metadata into stamps and serves decoded images for as long as the stamp holds. A
 * lookup builds a key from the path and the request, and the stamp cache compares the file's
 * current stamp with the kept one. Loading and scaling run only when no kept entry matches.
 */
#include "platform/image_cache.hpp"
#include "core/utf8_path.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace pelmarino {

namespace {

#ifdef _WIN32
std::int64_t nanoseconds(const FILETIME& t) {
    return static_cast<std::int64_t>((std::uint64_t(t.dwHighDateTime) << 32) | t.dwLowDateTime) *
           100;
}
#else
std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}
#endif

}  // namespace

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
#ifdef _WIN32
    // Windows has no inode numbers: the times and the size tell a changed file.
    WIN32_FILE_ATTRIBUTE_DATA info{};
    if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &info)) {
        return std::nullopt;
    }
    return FileStamp{
        nanoseconds(info.ftLastWriteTime), nanoseconds(info.ftCreationTime),
        static_cast<std::int64_t>((std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow), 0,
        0};
#else
    struct stat info {};
    // stat follows symbolic links, so the stamp describes the target file.
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp{nanoseconds(info.st_mtim), nanoseconds(info.st_ctim),
                     static_cast<std::int64_t>(info.st_size),
                     static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino)};
#endif
}

const SDL_Surface& ImageFileCache::get(const std::filesystem::path& path, Alpha alpha, int width,
                                       int height, Filter filter) {
    const bool scaled = width >= 0 && height >= 0;
    // Unscaled requests share one entry whatever their filter: 64 by -1 with smooth is keyed as
    // -1, -1, plain.
    return *images_.get({path_text(path), alpha, scaled ? width : -1, scaled ? height : -1,
                         scaled ? filter : Filter::plain},
                        path, [&] {
                            // Runs after the stamp is taken, so a file rewritten during decoding
                            // mismatches at the next lookup. If loading throws, nothing new is
                            // stored.
                            SurfacePtr image = load_image(path, alpha);
                            return scaled ? scale(*image, width, height, filter) : std::move(image);
                        });
}

}  // namespace pelmarino
