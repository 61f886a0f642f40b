/*
 * Turns a page's JSON into one composed character image, or null when the page shows none or a
 * needed image cannot be loaded. A page passes through render_with, which lets Composer pick a way
 * of layering images and then applies "image_size" or "scale"; malformed values raise Error, while
 * unreadable files are logged and give null. Where images come from is left to the loader passed
 * in. CharacterSprites passes one that keeps decoded images by path and file stamp, and it reuses
 * the finished sprite while the page's relevant values and the files behind it stay the same.
 */
#include "character_renderer.hpp"

#include "core/error.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/numeric.hpp"
#include "core/utf8_path.hpp"
#include "platform/image.hpp"

#include <algorithm>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace pelmarino {

namespace {

using Json = nlohmann::ordered_json;

// Null, false, zero and an empty text, array or object count as not set, so "character": ""
// behaves like a page without that key.
bool is_set(const Json& value) {
    if (value.is_null()) {
        return false;
    }
    if (value.is_boolean()) {
        return value.get<bool>();
    }
    if (value.is_number()) {
        return value.get<double>() != 0.0;
    }
    if (value.is_string() || value.is_array() || value.is_object()) {
        return !value.empty();
    }
    return true;
}

// A page value written into a file name.
std::string text_of(const Json& value) {
    // A text is written without its JSON quotes and other values as JSON: a pose of "3" and a pose
    // of 3 both lead to "3.png".
    return value.is_string() ? value.get<std::string>() : value.dump();
}

SurfacePtr canvas_of(int width, int height) {
    return make_surface(width, height);
}

// Loads one image for composition: null after logging when it cannot.
// Composition only reads the images it is given; it draws on copies.
using ImageLoader = std::function<PartImage(const std::filesystem::path&)>;

// Holds references to the page and the loader, so both must outlive it; render_with uses it as a
// temporary within one statement.
class Composer {
  public:
    Composer(const Json& page, const std::filesystem::path& base, const ImageLoader& load)
        : page_(page), load_(load) {
        // An unset "character" is no error here, since a page with just "image" needs no folder.
        // The ways that do need it fail later, in folder().
        if (page.contains("character") && is_set(page["character"])) {
            if (!page["character"].is_string()) {
                throw Error("\"character\" must be a text, not " +
                            describe_json(page["character"]));
            }
            folder_ = base / page["character"].get<std::string>();
        }
    }

    // The first way whose keys are present wins, so the order decides for pages with several:
    // "pose" with "face" is drawn from those two even if "image" is there too. The key checks must
    // come before page_[...], because reading an absent key of a const JSON object is undefined.
    SurfacePtr compose() {
        const auto face_parts = page_.find("face_parts");
        // An empty or non-array "face_parts" falls through, which lets the page still be drawn
        // from "pose" and "face".
        if (face_parts != page_.end() && face_parts->is_array() && !face_parts->empty() &&
            has("pose")) {
            return face_parts_way(*face_parts);
        }
        if (has("pose_left") && has("pose_right") && has("face")) {
            return stack({in_folder(text_of(page_["pose_left"]) + ".png"),
                          in_folder(text_of(page_["pose_right"]) + ".png"),
                          in_folder(text_of(page_["face"]) + ".png")});
        }
        if (has("pose") && has("face")) {
            return stack({in_folder(text_of(page_["pose"]) + ".png"),
                          in_folder(text_of(page_["face"]) + ".png")});
        }
        if (has("image")) {
            // The path is used as the page gives it, joined neither to the base nor to the
            // character folder.
            const PartImage image = load_(text_of(page_["image"]));
            // The loader may hand out an image that CharacterSprites keeps for later pages, so the
            // caller gets its own copy.
            return image ? copy_surface(*image) : nullptr;
        }
        if (has("custom_parts")) {
            return custom_parts_way(page_["custom_parts"]);
        }
        return nullptr;
    }

  private:
    bool has(const char* key) const { return page_.contains(key); }

