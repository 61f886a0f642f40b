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

#include "platform/image_cache.hpp"
#include "platform/sdl_ptrs.hpp"

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace pelmarino {

inline constexpr const char* kCharactersFolder = "assets/characters";

// The image with per-pixel alpha, or null after logging
// "[!] Failed to load {path}: {cause}".
SurfacePtr load_image_safe(const std::filesystem::path& path);

// The page's sprite, or null when the page names none or a needed part is missing.
SurfacePtr render_character(const nlohmann::ordered_json& page,
                            const std::filesystem::path& base = kCharactersFolder);

// render_character's sprites kept from one frame to the next. The sprite is
// composed again only when the page's character keys or one of the files it
// was made from have changed, so an edited part still shows in the next
// frame; the unchanged images of the last composition are not read again. A sprite that
// needed a file that could not be loaded is not kept: it is composed, and the
// file's line logged, on every call, as render_character does.
class CharacterSprites {
  public:
    // What render_character(page, base) gives (null when it gives nothing),
    // valid until the next call; throws what it throws.
    const SDL_Surface* render(const nlohmann::ordered_json& page,
                              const std::filesystem::path& base = kCharactersFolder);

    // Sprites composed so far.
    std::size_t compositions() const { return compositions_; }

  private:
    struct Part {
        FileStamp stamp;
        SurfacePtr image;
    };

    std::string key_;  // the base folder and the page keys the sprite was made from
    std::vector<std::pair<std::filesystem::path, FileStamp>> files_;
    SurfacePtr sprite_;
    bool kept_ = false;
    std::map<std::filesystem::path, Part> parts_;  // the images of the last composition
    std::size_t compositions_ = 0;
};

}  // namespace pelmarino
