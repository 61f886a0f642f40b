/*
 * Reads a story script into JSON and gives checked access to its pages. Loading goes from raw
 * bytes through the UTF-8 check to the parser. Pages are checked only when read, so a fault in a
 * late page shows when that page is asked for. Most accessors take the page's index and the file's
 * name just to say in an error where the fault is. The variables stand apart from the JSON and
 * replace bracketed names in a text handed to them.
 */
#include "content/story_script.hpp"

#include "core/error.hpp"
#include "core/json.hpp"
#include "core/utf8_decode.hpp"
#include "core/utf8_path.hpp"

#include <fstream>
#include <sstream>

namespace pelmarino::content {

namespace {

// The offset of the first byte that breaks UTF-8, or npos: where the game's
// one decoder reads a replacement character that is not written as one.
std::size_t invalid_utf8_at(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const DecodedCodePoint c = decode_code_point(s, i);
        // The length tells a fault from a real replacement character, which takes three bytes in
        // UTF-8 and so passes.
        if (c.value == kReplacementCharacter && c.length == 1) {
            return i;
        }
        i += c.length;
    }
    return std::string_view::npos;
}

std::string page_prefix(const std::string& file_name, std::size_t index) {
    return file_name + ": page " + std::to_string(index) + ": ";
}

}  // namespace

std::optional<std::pair<std::size_t, std::string>> utf8_fault(std::string_view text) {
    if (const auto bad = invalid_utf8_at(text); bad != std::string_view::npos) {
        return std::pair{bad,
                         "not UTF-8 text (invalid byte at offset " + std::to_string(bad) + ")"};
    }
    return std::nullopt;
}

Json parse_story(std::string_view text, const std::string& file_name) {
    // Checked before parsing, so bad bytes are reported with their offset instead of as a fault of
    // the JSON.
    if (const auto fault = utf8_fault(text)) {
        throw Error(file_name + ": " + fault->second);
    }
    return parse_json(text, file_name);
}

Json load_story(const std::filesystem::path& path) {
    // Binary mode leaves line endings untouched, so a reported offset counts the bytes as they are
    // in the file.
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw Error(path_text(path) + ": cannot read the story script (" +
                    (std::filesystem::exists(path) ? "unreadable" : "file not found") + ")");
    }
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return parse_story(bytes.str(), path_text(path));
}

bool is_present(const Json& page, std::string_view key) {
    // The object check comes first, so a page of another type simply has no keys. A key whose
    // value is null counts as present.
    return page.is_object() && page.contains(key);
}

// Whether a key holds something that counts as true. A missing key, null, false, 0, an empty text
// and an empty array or object do not; the text "0" does, since only its length matters.
bool is_set(const Json& page, std::string_view key) {
    if (!is_present(page, key)) {
        return false;
    }
    const Json& v = page.at(std::string(key));
    switch (v.type()) {
        case Json::value_t::null:
            return false;
        case Json::value_t::boolean:
            return v.get<bool>();
        case Json::value_t::number_integer:
        case Json::value_t::number_unsigned:
        case Json::value_t::number_float:
            return v.get<double>() != 0.0;
        case Json::value_t::string:
            return !v.get_ref<const std::string&>().empty();
        case Json::value_t::array:
        case Json::value_t::object:
        case Json::value_t::binary:
            return !v.empty();
        case Json::value_t::discarded:
            return false;
    }
    return false;
}

PageKind page_kind(const Json& page) {
    // The game type is looked at first, so such a page stays a game even if it has inputs. A type
    // that is not a text compares as unequal and falls through.
    if (is_present(page, "type") && page.at("type") == "game") {
        return PageKind::game;
    }
    // A page with labels in "inputs" is an input page until "inputs_done" is set; from then on the
    // same page is read as dialogue.
    if (is_set(page, "inputs") && !is_set(page, "inputs_done")) {
        return PageKind::input;
    }
    return PageKind::dialogue;
}

std::size_t page_count(const Json& story, const std::string& file_name) {
    if (!story.is_array()) {
        throw Error(file_name + ": the top level must be an array of pages, not " +
                    std::string(story.type_name()));
    }
    return story.size();
}