    // Fails for a page without "character" when a way needs its folder.
    const std::filesystem::path& folder(std::string_view needed_for) const {
        if (!folder_) {
            throw Error("page has no \"character\" folder for its " + std::string(needed_for));
        }
        return *folder_;
    }
    std::filesystem::path in_folder(const std::string& file) const {
        return folder("character images") / file;
    }

    // Layers are drawn with the "over" operator throughout: the canvas starts
    // clear, and a translucent pixel of a layer must keep its colour there.

    SurfacePtr face_parts_way(const Json& parts) const {
        const std::filesystem::path& root = folder("pose and face parts");
        // Every file is read before any is found missing, so each missing
        // one is logged, not only the first.
        const PartImage pose = load_(root / "Poses" / (text_of(page_["pose"]) + ".png"));
        const PartImage base = load_(root / "Expressions" / "base.png");
        static constexpr std::array<const char*, 4> kPartFolders{"eyes", "eyebrows", "mouth",
                                                                 "nose"};
        std::vector<PartImage> face_parts;
        // Parts are matched to folders by position: parts[0] is looked up in "eyes", parts[1] in
        // "eyebrows". A shorter array leaves the last folders out, and entries past the fourth are
        // ignored.
        for (std::size_t i = 0; i < kPartFolders.size() && i < parts.size(); ++i) {
            face_parts.push_back(
                load_(root / "Expressions" / kPartFolders[i] / (text_of(parts[i]) + ".png")));
        }
        // Pose and base are required, but a face part that failed to load is just left out of the
        // face.
        if (!pose || !base) {
            return nullptr;
        }
        // The parts go onto a copy of the base, which keeps the loaded image unchanged. Whatever
        // reaches past the base's edges is cut off here, before the face meets the pose.
        SurfacePtr face = copy_surface(*base);
        for (const PartImage& part : face_parts) {
            if (part) {
                blit_over(*face, *part, 0, 0);
            }
        }
        SurfacePtr canvas = canvas_of(pose->w, pose->h);
        blit_over(*canvas, *pose, 0, 0);
        blit_over(*canvas, *face, 0, 0);
        return canvas;
    }

    // Layers drawn in order on a canvas of the first one's size; absent when
    // any of them is (each missing one logged).
    SurfacePtr stack(const std::vector<std::filesystem::path>& paths) const {
        std::vector<PartImage> layers;
        for (const auto& path : paths) {
            layers.push_back(load_(path));
        }
        if (std::any_of(layers.begin(), layers.end(), [](const PartImage& l) { return !l; })) {
            return nullptr;
        }
        // Taking front() needs at least one path; the callers pass two or three. Later layers
        // larger than the first are clipped to its size.
        SurfacePtr canvas = canvas_of(layers.front()->w, layers.front()->h);
        for (const auto& layer : layers) {
            blit_over(*canvas, *layer, 0, 0);
        }
        return canvas;
    }

    SurfacePtr custom_parts_way(const Json& parts) const {
        if (!parts.is_array()) {
            throw Error("\"custom_parts\" must be an array, not " + describe_json(parts));
        }
        // The canvas size is fixed, so parts placed beyond 800 pixels are clipped. An empty array
        // gives a fully clear image, not null.
        SurfacePtr canvas = canvas_of(800, 800);
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const Json& part = parts[i];
            const std::string where = "custom part " + std::to_string(i);
            if (!part.is_object() || !part.contains("index")) {
                throw Error(where + ": needs \"index\", \"x\" and \"y\"");
            }
            const int x = coordinate(part, "x", where);
            const int y = coordinate(part, "y", where);
            // No ".png" is added here, unlike in the other ways, so "index" must carry the file's
            // extension. An image that fails to load is skipped and the remaining parts are still
            // drawn.
            const PartImage image = load_(folder("custom parts") / text_of(part["index"]));
            if (image) {
                blit_over(*canvas, *image, x, y);
            }
        }
        return canvas;
    }

