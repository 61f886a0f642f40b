// Fonts that are drawn with in every frame, opened once per file and size and
// kept until the file changes. Each lookup checks the file on disk as
// ImageFileCache does, so a replaced font shows in the very next frame and a
// missing one fails as open_font does. Owned by whoever draws the text; the
// fonts it hands out draw what they lack with the game's font chain.
#pragma once

#include "platform/image_cache.hpp"
#include "platform/sdl_ptrs.hpp"
#include "platform/text.hpp"

#include <cstddef>
#include <filesystem>
#include <string>
#include <utility>

namespace pelmarino {

class FontFileCache {
  public:
    explicit FontFileCache(FontChain& chain) : chain_(chain) {}

    // The font at `path` opened at `points`, as open_font gives it, with the
    // chain behind it. Throws what open_font throws. The font stays valid
    // until the next lookup of the same file and size.
    TextFont get(const std::filesystem::path& path, int points);
    // The default font at an asked size, as open_default_font gives it.
    TextFont get_default(int asked_size);

    FontChain& chain() { return chain_; }

    // Fonts opened so far, counting re-opens of changed files.
    std::size_t opens() const { return fonts_.made(); }

  private:
    FontChain& chain_;
    StampedFileCache<std::pair<std::string, int>, FontPtr> fonts_;
};

}  // namespace pelmarino
