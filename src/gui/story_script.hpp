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
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmarino::gui {

using Json = nlohmann::ordered_json;

// Reads and parses the script; throws Error "{path}: {cause}".
Json load_story(const std::filesystem::path& path);
Json parse_story(std::string_view text, const std::string& file_name);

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

// A text key's value, `fallback` when absent; throws when it is not a text.
std::string text_value(const Json& page, std::string_view key, const std::string& fallback,
                       std::size_t index, const std::string& file_name);

// Label i of an input page's "inputs"; throws when it is not a text.
std::string input_label(const Json& page, std::size_t i, std::size_t index,
                        const std::string& file_name);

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

}  // namespace pelmarino::gui
