/*
 * Checks JSON reading and the helpers that tell an author where a fault lies. parse_json throws
 * with the file's name in the message, while parse_json_positioned returns the value with the
 * offset of each part, or a fault with its offset. The tests hold the two to the same wording by
 * comparing their messages. LineIndex turns offsets into lines and columns, and describe_json
 * shortens a value for display.
 */
#include "core/json.hpp"

#include "core/error.hpp"
#include "core/line_index.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace pelmarino {
namespace {

using ::testing::HasSubstr;

// nested(2) gives "[[1]]".
std::string nested(std::size_t depth, const std::string& inside = "1") {
    return std::string(depth, '[') + inside + std::string(depth, ']');
}

// A text that parses gives "no error", so a test expecting a message fails on it instead of
// passing silently.
std::string parse_error(const std::string& text) {
    try {
        parse_json(text, "song.json");
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

TEST(ParseJsonTest, NestingUpToTheLimitParsesAndPrintsBackTheSame) {
    // The object is a level itself, so one array fewer than the limit reaches it exactly.
    const std::string text = "{\"a\": " + nested(kJsonNestingLimit - 1) + "}";
    const auto value = parse_json(text, "song.json");
    EXPECT_EQ(value.dump(), "{\"a\":" + nested(kJsonNestingLimit - 1) + "}");
}

TEST(ParseJsonTest, DeeperNestingNamesTheFileTheLineAndTheDepth) {
    struct Case {
        std::string text;
        const char* message;
    };
    // The depth named is the first one past the limit, 257, even for 100000 brackets. The last
    // text is not valid JSON either, being unclosed braces, but the nesting message must win over
    // the syntax one.
    const Case cases[] = {
        {nested(kJsonNestingLimit + 1),
         "song.json: line 1: arrays and objects nested 257 deep; the limit is 256"},
        {"{\n\"notes\":\n" + nested(100000) + "\n}",
         "song.json: line 3: arrays and objects nested 257 deep; the limit is 256"},
        {"[\n" + std::string(300, '{'),
         "song.json: line 2: arrays and objects nested 257 deep; the limit is 256"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(parse_error(c.text), c.message);
    }
}

TEST(ParseJsonTest, BracketsInsideTextsDoNotCountAsNesting) {
    const std::string brackets(1000, '[');
    // The second text begins with an escaped quote; a scan that took it for the end of the text
    // would count the 1000 brackets after it.
    const auto value = parse_json("[\"" + brackets + "\", \"\\\"" + brackets + "\"]", "s.json");
    EXPECT_EQ(value[0].get<std::string>(), brackets);
    EXPECT_EQ(value[1].get<std::string>(), "\"" + brackets);
}

TEST(ParseJsonTest, SyntaxErrorsAreOneLineNamingTheFile) {
    const std::string message = parse_error("[1,\n2,\n");
    EXPECT_THAT(message, HasSubstr("song.json: not valid JSON: "));
    EXPECT_EQ(message.find('\n'), std::string::npos);
}

TEST(DescribeJsonTest, LongValuesAreCutAndShortOnesShownWhole) {
    EXPECT_EQ(describe_json(parse_json(R"({"a": [1, "b"]})", "x")), R"({"a":[1,"b"]})");
    const auto deep = parse_json(nested(kJsonNestingLimit), "x");
    // The cut comes after 40 characters unless the caller gives another length, as the next line
    // does.
    EXPECT_EQ(describe_json(deep), std::string(40, '[') + "...");
    EXPECT_EQ(describe_json(deep, 3), "[[[...");
}

TEST(LineIndexTest, OffsetsMapToTheLinesHoldingThem) {
    const LineIndex lines("ab\ncd\n\nef");
    const std::pair<std::size_t, int> cases[] = {{0, 1}, {2, 1}, {3, 2}, {5, 2},
                                                 {6, 3}, {7, 4}, {8, 4}, {100, 4}};
    for (const auto& [offset, line] : cases) {
        EXPECT_EQ(lines.line_at(offset), line) << offset;
    }
    EXPECT_EQ(LineIndex("").line_at(0), 1);
}

// The offset at which the value at `pointer` starts, read back as text.
std::string starting_at(const PositionedJson& read, const std::string& text,
                        const std::string& pointer) {
    // Starts are looked up by the value's address inside `read.value`, so this must stay a
    // reference; a copy would have another address and not be found.
    const auto& value = read.value.at(nlohmann::ordered_json::json_pointer(pointer));
    const auto found = read.starts.find(&value);
    return found == read.starts.end() ? "(none)" : text.substr(found->second, 6);
}

TEST(PositionedJsonTest, EveryValueStartsWhereItIsWritten) {
    // Numbers followed at once by a bracket or comma, blanks of every kind,
    // texts with escaped quotes, nested containers, a byte-order mark.
    const std::string text =
        "\xEF\xBB\xBF{\"a\": [1,22 ,\t-3.5e2],\r\n \"b\" :{\"c\":\"x\\\"y\", \"d\": [[], {}]},"
        "\n\"e\": true, \"f\":null,\"g\":[false]}";
    const PositionedJson read = parse_json_positioned(text);
    ASSERT_FALSE(read.fault);
    EXPECT_EQ(read.value, nlohmann::ordered_json::parse(text));
    // Offsets count the three bytes of the byte-order mark, so the outermost value starts at 3.
    EXPECT_EQ(starting_at(read, text, ""), text.substr(3, 6));
    EXPECT_EQ(starting_at(read, text, "/a"), "[1,22 ");
    EXPECT_EQ(starting_at(read, text, "/a/0"), "1,22 ,");
    EXPECT_EQ(starting_at(read, text, "/a/1"), "22 ,\t-");
    EXPECT_EQ(starting_at(read, text, "/a/2"), "-3.5e2");
    EXPECT_EQ(starting_at(read, text, "/b"), "{\"c\":\"");
    EXPECT_EQ(starting_at(read, text, "/b/c"), "\"x\\\"y\"");
    EXPECT_EQ(starting_at(read, text, "/b/d/0"), "[], {}");
    EXPECT_EQ(starting_at(read, text, "/b/d/1"), "{}]},\n");
    EXPECT_EQ(starting_at(read, text, "/e"), "true, ");
    EXPECT_EQ(starting_at(read, text, "/f"), "null,\"");
    EXPECT_EQ(starting_at(read, text, "/g/0"), "false]");
}

// The start recorded for the first value must give way to that of the second, or the place would
// not fit the value kept.
TEST(PositionedJsonTest, AKeyGivenTwiceKeepsTheLastValueAndItsPlace) {
    const std::string text = R"({"k": [1, 2], "k": "last"})";
    const PositionedJson read = parse_json_positioned(text);
    EXPECT_EQ(read.value, nlohmann::ordered_json::parse(text));
    EXPECT_EQ(starting_at(read, text, "/k"), "\"last\"");
}

TEST(PositionedJsonTest, FaultsComeWithTheOffsetAndTheReadersWords) {
    const struct {
        std::string text;
        std::size_t offset;
    } cases[] = {
        {"[1, 2,]", 6}, {"{\"a\": tru}", 6 + 3},
        {"[1e999]", 5},  // the number is refused where its reading ended
        {"[1] x", 4},   {"", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const PositionedJson read = parse_json_positioned(c.text);
        ASSERT_TRUE(read.fault);
        EXPECT_EQ(read.fault->offset, c.offset);
        // The words are parse_json's, after the file's name.
        EXPECT_EQ("song.json: " + read.fault->cause, parse_error(c.text));
    }
    const std::string deep = "{\"a\":\n" + nested(kJsonNestingLimit + 1) + "}";
    const PositionedJson read = parse_json_positioned(deep);
    ASSERT_TRUE(read.fault);
    // The first line is 6 bytes long and its object is level 1, so the 256th bracket is level 257,
    // at offset 6 + 255 = 261.
    EXPECT_EQ(read.fault->offset, 6 + kJsonNestingLimit - 1);  // "{" counts as one level
    // The fault's cause carries no line number; parse_json puts the line in front of it.
    EXPECT_EQ("song.json: line 2: " + read.fault->cause, parse_error(deep));
}

TEST(LineIndexTest, ColumnsCountCharactersNotBytes) {
    const std::string text = "ab\n\xC3\xA9t\xE2\x82\xAC!\n";
    const LineIndex lines(text);
    EXPECT_EQ(lines.position_at(text, 0).column, 1);
    EXPECT_EQ(lines.position_at(text, 1).column, 2);
    const TextPosition euro = lines.position_at(text, 6);  // after "é" and "t"
    EXPECT_EQ(euro.line, 2);
    EXPECT_EQ(euro.column, 3);
    const TextPosition bang = lines.position_at(text, 9);
    EXPECT_EQ(bang.line, 2);
    EXPECT_EQ(bang.column, 4);
}

}  // namespace
}  // namespace pelmarino
