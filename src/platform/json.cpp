#include "platform/json.hpp"

#include "platform/error.hpp"
#include "platform/line_index.hpp"

#include <algorithm>

namespace pelmarino {

namespace {

// The first byte at which arrays and objects open deeper than the limit, or
// npos. Brackets inside strings do not count; malformed text is left for the
// parser to report.
std::size_t too_deep_at(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
            continue;
        }
        switch (c) {
            case '"':
                in_string = true;
                break;
            case '[':
            case '{':
                if (++depth > kJsonNestingLimit) {
                    return i;
                }
                break;
            case ']':
            case '}':
                depth -= depth > 0 ? 1 : 0;
                break;
            default:
                break;
        }
    }
    return std::string_view::npos;
}

}  // namespace

nlohmann::ordered_json parse_json(std::string_view text, std::string_view source) {
    if (const std::size_t at = too_deep_at(text); at != std::string_view::npos) {
        throw Error(std::string(source) + ": line " + std::to_string(LineIndex(text).line_at(at)) +
                    ": arrays and objects nested " + std::to_string(kJsonNestingLimit + 1) +
                    " deep; the limit is " + std::to_string(kJsonNestingLimit));
    }
    try {
        return nlohmann::ordered_json::parse(text);
    } catch (const nlohmann::ordered_json::exception& e) {
        // Not only syntax: a number too large for any type is refused as well.
        std::string cause = e.what();
        std::replace_if(
            cause.begin(), cause.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
        throw Error(std::string(source) + ": not valid JSON: " + cause);
    }
}

std::string describe_json(const nlohmann::ordered_json& value, std::size_t limit) {
    std::string text = value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
    if (text.size() > limit) {
        text.resize(limit);
        text += "...";
    }
    return text;
}

}  // namespace pelmarino
