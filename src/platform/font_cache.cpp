#include "platform/font_cache.hpp"

#include "platform/text.hpp"

namespace pelmarino {

TTF_Font& FontFileCache::get(const std::filesystem::path& path, int points) {
    std::pair<std::string, int> key{path.string(), points};
    // A file that cannot be looked at is opened every time, so open_font
    // reports it as it would without the cache.
    const std::optional<FileStamp> stamp = file_stamp(path);
    auto found = entries_.find(key);
    if (stamp && found != entries_.end() && found->second.stamp == stamp) {
        return *found->second.font;
    }
    ++opens_;
    FontPtr font = open_font(path, points);
    if (found == entries_.end()) {
        found = entries_.emplace(std::move(key), Entry{}).first;
    }
    found->second = {stamp, std::move(font)};
    return *found->second.font;
}

TTF_Font& FontFileCache::get_default(int asked_size) {
    return get(kDefaultFontPath, default_font_points(asked_size));
}

}  // namespace pelmarino
