/*
 * Checks parse_json and describe_json, and the LineIndex that maps offsets in a text to line
 * numbers. The parsing tests centre on the nesting limit: texts at the limit must survive a round
 * trip, and deeper ones must fail with a message naming the file, line and depth. Error texts are
 * compared through parse_error, which turns the exception into a string.
 */
#include "platform/json.hpp"

#include "platform/error.hpp"
#include "platform/line_index.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace pelmarino {
namespace {

using ::testing::HasSubstr;

std::string nested(std::size_t depth, const std::string& inside = "1") {
    return std::string(depth, '[') + inside + std::string(depth, ']');
}

std::string parse_error(const std::string& text) {
    try {
        parse_json(text, "song.json");
    } catch (const Error& e) {
        return e.what();
    }
    // Returned instead of failing here, so the caller's comparison shows that the text was
    // accepted.
    return "no error";
}

TEST(ParseJsonTest, NestingUpToTheLimitParsesAndPrintsBackTheSame) {
    // The surrounding object is one level itself, so limit - 1 arrays inside it reach the limit
    // exactly.
    const std::string text = "{\"a\": " + nested(kJsonNestingLimit - 1) + "}";
    const auto value = parse_json(text, "song.json");
    EXPECT_EQ(value.dump(), "{\"a\":" + nested(kJsonNestingLimit - 1) + "}");
}

TEST(ParseJsonTest, DeeperNestingNamesTheFileTheLineAndTheDepth) {
    struct Case {
        std::string text;
        const char* message;
    };
    // The depth reads 257 even for 100000 brackets, because the first one too many is reported. In
    // the last case the run of braces is not valid JSON either, but the depth is what gets named.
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
    // The second text starts with an escaped quote. Taking it for the end of the text would make
    // the brackets after it count.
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
    // The full text would be 513 characters. The default cut keeps 40 and adds the dots.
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

}  // namespace
}  // namespace pelmarino
