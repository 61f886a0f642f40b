// A line of text cut into runs that one font draws in one script and one
// direction, in the order they stand on the screen from left to right. The
// Unicode Bidirectional Algorithm (GNU FriBidi) gives each character its
// direction; HarfBuzz's character tables give its script. Which font draws a
// character is the caller's choice, handed in per character. No SDL here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace pelmarino {

// UTF-8 to code points. A byte that starts no valid sequence, an encoded
// surrogate and an overlong form each give U+FFFD, so odd input still draws.
std::u32string decode_utf8(std::string_view text);
std::string encode_utf8(std::u32string_view text);

// Whether the first character with a strong direction reads right to left
// (Hebrew, Arabic, ...). A text with none reads left to right.
bool starts_right_to_left(std::u32string_view text);
bool starts_right_to_left(std::string_view text);

// The direction of the first character with a strong one, if any.
enum class StrongDirection { none, left_to_right, right_to_left };
StrongDirection first_strong_direction(std::string_view text);

// Whether laying the text out needs the bidirectional algorithm at all: a
// right-to-left letter, an Arabic digit or an explicit direction control.
bool needs_bidi(std::u32string_view text);

// Characters that take no room and never need a font of their own.
bool is_default_ignorable(char32_t c);

// Whether the character at `index` should be drawn as a colour emoji: it has
// emoji presentation, is a flag letter, or asks for it with U+FE0F after it.
bool wants_emoji(std::u32string_view text, std::size_t index);

// The ISO 15924 tag of a character's script ("Latn", "Arab", "Hani", ...),
// "Zyyy" for characters common to all scripts, "Zinh" for inherited ones.
std::string script_tag(char32_t c);

// A stretch of text in one script. Characters common to all scripts (blanks,
// digits, punctuation) and inherited ones (marks) belong to the stretch they
// stand in; at the start of a text they belong to the script that follows.
struct ScriptRun {
    std::size_t start = 0, end = 0;  // characters
    std::string script;              // ISO 15924 tag; "Zyyy" when the text has no script of its own

    bool operator==(const ScriptRun&) const = default;
};
std::vector<ScriptRun> script_runs(std::u32string_view text);

// The language Han characters of a text are read in: Japanese when the text
// holds kana, Korean when it holds Hangul, else Simplified Chinese.
std::string han_language(std::u32string_view text);

// The language fontconfig is asked with for a script ("Arab" -> "ar"), or for
// a character's script: "ar", "hi", "ru", ...; `han` for Han characters.
// Empty when the script needs none.
std::string script_language(std::string_view script, std::string_view han);
std::string font_language(char32_t c, std::string_view han);

struct TextRun {
    std::u32string text;  // in reading order, direction controls removed
    int font = 0;         // the caller's number of the font that draws it
    bool right_to_left = false;
    std::string script;  // ISO 15924 tag

    bool operator==(const TextRun&) const = default;
};

// The runs of one line of a paragraph, left to right as drawn. `fonts` gives
// the font of each character of `text` (same length). A paragraph whose
// base direction is right to left puts its first run at the right.
std::vector<TextRun> visual_runs(std::u32string_view text, const std::vector<int>& fonts,
                                 bool paragraph_right_to_left);

}  // namespace pelmarino
