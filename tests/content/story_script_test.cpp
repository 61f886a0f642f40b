/*
 * Checks how a story script is read: text becomes JSON pages, and the helpers then answer
 * questions about one page at a time. Faults in the text itself, such as bad UTF-8, broken JSON or
 * too deep nesting, must come from parsing. Faults of shape come later, when the pages are
 * counted, fetched or asked for a text. The expected errors name the file and the cause, so the
 * tests match parts of the message as well as the type.
 */
#include "content/story_script.hpp"

#include "core/error.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pelmarino::content {
namespace {

using ::testing::HasSubstr;

// The exact type "game" wins even over inputs, and "Game" with a capital does not count. Otherwise
// a page with a non-empty `inputs` list is an input page until `inputs_done` is set, and the rest
// is dialogue.
TEST(StoryScriptTest, PageKindsFollowTheKeysOnEveryLook) {
    struct Case {
        const char* page;
        PageKind kind;
    };
    const Case cases[] = {
        {R"({"type": "game"})", PageKind::game},
        {R"({"type": "Game", "speaker": "A"})", PageKind::dialogue},
        {R"({"type": "game", "inputs": ["Name"]})", PageKind::game},
        {R"({"inputs": ["Name"]})", PageKind::input},
        {R"({"inputs": []})", PageKind::dialogue},
        {R"({"inputs": ["Name"], "inputs_done": true})", PageKind::dialogue},
        {R"({"inputs": ["Name"], "inputs_done": 0})", PageKind::input},
        {R"({"inputs": ["Name"], "inputs_done": ""})", PageKind::input},
        {R"({"inputs": ["Name"], "inputs_done": "no"})", PageKind::dialogue},
        {R"({"speaker": "A"})", PageKind::dialogue},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(page_kind(Json::parse(c.page)), c.kind) << c.page;
    }
    // The kind follows the keys as they stand at the call, so setting `inputs_done` on a parsed
    // page turns it from input to dialogue.
    Json page = Json::parse(R"({"inputs": ["Name"]})");
    page["inputs_done"] = true;
    EXPECT_EQ(page_kind(page), PageKind::dialogue);
}

// The same rules explain the `inputs_done` cases above: 0 and "" leave it unset, while "no" is a
// non-empty text and so counts as set.
TEST(StoryScriptTest, SetFollowsTheUsualTruthRules) {
    const Json page = Json::parse(
        R"({"f": false, "n": null, "z": 0, "z2": 0.0, "e": "", "ea": [], "eo": {},
            "t": true, "one": 1, "neg": -0.5, "s": "x", "a": [0], "o": {"k": 0}})");
    for (const char* key : {"f", "n", "z", "z2", "e", "ea", "eo", "missing"}) {
        EXPECT_FALSE(is_set(page, key)) << key;
    }
    // Containers count by having entries, whatever those are: [0] and {"k": 0} are set although
    // the value inside is zero.
    for (const char* key : {"t", "one", "neg", "s", "a", "o"}) {
        EXPECT_TRUE(is_set(page, key)) << key;
    }
    // Presence asks just for the key, so a null value is present yet not set.
    EXPECT_TRUE(is_present(page, "n"));
    EXPECT_FALSE(is_present(page, "missing"));
}

TEST(StoryScriptTest, SubstitutionReplacesInFirstStoredOrder) {
    Variables vars;
    EXPECT_EQ(vars.substitute_text("Hi [Name]!"), "Hi [Name]!");
    vars.store("Name", "Wren [Pet]");
    vars.store("Pet", "Biscuit");
    // The order of these calls matters: each name is replaced throughout the text in turn, so a
    // value can bring in names stored after it but not before it.
    vars.store("Star", "[Name]");
    // Name first: its value brings "[Pet]", replaced in turn; Star comes last
    // and so brings a "[Name]" that is not replaced again.
    EXPECT_EQ(vars.substitute_text("[Name] and [name], [Name]. [Star] [Nobody]"),
              "Wren Biscuit and [name], Wren Biscuit. [Name] [Nobody]");
    // A later value keeps the first place.
    vars.store("Pet", "Mochi");
    EXPECT_EQ(vars.entries()[1], (std::pair<std::string, std::string>{"Pet", "Mochi"}));
    EXPECT_EQ(vars.substitute_text("[Name]"), "Wren Mochi");
    // Names are not patterns.
    vars.store(".*", "dot");
    // As a regular expression between brackets, ".*" would run on to the last bracket and swallow
    // "[ab]" too, leaving "dot" alone.
    EXPECT_EQ(vars.substitute_text("[.*] [ab]"), "dot [ab]");
}