Json& page_at(Json& story, std::size_t index, const std::string& file_name) {
    // Shares the checks of the const overload. Taking the const away is allowed because the story
    // came in as non-const.
    return const_cast<Json&>(page_at(std::as_const(story), index, file_name));
}

const Json& page_at(const Json& story, std::size_t index, const std::string& file_name) {
    // An index past the end throws the JSON library's own exception, without the file and page
    // prefix of the errors made here.
    const Json& page = story.at(index);
    if (!page.is_object()) {
        throw Error(page_prefix(file_name, index) + "a page must be an object, not " +
                    std::string(page.type_name()));
    }
    return page;
}

std::string text_value(const Json& page, std::string_view key, const std::string& fallback,
                       std::size_t index, const std::string& file_name) {
    if (!is_present(page, key)) {
        // The fallback stands in only for a missing key; a null is present, is not a text, and so
        // throws below.
        return fallback;
    }
    const Json& v = page.at(std::string(key));
    if (!v.is_string()) {
        throw Error(page_prefix(file_name, index) + "\"" + std::string(key) +
                    "\" must be a text, not " + std::string(v.type_name()));
    }
    return v.get<std::string>();
}

std::size_t input_count(const Json& page, std::size_t index, const std::string& file_name) {
    // The page must have "inputs", or at() throws. The array check still matters on an input page,
    // since page_kind also accepts a non-empty text there.
    if (!page.at("inputs").is_array()) {
        throw Error(page_prefix(file_name, index) + "\"inputs\" must be an array of texts");
    }
    return page.at("inputs").size();
}

std::string speaker_of(const Json& page, std::size_t index, const std::string& file_name) {
    if (!is_present(page, "speaker")) {
        throw Error(page_prefix(file_name, index) + "a dialogue page needs a \"speaker\"");
    }
    // The presence check above has passed, so the empty fallback is not used; a speaker that is
    // there but not a text throws in text_value.
    return text_value(page, "speaker", "", index, file_name);
}

std::pair<double, double> position_of(const Json& page) {
    const Json& position = page.at("position");
    // The size is checked before the elements are touched, since the conditions are tried from
    // left to right and stop at the first that holds.
    if (!position.is_array() || position.size() != 2 || !position[0].is_number() ||
        !position[1].is_number()) {
        throw Error("\"position\" must be an array of two numbers");
    }
    return {position[0].get<double>(), position[1].get<double>()};
}

std::string input_label(const Json& page, std::size_t i, std::size_t index,
                        const std::string& file_name) {
    const Json& label = page.at("inputs").at(i);
    if (!label.is_string()) {
        throw Error(page_prefix(file_name, index) + "input label " + std::to_string(i) +
                    " must be a text, not " + std::string(label.type_name()));
    }
    return label.get<std::string>();
}

void Variables::store(const std::string& name, const std::string& value) {
    for (auto& entry : entries_) {
        if (entry.first == name) {
            // Replaced where it stands, so a name keeps its place in the order in which
            // substitute_text goes through the names.
            entry.second = value;
            return;
        }
    }
    entries_.emplace_back(name, value);
}

std::string Variables::substitute_text(std::string text) const {
    // One full pass over the text for each name, in the order of first storing. A value put in by
    // one pass is searched by the later ones: with A as "[B]" and B as "x", "[A]" becomes "x" if A
    // was stored first, but stays "[B]" if B was. Names never stored keep their brackets.
    for (const auto& [name, value] : entries_) {
        const std::string token = "[" + name + "]";
        std::string out;
        std::size_t from = 0;
        for (std::size_t at = text.find(token); at != std::string::npos;
             at = text.find(token, from)) {
            out.append(text, from, at - from);
            out += value;
            // The search goes on in the old text behind the token, so a value that contains its
            // own token cannot loop. In "Hi [n]!" with n as "Jo", the token is found at 3, "Hi "
            // and "Jo" are added, from becomes 6, and the "!" follows after the loop.
            from = at + token.size();
        }
        out.append(text, from);
        text = std::move(out);
    }
    return text;
}

}  // namespace pelmarino::content
