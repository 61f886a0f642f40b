#include "platform/image_cache.hpp"

#include <sys/stat.h>

namespace pelmarino {

namespace {

std::int64_t nanoseconds(const timespec& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

}  // namespace

std::optional<FileStamp> file_stamp(const std::filesystem::path& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        return std::nullopt;
    }
    return FileStamp{nanoseconds(info.st_mtim), nanoseconds(info.st_ctim),
                     static_cast<std::int64_t>(info.st_size),
                     static_cast<std::uint64_t>(info.st_dev),
                     static_cast<std::uint64_t>(info.st_ino)};
}

const SDL_Surface& ImageFileCache::get(const std::filesystem::path& path, Alpha alpha, int width,
                                       int height, Filter filter) {
    const bool scaled = width >= 0 && height >= 0;
    Key key{path.string(), alpha, scaled ? width : -1, scaled ? height : -1,
            scaled ? filter : Filter::plain};
    // A file that cannot be looked at is decoded every time, so the loader
    // reports it as it would without the cache.
    std::optional<FileStamp> stamp = file_stamp(path);
    auto found = entries_.find(key);
    if (stamp && found != entries_.end() && found->second.stamp == stamp) {
        return *found->second.image;
    }
    ++decodes_;
    SurfacePtr image = load_image(path, alpha);
    if (scaled) {
        image = scale(*image, width, height, filter);
    }
    if (found == entries_.end()) {
        found = entries_.emplace(std::move(key), Entry{}).first;
    }
    Entry& entry = found->second;
    entry = {stamp, std::move(image)};
    return *entry.image;
}

}  // namespace pelmarino
