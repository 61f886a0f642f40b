// The story script, story.json: a JSON array of page objects shown in order.
//
// Accepted: UTF-8 text holding one JSON value. Pages are objects; the keys the
// game reads are "type", "song", "inputs", "text", "text_speed", "speaker",
// "background", "position", "glitch_menu_flash" and the character keys; it
// writes "inputs_done" and "flashed" into its copy while it runs.
// Rejected: a file that is missing, not UTF-8 or not JSON (at load); a top
// level that is not an array or a page that is not an object (when the page is
// first looked at); a dialogue page without a text "speaker" (when drawn).
#pragma once

#include <nlohmann/json.hpp>

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmarino::content {

using Json = nlohmann::ordered_json;

// Reads and parses the script; throws Error "{path}: {cause}".
Json load_story(const std::filesystem::path& path);
Json parse_story(std::string_view text, const std::string& file_name);
// The offset of the first byte that breaks UTF-8 and the cause in words, or
// nothing for UTF-8 text.
std::optional<std::pair<std::size_t, std::string>> utf8_fault(std::string_view text);

// A key exists, whatever its value.
bool is_present(const Json& page, std::string_view key);
// A key exists and its value counts as true (not false, null, 0, "", [] or {}).
bool is_set(const Json& page, std::string_view key);

enum class PageKind { game, input, dialogue };
// Decided afresh on every look, since "inputs_done" changes it.
PageKind page_kind(const Json& page);

// The number of pages; throws when the top level is not an array.
std::size_t page_count(const Json& story, const std::string& file_name);
// The page at `index` (< page_count); throws when it is not an object.
Json& page_at(Json& story, std::size_t index, const std::string& file_name);
const Json& page_at(const Json& story, std::size_t index, const std::string& file_name);

// A text key's value, `fallback` when absent; throws when it is not a text.
std::string text_value(const Json& page, std::string_view key, const std::string& fallback,
                       std::size_t index, const std::string& file_name);

// Label i of an input page's "inputs"; throws when it is not a text.
std::string input_label(const Json& page, std::size_t i, std::size_t index,
                        const std::string& file_name);

// The number of input boxes of an input page; throws when "inputs" is not an
// array.
std::size_t input_count(const Json& page, std::size_t index, const std::string& file_name);

// The speaker of a page shown as a dialogue page; throws when it has none or
// it is not a text.
std::string speaker_of(const Json& page, std::size_t index, const std::string& file_name);

// "position": the character's top-left corner; throws Error ""position" must
// be an array of two numbers" (without a file or page: the caller logs it).
std::pair<double, double> position_of(const Json& page);

// Every key a page may carry: those story mode and character composition
// read, and those the game writes while it runs.
inline constexpr std::string_view PAGE_KEYS[] = {"type",       "song",         "inputs",
                                                 "text",       "text_speed",   "speaker",
                                                 "background", "position",     "glitch_menu_flash",
                                                 "character",  "face_parts",   "pose",
                                                 "pose_left",  "pose_right",   "face",
                                                 "image",      "custom_parts", "image_size",
                                                 "scale",      "inputs_done",  "flashed"};

// The values the player typed at prompts, in the order first stored.
class Variables {
  public:
    void store(const std::string& name, const std::string& value);
    // Every "[name]" replaced by its value, variable by variable in first-stored
    // order, each on the result of the previous one.
    std::string substitute_text(std::string text) const;
    const std::vector<std::pair<std::string, std::string>>& entries() const { return entries_; }

  private:
    std::vector<std::pair<std::string, std::string>> entries_;
};

}  // namespace pelmarino::content
