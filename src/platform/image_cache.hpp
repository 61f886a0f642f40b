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

// Values made from files, each kept with its file's stamp and made again when
// the file changed. A file that cannot be looked at is never kept: its value
// is made on every lookup, so whatever making it reports is reported each time.
template <class Key, class Value>
class StampedFileCache {
  public:
    // The value for `key`, made by `make()` from the file at `path` unless it
    // is kept and the file is unchanged.
    template <class Make>
    const Value& get(Key key, const std::filesystem::path& path, Make&& make) {
        std::optional<FileStamp> stamp = file_stamp(path);
        auto found = entries_.find(key);
        if (stamp && found != entries_.end() && found->second.stamp == stamp) {
            return found->second.value;
        }
        ++made_;
        Value value = make();
        if (found == entries_.end()) {
            found = entries_.emplace(std::move(key), Entry{}).first;
        }
        found->second = {stamp, std::move(value)};
        return found->second.value;
    }

    // Values made so far, counting those made again for changed files.
    std::size_t made() const { return made_; }
    std::size_t size() const { return entries_.size(); }

  private:
    struct Entry {
        std::optional<FileStamp> stamp;  // none: the file could not be looked at
        Value value;
    };
    std::map<Key, Entry> entries_;
    std::size_t made_ = 0;
};

class ImageFileCache {
  public:
    // The image at `path` as load_image(path, alpha) gives it, scaled with
    // `filter` to width × height when both are at least 0 (see scale). Throws
    // what load_image throws when the file cannot be read. The reference stays
    // valid until the next lookup of the same request.
    const SDL_Surface& get(const std::filesystem::path& path, Alpha alpha, int width = -1,
                           int height = -1, Filter filter = Filter::plain);

    // Files decoded so far, counting re-reads of changed files.
    std::size_t decodes() const { return images_.made(); }
    std::size_t size() const { return images_.size(); }

  private:
    StampedFileCache<std::tuple<std::string, Alpha, int, int, Filter>, SurfacePtr> images_;
};

}  // namespace pelmarino