    static int coordinate(const Json& part, const char* key, const std::string& where) {
        if (!part.contains(key) || !part[key].is_number()) {
            throw Error(where + ": \"" + key + "\" must be a number");
        }
        return to_pixel(part[key].get<double>());
    }

    const Json& page_;
    const ImageLoader& load_;
    std::optional<std::filesystem::path> folder_;
};

std::int64_t size_value(const Json& value, const char* key) {
    if (!value.is_number()) {
        throw Error(std::string("\"") + key + "\" must hold numbers, not " + describe_json(value));
    }
    return trunc_to_int(value.get<double>());
}

// Sizes stay 64-bit until both checks have passed, so a huge request is refused with its real
// numbers in the message instead of being narrowed to int first.
SurfacePtr resize(const SurfacePtr& image, std::int64_t width, std::int64_t height) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height);
    if (width < 0 || height < 0) {
        throw Error("cannot scale the character to " + size + ": negative size");
    }
    if (!image_size_allowed(width, height)) {
        throw Error("cannot scale the character to " + size + ": too large");
    }
    return scale(*image, static_cast<int>(width), static_cast<int>(height), Filter::smooth);
}

}  // namespace

SurfacePtr load_image_safe(const std::filesystem::path& path) {
    try {
        return load_image(path, Alpha::per_pixel);
    } catch (const std::exception& e) {
        std::string cause = e.what();
        // The loader's message starts with the path, which the line already names.
        const std::string prefix = path_text(path) + ": ";
        // With the prefix cut, "a.png: bad header" is logged as "Failed to load a.png: bad header"
        // and the path appears once.
        if (cause.starts_with(prefix)) {
            cause.erase(0, prefix.size());
        }
        log_line("[!] Failed to load " + path_text(path) + ": " + cause);
        return nullptr;
    }
}

namespace {

SurfacePtr render_with(const Json& page, const std::filesystem::path& base,
                       const ImageLoader& load) {
    if (!page.is_object()) {
        throw Error("a page must be an object, not " + describe_json(page));
    }
    // "custom_parts" or "pose" alone does not make a page show a character: without a set
    // "character" or an "image" key the result is null, and no file is read.
    const bool has_character = page.contains("character") && is_set(page["character"]);
    if (!has_character && !page.contains("image")) {
        return nullptr;
    }
    SurfacePtr image = Composer(page, base, load).compose();
    if (!image) {
        return nullptr;
    }
    // "image_size" wins over "scale": when both are present, the factor is not even checked.
    if (page.contains("image_size")) {
        const Json& size = page["image_size"];
        if (!size.is_array() || size.size() != 2) {
            throw Error("\"image_size\" must be [width, height], not " + describe_json(size));
        }
        return resize(image, size_value(size[0], "image_size"), size_value(size[1], "image_size"));
    }
    if (page.contains("scale")) {
        const Json& factor = page["scale"];
        if (!factor.is_number()) {
            throw Error("\"scale\" must be a number, not " + describe_json(factor));
        }
        const double s = factor.get<double>();
        // Fractions are dropped: a width of 101 at scale 0.5 becomes 50. A negative factor ends in
        // the negative size error of resize.
        return resize(image, trunc_to_int(image->w * s), trunc_to_int(image->h * s));
    }
    return image;
}

// The page's values that composition reads, as text.
std::string composition_keys(const Json& page) {
    if (!page.is_object()) {
        return page.dump();
    }
    // This list must name every page key that render_with and Composer read. With one left out, a
    // change to that value would go unnoticed and the old sprite would stay. Other keys are left
    // out on purpose of the text, so a change to them does not cause a new composition.
    static constexpr std::array<const char*, 10> kKeys{
        "character", "face_parts", "pose",         "pose_left",  "pose_right",
        "face",      "image",      "custom_parts", "image_size", "scale"};
    Json read = Json::object();
    for (const char* key : kKeys) {
        if (const auto found = page.find(key); found != page.end()) {
            read[key] = *found;
        }
    }
    return read.dump();
}

}  // namespace

