/*
 * Turns a line of code points into pieces ready for shaping and answers the questions that come
 * before that: paragraph direction, emoji, script and language. The functions keep no state
 * between calls. A caller first decodes the UTF-8, settles the base direction and picks a font
 * number for each character, then hands all three to visual_runs. That function gets bidi levels
 * from FriBidi and script stretches from script_runs, cuts wherever level, font or script changes,
 * and finally reorders the pieces for the screen. Each piece keeps its text in reading order, and
 * plan_runs in text.cpp turns it back into UTF-8 with encode_utf8.
 */
#include "platform/text_runs.hpp"

#include "core/utf8_decode.hpp"

#include <fribidi.h>
#include <hb.h>
#include <unicode/uchar.h>

#include <algorithm>

namespace pelmarino {

namespace {

// Directional marks, embeddings, overrides and isolates. The zero width joiner and non-joiner
// (U+200D, U+200C) are not among them, so they stay in the runs, where shaping needs them.
bool is_bidi_control(char32_t c) {
    return c == 0x200E || c == 0x200F || c == 0x061C || (c >= 0x202A && c <= 0x202E) ||
           (c >= 0x2066 && c <= 0x2069);
}

std::vector<FriBidiCharType> bidi_types(std::u32string_view text) {
    std::vector<FriBidiCharType> types(text.size());
    if (!text.empty()) {
        // The cast relies on char32_t and FriBidiChar both being 32 bits wide.
        fribidi_get_bidi_types(reinterpret_cast<const FriBidiChar*>(text.data()),
                               static_cast<FriBidiStrIndex>(text.size()), types.data());
    }
    return types;
}

// A character's own script; none (HB_SCRIPT_INVALID) for characters common
// to all scripts and inherited ones, which take the script around them.
hb_script_t own_script(hb_unicode_funcs_t* unicode, char32_t c) {
    const hb_script_t script = hb_unicode_script(unicode, c);
    // Characters of unknown script also count as having none, so they do not split a stretch.
    return (script == HB_SCRIPT_COMMON || script == HB_SCRIPT_INHERITED ||
            script == HB_SCRIPT_UNKNOWN)
               ? HB_SCRIPT_INVALID
               : script;
}

std::string iso15924(hb_script_t script) {
    // hb_tag_to_string writes four letters and no terminator; the zeroed fifth byte ends the
    // string.
    char tag[5] = {};
    hb_tag_to_string(hb_script_to_iso15924_tag(script), tag);
    return tag;
}

}  // namespace

std::u32string decode_utf8(std::string_view text) {
    std::u32string out;
    // A code point takes at least one byte, so the byte count is an upper bound.
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const DecodedCodePoint c = decode_code_point(text, at);
        out.push_back(c.value);
        at += c.length;
    }
    return out;
}

