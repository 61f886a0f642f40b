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

#include "platform/sdl_ptrs.hpp"

#include <filesystem>
#include <nlohmann/json.hpp>

namespace pelmarino {

inline constexpr const char* kCharactersFolder = "assets/characters";

// The image with per-pixel alpha, or null after logging
// "[!] Failed to load {path}: {cause}".
SurfacePtr load_image_safe(const std::filesystem::path& path);

// The page's sprite, or null when the page names none or a needed part is missing.
SurfacePtr render_character(const nlohmann::ordered_json& page,
                            const std::filesystem::path& base = kCharactersFolder);

}  // namespace pelmarino