SurfacePtr render_character(const nlohmann::ordered_json& page, const std::filesystem::path& base) {
    return render_with(page, base, [](const std::filesystem::path& path) -> PartImage {
        return load_image_safe(path);
    });
}

SurfacePtr render_character_with(const nlohmann::ordered_json& page,
                                 const std::filesystem::path& base, const PartLoader& load) {
    return render_with(page, base, load);
}

// The returned surface belongs to this object and lasts until a later call composes again, so
// callers must not free it or hold it across calls.
const SDL_Surface* CharacterSprites::render(const nlohmann::ordered_json& page,
                                            const std::filesystem::path& base) {
    std::string key = path_text(base) + '\n' + composition_keys(page);
    // A changed or deleted file no longer matches its recorded stamp and forces a new composition.
    // A page that read no files is kept by its key alone, even when its result is null.
    if (kept_ && key == key_ && std::all_of(files_.begin(), files_.end(), [](const auto& file) {
            return file_stamp(file.first) == file.second;
        })) {
        return sprite_.get();
    }
    // Cleared before composing, so that if render_with throws, the next call starts afresh instead
    // of returning a sprite for the wrong page.
    kept_ = false;
    sprite_.reset();
    files_.clear();
    bool complete = true;
    const ImageLoader load = [&](const std::filesystem::path& path) -> PartImage {
        // Stamped before reading, so a file written meanwhile is read again.
        const std::optional<FileStamp> stamp = file_stamp(path);
        if (!stamp) {
            complete = false;
            return load_image_safe(path);  // logs why
        }
        files_.emplace_back(path, *stamp);
        Part& part = parts_[path];
        part.last_use = ++uses_;
        // An entry just created by parts_[path] has no image yet, so the image is tested before
        // its stamp is trusted.
        if (part.image && part.stamp == *stamp) {
            return part.image;
        }
        ++decodes_;
        // The old image's bytes are taken off before it is replaced; a new entry has none and
        // takes off zero.
        kept_bytes_ -= bytes_of(part.image.get());
        part = {*stamp, load_image_safe(path), uses_};
        // Erasing the entry leaves no record without an image, and the reference to it is dead
        // from here on.
        if (!part.image) {
            parts_.erase(path);
            complete = false;
            return nullptr;
        }
        kept_bytes_ += bytes_of(part.image.get());
        return part.image;
    };
    ++compositions_;
    // Marks where this composition's uses begin. If uses_ is 7, its parts get 8, 9 and 10, and
    // dropping stops at anything above 7.
    last_composition_start_ = uses_;
    sprite_ = render_with(page, base, load);
    drop_least_used_parts();
    // A sprite short of a part is made again in every frame, which logs the
    // missing part every time.
    if (complete) {
        key_ = std::move(key);
        kept_ = true;
    }
    return sprite_.get();
}

// The finished sprite, its key and its file stamps stay, so an unchanged page is still served
// without decoding; the next composition reads its images again.
void CharacterSprites::release_parts() {
    parts_.clear();
    kept_bytes_ = 0;
}

std::size_t CharacterSprites::bytes_of(const SDL_Surface* image) {
    // The pitch is the real length of a row in bytes, padding included. Both factors are widened
    // first so the product cannot overflow int.
    return image ? static_cast<std::size_t>(image->pitch) * static_cast<std::size_t>(image->h) : 0;
}

void CharacterSprites::drop_least_used_parts() {
    while (kept_bytes_ > kept_part_bytes_ && !parts_.empty()) {
        const auto oldest = std::min_element(
            parts_.begin(), parts_.end(),
            [](const auto& a, const auto& b) { return a.second.last_use < b.second.last_use; });
        // The images of the sprite just composed stay, however large.
        if (oldest->second.last_use > last_composition_start_) {
            // If even the oldest part belongs to the last composition, so do all the others, and
            // the total may stay above the limit.
            break;
        }
        kept_bytes_ -= bytes_of(oldest->second.image.get());
        parts_.erase(oldest);
    }
}

}  // namespace pelmarino
