/*
 * Keys each font by its path text and point size, opens it through open_font on demand, and hands
 * it out tied to the chain.
 */
#include "platform/font_cache.hpp"
#include "core/utf8_path.hpp"

namespace pelmarino {

TextFont FontFileCache::get(const std::filesystem::path& path, int points) {
    TTF_Font& font =
        *fonts_.get({path_text(path), points}, path, [&] { return open_font(path, points); });
    return {font, points, &chain_};
}

TextFont FontFileCache::get_default(int asked_size) {
    return get(kDefaultFontPath, default_font_points(asked_size));
}

}  // namespace pelmarino
