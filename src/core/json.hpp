// Reading JSON content files: one parser entry point for every file the game
// and its tools read, with a bound on nesting, and one way to show a value in
// an error message.
#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pelmarino {

// Arrays and objects may nest this deep. The deepest real story or chart nests
// fewer than ten levels; code that walks or prints a value recurses once per
// level, and at this depth that stays well under a hundred kilobytes of stack,
// even in a sanitizer build or on a worker thread.
inline constexpr std::size_t kJsonNestingLimit = 256;

// Parses `text`, read from `source` (named in every error): the whole text
// must be one JSON value nested at most kJsonNestingLimit deep. Throws Error
// "SOURCE: not valid JSON: CAUSE" or "SOURCE: line L: arrays and objects
// nested N deep; the limit is 256".
nlohmann::ordered_json parse_json(std::string_view text, std::string_view source);

// A document read with the byte offset at which each of its values starts,
// for tools that point at a value in the file. `fault` is set instead when the
// text is not one JSON value within the nesting bound: at the byte at fault,
// with parse_json's words ("not valid JSON: ...", "arrays and objects nested
// 257 deep; the limit is 256").
struct PositionedJson {
    struct Fault {
        std::size_t offset = 0;
        std::string cause;
    };

    nlohmann::ordered_json value;
    // By the address of each value inside `value`; valid while `value` is not
    // changed (moving it keeps the addresses of the values inside it).
    std::unordered_map<const nlohmann::ordered_json*, std::size_t> starts;
    std::optional<Fault> fault;

    // Where `at` starts; the start of the whole value for one not known.
    [[nodiscard]] std::size_t start_of(const nlohmann::ordered_json* at) const;
};

PositionedJson parse_json_positioned(std::string_view text);

// A value as compact JSON for an error message, cut to `limit` bytes with
// "..." after it when longer.
std::string describe_json(const nlohmann::ordered_json& value, std::size_t limit = 40);

}  // namespace pelmarino