TEST(StoryScriptTest, BadFilesAreNamedWithTheirCause) {
    struct Case {
        std::string text;
        const char* cause;
    };
    // Byte FF occurs nowhere in UTF-8, and 1E400 is too large for a double. The last text is well
    // formed, so depth alone can refuse it: the list and the page take two levels, and the 255th
    // inner bracket is level 257.
    const Case cases[] = {
        {"[{\"speaker\": \"\xff\"}]", "not UTF-8"},
        {"[{\"speaker\": \"A\"}", "not valid JSON"},
        {"", "not valid JSON"},
        {"[{\"text_speed\": 1E400}]", "not valid JSON"},
        {"[{\"speaker\": " + std::string(100000, '[') + std::string(100000, ']') + "}]",
         "line 1: arrays and objects nested 257 deep; the limit is 256"},
    };
    for (const auto& c : cases) {
        EXPECT_THAT(
            [&] { parse_story(c.text, "story.json"); },
            ::testing::ThrowsMessage<Error>(AllOf(HasSubstr("story.json: "), HasSubstr(c.cause))));
    }
    EXPECT_THAT([&] { load_story("no/such/story.json"); },
                ::testing::ThrowsMessage<Error>(HasSubstr("no/such/story.json")));
}

// The first byte that breaks UTF-8, as the game's one decoder reads text; a
// written U+FFFD is text like any other.
TEST(StoryScriptTest, Utf8FaultsAreFoundAtTheirFirstByte) {
    const std::vector<std::pair<std::string, std::optional<std::size_t>>> cases{
        {"plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", std::nullopt},
        {"a \xEF\xBF\xBD b", std::nullopt},  // U+FFFD written out
        {"ab\xC0\xAF", 2},                   // overlong "/"
        {"ab\xE0\x80\xAF", 2},               // overlong, three bytes
        {"a\xED\xA0\x80", 1},                // a surrogate
        {"a\xF4\x90\x80\x80", 1},            // past U+10FFFF
        {"\xE2\x82", 0},                     // cut short at the end
        {"ok \xE2\x82x", 3},                 // cut short by a plain byte
        {"\x80", 0},                         // a lone continuation byte
    };
    for (const auto& [text, offset] : cases) {
        const auto fault = utf8_fault(text);
        // The offset is that of the broken sequence's first byte, not of the byte where reading
        // failed: in "ok \xE2\x82x" it is 3, although the "x" stands at 5.
        EXPECT_EQ(fault ? std::optional(fault->first) : std::nullopt, offset) << text;
    }
    EXPECT_EQ(utf8_fault("ab\xff")->second, "not UTF-8 text (invalid byte at offset 2)");
}

// Parsing accepts a top level that is no list, and pages that are no objects; the page helpers
// refuse them when used. One bad page therefore doesn't keep the others from being read.
TEST(StoryScriptTest, ShapeErrorsComeWhenAPageIsLookedAt) {
    Json object = parse_story(R"({"speaker": "A"})", "story.json");
    EXPECT_THAT([&] { page_count(object, "story.json"); },
                ::testing::ThrowsMessage<Error>(HasSubstr("story.json: the top level")));
    Json story = parse_story(R"([{"speaker": "A"}, 7, {"speaker": 3}])", "story.json");
    // The bare 7 still counts as a page, and messages number pages from 0, so it is page 1.
    EXPECT_EQ(page_count(story, "story.json"), 3U);
    EXPECT_NO_THROW(page_at(story, 0, "story.json"));
    EXPECT_THAT([&] { page_at(story, 1, "story.json"); },
                ::testing::ThrowsMessage<Error>(HasSubstr("story.json: page 1: ")));
    EXPECT_THAT([&] { text_value(story[2], "speaker", "", 2, "story.json"); },
                ::testing::ThrowsMessage<Error>(HasSubstr("story.json: page 2: \"speaker\"")));
    EXPECT_EQ(text_value(story[0], "text", "", 0, "story.json"), "");
}

}  // namespace
}  // namespace pelmarino::content