std::string encode_utf8(std::u32string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        // Surrogates and values past U+10FFFF have no UTF-8 form; replacing them keeps the output
        // valid. As an example of the packing below, U+05D0 gives 0xC0 | 0x17 and 0x80 | 0x10, the
        // bytes D7 90.
        if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
            c = kReplacementCharacter;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

bool starts_right_to_left(std::u32string_view text) {
    if (text.empty()) {
        return false;
    }
    const auto types = bidi_types(text);
    return fribidi_get_par_direction(types.data(), static_cast<FriBidiStrIndex>(types.size())) ==
           FRIBIDI_PAR_RTL;
}

bool starts_right_to_left(std::string_view text) {
    // Only a byte of a multi-byte character can start a right-to-left letter.
    if (std::all_of(text.begin(), text.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        return false;
    }
    return starts_right_to_left(std::u32string_view(decode_utf8(text)));
}

StrongDirection first_strong_direction(std::string_view text) {
    for (char32_t c : decode_utf8(text)) {
        const FriBidiCharType type = fribidi_get_bidi_type(c);
        // Digits, blanks and punctuation are passed over. Each character is judged alone, so a
        // letter inside an isolate counts like any other, and so does the mark U+200F, whose type
        // is right to left.
        if (FRIBIDI_IS_LETTER(type)) {
            return FRIBIDI_IS_RTL(type) ? StrongDirection::right_to_left
                                        : StrongDirection::left_to_right;
        }
    }
    return StrongDirection::none;
}

bool needs_bidi(std::u32string_view text) {
    return std::any_of(text.begin(), text.end(), [](char32_t c) {
        // The right-to-left blocks start at U+0590, so Latin, Greek and Cyrillic letters skip the
        // table lookup.
        if (c < 0x0590) {
            return false;
        }
        const FriBidiCharType type = fribidi_get_bidi_type(c);
        return FRIBIDI_IS_RTL(type) || type == FRIBIDI_TYPE_AN || FRIBIDI_IS_EXPLICIT(type) ||
               FRIBIDI_IS_ISOLATE(type);
    });
}

bool is_default_ignorable(char32_t c) {
    return u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) != 0;
}

bool wants_emoji(std::u32string_view text, std::size_t index) {
    const auto c = static_cast<UChar32>(text[index]);
    if (c < 0x80 && !(index + 1 < text.size() && text[index + 1] == 0xFE0F)) {
        return false;  // digits, '#' and '*' are emoji only when asked to be
    }
    if ((c >= 0x1F1E6 && c <= 0x1F1FF) || u_hasBinaryProperty(c, UCHAR_EMOJI_PRESENTATION)) {
        return true;
    }
    // A character that is text by default becomes emoji when U+FE0F follows or when a joiner
    // before it makes it part of a sequence. U+2764 alone gives false, and with U+FE0F after it
    // gives true.
    const bool asked = (index + 1 < text.size() && text[index + 1] == 0xFE0F) ||
                       (index > 0 && text[index - 1] == 0x200D);
    // The property check keeps U+FE0F after an ordinary letter from turning it into an emoji.
    return asked && u_hasBinaryProperty(c, UCHAR_EMOJI);
}

std::string script_tag(char32_t c) {
    return iso15924(hb_unicode_script(hb_unicode_funcs_get_default(), c));
}

std::string han_language(std::u32string_view text) {
    // The first kana or Hangul character decides, so a text holding both takes the language of
    // whichever comes first.
    for (char32_t c : text) {
        if ((c >= 0x3040 && c <= 0x30FF) || (c >= 0x31F0 && c <= 0x31FF)) {
            return "ja";
        }
        if ((c >= 0xAC00 && c <= 0xD7A3) || (c >= 0x1100 && c <= 0x11FF) ||
            (c >= 0x3130 && c <= 0x318F)) {
            return "ko";
        }
    }
    return "zh-cn";
}

std::vector<ScriptRun> script_runs(std::u32string_view text) {
    std::vector<ScriptRun> runs;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    hb_script_t current = HB_SCRIPT_INVALID;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const hb_script_t script = own_script(unicode, text[i]);
        if (runs.empty()) {
            // The first stretch opens without a script, and the first character that has one names
            // it. "(ab) да" gives 0 to 5 as Latn, with the bracket and blank included, and 5 to 7
            // as Cyrl.
            runs.push_back({i, i, {}});
        } else if (script != HB_SCRIPT_INVALID && current != HB_SCRIPT_INVALID &&
                   script != current) {
            runs.push_back({i, i, {}});
            // Cleared so that the next condition names the new stretch from this same character.
            current = HB_SCRIPT_INVALID;
        }
        if (script != HB_SCRIPT_INVALID && current == HB_SCRIPT_INVALID) {
            current = script;
            runs.back().script = iso15924(script);
        }
        // Stretches follow each other without gaps and cover the whole text; visual_runs relies on
        // this when it looks up a character's stretch.
        runs.back().end = i + 1;
    }
    if (!runs.empty() && runs.back().script.empty()) {
        runs.back().script = "Zyyy";
    }
    return runs;
}

std::string script_language(std::string_view script, std::string_view han) {
    static constexpr std::pair<std::string_view, std::string_view> kLanguages[] = {
        {"Arab", "ar"},  {"Hebr", "he"}, {"Deva", "hi"}, {"Beng", "bn"}, {"Taml", "ta"},
        {"Telu", "te"},  {"Knda", "kn"}, {"Mlym", "ml"}, {"Gujr", "gu"}, {"Guru", "pa"},
        {"Orya", "or"},  {"Sinh", "si"}, {"Thai", "th"}, {"Laoo", "lo"}, {"Khmr", "km"},
        {"Mymr", "my"},  {"Tibt", "bo"}, {"Cyrl", "ru"}, {"Grek", "el"}, {"Armn", "hy"},
        {"Geor", "ka"},  {"Ethi", "am"}, {"Hira", "ja"}, {"Kana", "ja"}, {"Hang", "ko"},
        {"Syrc", "syr"}, {"Thaa", "dv"}};
    for (const auto& [tag, language] : kLanguages) {
        if (script == tag) {
            return std::string(language);
        }
    }
    // These two scripts do not settle the language by themselves, so the caller's reading decides.
    // Scripts in neither place, such as Latn, give an empty string.
    if (script == "Hani" || script == "Bopo") {
        return std::string(han);
    }
    return {};
}

