// Image files that are drawn in every frame, decoded once and kept until the
// file changes. Each lookup checks the file on disk, so an edited image still
// shows in the very next frame; only an unchanged file skips the decoding and
// scaling. Owned by whoever draws the images; nothing is shared between owners.
#pragma once

#include "platform/image.hpp"
#include "platform/sdl_ptrs.hpp"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <tuple>

namespace pelmarino {

// What tells one version of a file from the next without reading it. The
// change time moves on every write, even when the modification time is set
// back and the size stays the same; device and inode tell a file replaced by
// another one.
struct FileStamp {
    std::int64_t modified_ns = 0;
    std::int64_t changed_ns = 0;
    std::int64_t size = 0;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    bool operator==(const FileStamp&) const = default;
};

// The file's stamp, or none when it cannot be looked at (missing, no access).
std::optional<FileStamp> file_stamp(const std::filesystem::path& path);

class ImageFileCache {
  public:
    // The image at `path` as load_image(path, alpha) gives it, scaled with
    // `filter` to width × height when both are at least 0 (see scale). Throws
    // what load_image throws when the file cannot be read. The reference stays
    // valid until the next lookup of the same request.
    const SDL_Surface& get(const std::filesystem::path& path, Alpha alpha, int width = -1,
                           int height = -1, Filter filter = Filter::plain);

    // Files decoded so far, counting re-reads of changed files.
    std::size_t decodes() const { return decodes_; }
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        std::optional<FileStamp> stamp;  // none: the file could not be looked at
        SurfacePtr image;
    };
    using Key = std::tuple<std::string, Alpha, int, int, Filter>;

    std::map<Key, Entry> entries_;
    std::size_t decodes_ = 0;
};

}  // namespace pelmarino
