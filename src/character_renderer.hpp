// The character sprite of a story page, composed from image files in one of
// five ways chosen by the page's keys, then scaled. A part image that cannot be
// loaded is logged and handled per way, so a missing file never stops the
// game; a page whose keys cannot be used (a pose without a "character" folder,
// a negative size) raises an Error for the caller to report.
//
// Ways, the first that applies wins (paths under {base}/{character}/):
//   1. "face_parts" (non-empty array) and "pose": Poses/{pose}.png with
//      Expressions/base.png, onto which Expressions/{eyes,eyebrows,mouth,nose}/
//      {part}.png are drawn in that order.
//   2. "pose_left", "pose_right" and "face": {pose_left}.png, {pose_right}.png
//      and {face}.png stacked.
//   3. "pose" and "face": {pose}.png with {face}.png on top.
//   4. "image": a ready-made image, path relative to the working directory.
//   5. "custom_parts": [{"index": file, "x": .., "y": ..}, ...] on an 800×800 canvas.
// Then "image_size" [w, h] or else "scale" s resizes smoothly.
#pragma once

#include "content/asset_paths.hpp"
#include "platform/image_cache.hpp"
#include "platform/sdl_ptrs.hpp"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace pelmarino {

// An image composition reads but never draws on.
using PartImage = std::shared_ptr<const SDL_Surface>;

// The image with per-pixel alpha, or null after logging
// "[!] Failed to load {path}: {cause}".
SurfacePtr load_image_safe(const std::filesystem::path& path);

// The page's sprite, or null when the page names none or a needed part is missing.
SurfacePtr render_character(const nlohmann::ordered_json& page,
                            const std::filesystem::path& base = content::kCharactersFolder);

// render_character with another way to read the part images (null for one
// that cannot be read): the content checker's, which notes every file the
// page's way needs.
using PartLoader = std::function<PartImage(const std::filesystem::path&)>;
SurfacePtr render_character_with(const nlohmann::ordered_json& page,
                                 const std::filesystem::path& base, const PartLoader& load);

// render_character's sprites kept from one frame to the next. The sprite is
// composed again only when the page's character keys or one of the files it
// was made from have changed, so an edited part still shows in the next
// frame. The part images read for recent sprites are kept too (by default up
// to kKeptPartBytes, least recently used dropped first), each checked on disk on
// every use, so pages that switch between expressions compose without
// reading files again. A sprite that needed a file that could not be loaded is
// not kept: it is composed, and the file's line logged, on every call, as
// render_character does.
class CharacterSprites {
  public:
    static constexpr std::size_t kKeptPartBytes = std::size_t{24} << 20;

    explicit CharacterSprites(std::size_t kept_part_bytes = kKeptPartBytes)
        : kept_part_bytes_(kept_part_bytes) {}

    // What render_character(page, base) gives (null when it gives nothing),
    // valid until the next call; throws what it throws.
    const SDL_Surface* render(const nlohmann::ordered_json& page,
                              const std::filesystem::path& base = content::kCharactersFolder);

    // Lets go of the kept part images; the sprite itself stays.
    void release_parts();

    // Sprites composed so far, and image files read for them.
    std::size_t compositions() const { return compositions_; }
    std::size_t decodes() const { return decodes_; }
    // Bytes of pixels of the part images kept.
    std::size_t kept_bytes() const { return kept_bytes_; }

  private:
    struct Part {
        FileStamp stamp;
        PartImage image;
        std::uint64_t last_use = 0;
    };

    static std::size_t bytes_of(const SDL_Surface* image);
    void drop_least_used_parts();

    std::string key_;  // the base folder and the page keys the sprite was made from
    std::vector<std::pair<std::filesystem::path, FileStamp>> files_;
    SurfacePtr sprite_;
    bool kept_ = false;
    std::map<std::filesystem::path, Part> parts_;
    std::size_t kept_part_bytes_;
    std::size_t kept_bytes_ = 0;
    std::uint64_t uses_ = 0;                    // part lookups so far
    std::uint64_t last_composition_start_ = 0;  // uses_ when the last composition began
    std::size_t compositions_ = 0;
    std::size_t decodes_ = 0;
};

}  // namespace pelmarino