std::string font_language(char32_t c, std::string_view han) {
    return script_language(script_tag(c), han);
}

// `fonts` is indexed without a check, so it needs an entry for every character, direction controls
// included.
std::vector<TextRun> visual_runs(std::u32string_view text, const std::vector<int>& fonts,
                                 bool paragraph_right_to_left) {
    std::vector<TextRun> runs;
    if (text.empty()) {
        return runs;
    }
    const auto length = static_cast<FriBidiStrIndex>(text.size());
    const auto* chars = reinterpret_cast<const FriBidiChar*>(text.data());
    std::vector<FriBidiCharType> types = bidi_types(text);
    // Bracket types let FriBidi give both brackets of a pair the same direction.
    std::vector<FriBidiBracketType> brackets(text.size());
    fribidi_get_bracket_types(chars, length, types.data(), brackets.data());
    std::vector<FriBidiLevel> levels(text.size(), paragraph_right_to_left ? 1 : 0);
    FriBidiParType base = paragraph_right_to_left ? FRIBIDI_PAR_RTL : FRIBIDI_PAR_LTR;
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), length, &base,
                                            levels.data()) == 0) {
        // FriBidi returns 0 on failure; the whole line then takes the paragraph's direction.
        std::fill(levels.begin(), levels.end(), paragraph_right_to_left ? 1 : 0);
    }

    // A run takes the script of its first character that has one of its own;
    // a run of characters common to all scripts (a blank drawn in another
    // font) takes the script of the stretch it stands in.
    const std::vector<ScriptRun> scripts = script_runs(text);
    std::vector<FriBidiLevel> run_levels;
    hb_unicode_funcs_t* unicode = hb_unicode_funcs_get_default();
    std::size_t stretch = 0;
    bool has_own_script = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        while (scripts[stretch].end <= i) {
            ++stretch;
        }
        if (is_bidi_control(text[i])) {
            // Only the text drops the control. The index still moves on, so levels and fonts stay
            // matched to their characters, and a line of controls alone ends with no runs.
            continue;  // already applied to the levels
        }
        const bool own = own_script(unicode, text[i]) != HB_SCRIPT_INVALID;
        const FriBidiLevel level = levels[i];
        // A change of script cuts only when the run already has a script of its own. In "a д" with
        // the blank and "д" in a second font, the blank opens a run marked Latn for now; "д" then
        // joins it and changes the mark to Cyrl.
        if (runs.empty() || run_levels.back() != level || runs.back().font != fonts[i] ||
            (own && has_own_script && runs.back().script != scripts[stretch].script)) {
            // Odd levels read right to left, even ones left to right.
            runs.push_back({{}, fonts[i], (level & 1) != 0, scripts[stretch].script});
            run_levels.push_back(level);
            has_own_script = false;
        }
        if (own && !has_own_script) {
            runs.back().script = scripts[stretch].script;
            has_own_script = true;
        }
        runs.back().text.push_back(text[i]);
    }

    // From the highest level down to the lowest odd one, every stretch of
    // runs at that level or higher turns around.
    if (runs.empty()) {
        return runs;
    }
    const FriBidiLevel highest = *std::max_element(run_levels.begin(), run_levels.end());
    // Without an odd level this stays above the highest, so the loop below does not run and the
    // order is kept.
    FriBidiLevel lowest_odd = highest + 1;
    for (FriBidiLevel level : run_levels) {
        if ((level & 1) != 0) {
            lowest_odd = std::min(lowest_odd, level);
        }
    }
    // Runs A to E at levels 0, 1, 2, 1, 0: level 2 turns C alone, level 1 turns B C D, and the
    // result is A D C B E. Only whole runs move; the characters inside them do not.
    for (int level = highest; level >= lowest_odd && level > 0; --level) {
        std::size_t i = 0;
        while (i < runs.size()) {
            if (run_levels[i] < level) {
                ++i;
                continue;
            }
            std::size_t end = i;
            while (end < runs.size() && run_levels[end] >= level) {
                ++end;
            }
            std::reverse(runs.begin() + static_cast<std::ptrdiff_t>(i),
                         runs.begin() + static_cast<std::ptrdiff_t>(end));
            // The levels turn with the runs, so that index i still means the same run in both
            // vectors.
            std::reverse(run_levels.begin() + static_cast<std::ptrdiff_t>(i),
                         run_levels.begin() + static_cast<std::ptrdiff_t>(end));
            i = end;
        }
    }
    return runs;
}

}  // namespace pelmarino
