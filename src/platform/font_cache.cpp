#include "platform/font_cache.hpp"

#include "platform/text.hpp"

namespace pelmarino {

TTF_Font& FontFileCache::get(const std::filesystem::path& path, int points) {
    return *fonts_.get({path.string(), points}, path, [&] { return open_font(path, points); });
}

TTF_Font& FontFileCache::get_default(int asked_size) {
    return get(kDefaultFontPath, default_font_points(asked_size));
}

}  // namespace pelmarino
