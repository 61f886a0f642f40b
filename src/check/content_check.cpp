/*
 * Checks a content folder by running the game's own reading rules over it and turning the Errors
 * they throw into findings with a file, line and column. check_content shares one Report and one
 * Files among all its steps: the story goes first, because it fills the set of played songs that
 * check_other_songs then leaves out, and the atlases and single files come last. Faults in a text
 * pass through a FileSink, which turns places into lines and columns; whole-file faults go
 * straight into the Report at 1:1. The two text entries pass a null Files, which switches off the
 * checks that open named files or ask the fonts. sorted() ends each run by ordering the findings
 * and dropping repeats.
 */
#include "check/content_check.hpp"

#include "character_renderer.hpp"
#include "content/asset_paths.hpp"
#include "content/song_folder.hpp"
#include "content/story_script.hpp"
#include "core/closest_word.hpp"
#include "core/error.hpp"
#include "core/json.hpp"
#include "core/line_index.hpp"
#include "core/text_file.hpp"
#include "platform/file_probe.hpp"
#include "platform/font_fallback.hpp"
#include "platform/image.hpp"
#include "platform/text.hpp"
#include "platform/text_runs.hpp"
#include "rendering/markup.hpp"
#include "rendering/text.hpp"
#include "tools/event_handler.hpp"
#include "tools/loader.hpp"
#include "tools/video_source.hpp"
#include "tools/xml_sprite_loader.hpp"

#include <opencv2/core/mat.hpp>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <utility>

namespace pelmarino::check {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

using content::kStoryFile;

// The file's text; nothing when it is not a regular file or does not read
// (missing_cause then says why).
std::optional<std::string> read_text(const fs::path& path) {
    // The error_code overload keeps a path that cannot be probed from throwing; it then counts as
    // no regular file.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) {
        return std::nullopt;
    }
    try {
        return read_text_file(path);
    } catch (const Error&) {
        return std::nullopt;
    }
}

// Looks at the path afresh after a failed read, so it needs nothing from the failure itself. The
// order matters: absence first, then a directory, and what remains exists but would not read.
std::string missing_cause(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(path, ec)) {
        return "file not found";
    }
    return fs::is_directory(path, ec) ? "it is a directory" : "cannot read the file";
}

bool starts_with_line_number(std::string_view text, std::size_t& length) {
    if (!text.starts_with("line ")) {
        return false;
    }
    std::size_t i = 5;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i;
    }
    if (i == 5 || i + 1 >= text.size() || (text[i] != ',' && text[i] != ':') ||
        text[i + 1] != ' ') {
        return false;
    }
    length = i + 2;
    return true;
}

// Everything found, from every file.
struct Report {
    std::vector<Finding> findings;
};

// The findings of one file: places turned into lines and columns of its text,
// and the file's name taken off the game's messages, which the line names.
class FileSink final : public FaultSink {
  public:
    // The file name is copied, but the report, the text and the JSON document are merely referred
    // to, so all three must outlive the sink.
    FileSink(Report& report, std::string file, std::string_view text,
             const PositionedJson* json = nullptr)
        : report_(report), file_(std::move(file)), text_(text), lines_(text), json_(json) {}

    void report(Severity severity, const FaultPlace& place, std::string_view where,
                std::string_view cause) override {
        // A value wins over a plain offset, but it can be placed only with the JSON document at
        // hand. With neither, the finding falls to the place start_of gives for null, or to the
        // first byte when the text is not JSON.
        std::size_t offset = 0;
        if (place.value && json_) {
            offset = json_->start_of(place.value);
        } else if (place.offset) {
            offset = *place.offset;
        } else if (json_) {
            offset = json_->start_of(nullptr);
        }
        add(severity, offset, std::string(where) + std::string(cause));
    }

    // A finding at a value of the file's JSON document.
    void at(const Json* value, Severity severity, const std::string& message) {
        report(severity, FaultPlace{value, std::nullopt}, "", message);
    }

    // Runs one of the game's rules that throws at a fault; the fault becomes
    // a finding at `value`. False when it threw.
    template <typename Rule>
    bool rule(const Json* value, Rule&& run) {
        // Only Error is caught; any other exception passes through. Results that `run` would have
        // assigned keep their old values after a throw, so callers must test the return value
        // before using them. `value` may be null, for a key the page lacks.
        try {
            run();
            return true;
        } catch (const Error& e) {
            at(value, Severity::error, e.what());
            return false;
        }
    }

    void add(Severity severity, std::size_t offset, std::string message) {
        // Offsets are bytes into the same text the line index was built from; an offset taken from
        // another text would give a wrong place.
        const TextPosition position = lines_.position_at(text_, offset);
        report_.findings.push_back(
            {file_, position.line, position.column, severity, strip_file(std::move(message))});
    }

    const std::string& file() const { return file_; }
    std::size_t start_of(const Json* value) const { return json_ ? json_->start_of(value) : 0; }
    std::string_view text() const { return text_; }

  private:
    std::string strip_file(std::string message) const {
        for (const char* after : {": ", ", "}) {
            if (message.starts_with(file_ + after)) {
                // Both separators are two characters long, hence the 2; a third one of another
                // length would need its own count.
                message.erase(0, file_.size() + 2);
                break;
            }
        }
        if (std::size_t length = 0; starts_with_line_number(message, length)) {
            message.erase(0, length);
        }
        return message;
    }

    Report& report_;
    std::string file_;
    std::string_view text_;
    LineIndex lines_;
    // Null for a text that is not JSON, such as a frame list, or one that has not been parsed yet.
    const PositionedJson* json_;
};

std::string relative_name(const fs::path& path, const fs::path& dir) {
    const fs::path relative = path.lexically_relative(dir);
    return (relative.empty() || *relative.begin() == ".." ? path : relative).generic_string();
}

// Every file the content names, decoded once however often it is named.
class Files {
  public:
    explicit Files(fs::path dir) : dir_(std::move(dir)) {}

    const fs::path& dir() const { return dir_; }
    // Absolute paths pass unchanged, so applying this twice does no harm; cached() relies on that,
    // as some callers hand it a full path already.
    fs::path in_dir(const fs::path& path) const { return path.is_absolute() ? path : dir_ / path; }
    std::string name(const fs::path& path) const { return relative_name(in_dir(path), dir_); }

    std::optional<std::string> image(const fs::path& path) {
        return cached(images_, path, [&](const fs::path& p) { return probe_.image_fault(p); });
    }
    std::optional<std::string> font(const fs::path& path) {
        return cached(others_, path, [&](const fs::path& p) { return probe_.font_fault(p); });
    }
    std::optional<std::string> sound(const fs::path& path) {
        return cached(others_, path, [&](const fs::path& p) { return probe_.sound_fault(p); });
    }
    std::optional<std::string> music(const fs::path& path) {
        return cached(others_, path, [&](const fs::path& p) { return probe_.music_fault(p); });
    }
    // A video opens and gives its first picture.
    std::optional<std::string> video(const fs::path& path) {
        return cached(others_, path, [](const fs::path& p) -> std::optional<std::string> {
            std::error_code ec;
            // Tested before the decoder's presence, so that a missing video is reported even on a
            // build that cannot decode videos.
            if (!fs::is_regular_file(p, ec)) {
                return missing_cause(p);
            }
            if (!video_decoding_available()) {
                return std::nullopt;  // the game leaves videos out and says so
            }
            const auto source = open_video(p);
            cv::Mat picture;
            if (!source) {
                return std::string("cannot be opened as a video");
            }
            // Opening can succeed on a file whose pictures cannot be decoded, so one picture is
            // really read.
            if (!source->read(picture)) {
                return std::string("has no picture that can be decoded");
            }
            return std::nullopt;
        });
    }

    // The game's font chain for this content: what it can draw. Made on first
    // use; font files of the content that cannot be read are reported as the
    // game skips them.
    FontChain& coverage(Report& report) {
        // The chain is built once per Files and then reused, so a skipped font is reported on the
        // first call and not again for each string checked.
        if (!coverage_) {
            coverage_.emplace(
                in_dir(kGameFontPath), in_dir(kContentFontsDir), [&](std::string_view line) {
                    // The file's name is taken to be what stands before the first ": ". With no
                    // such mark find gives npos, and substr then takes the whole line.
                    const std::size_t colon = line.find(": ");
                    const std::string file(line.substr(0, colon));
                    report.findings.push_back({name(file), 1, 1, Severity::warning,
                                               "cannot be read as a font; the game skips it"});
                });
        }
        return *coverage_;
    }

  private:
    using Cache = std::map<fs::path, std::optional<std::string>>;

    template <typename Probe>
    std::optional<std::string> cached(Cache& cache, const fs::path& path, Probe&& probe) {
        // The full path is the key, so a name relative to the folder and the same name already
        // joined to it share one entry.
        const fs::path full = in_dir(path);
        const auto found = cache.find(full);
        if (found != cache.end()) {
            return found->second;
        }
        // The probe runs before the entry is made; if it throws, nothing is cached and the next
        // call probes again.
        return cache.emplace(full, probe(full)).first->second;
    }

    fs::path dir_;
    FileProbe probe_;
    Cache images_;
    Cache others_;
    std::optional<FontChain> coverage_;
};

// ---- the story ----------------------------------------------------------

const Json* value_of(const Json& page, std::string_view key) {
    // The result points into the page and is valid while the document lives unchanged. Null stands
    // for a missing key, so callers can tell that from a value of the wrong type.
    const auto found = page.find(key);
    return found == page.end() ? nullptr : &*found;
}

std::string page_words(std::size_t index) {
    // Pages are counted from 0 here, as in the array, so the first page is "page 0".
    return "page " + std::to_string(index) + ": ";
}

void check_unknown_keys(const Json& page, std::size_t index, FileSink& sink) {
    static const std::vector<std::string_view> kKnown(std::begin(content::PAGE_KEYS),
                                                      std::end(content::PAGE_KEYS));
    for (auto it = page.begin(); it != page.end(); ++it) {
        if (std::find(kKnown.begin(), kKnown.end(), it.key()) != kKnown.end()) {
            continue;
        }
        // Shown as JSON, so that a key holding a line break stays on one line.
        std::string message =
            page_words(index) + "unknown key " + describe_json(it.key(), 60) + " is ignored";
        // An empty answer means no known key is close enough, and the message then ends without a
        // suggestion.
        if (const std::string near = closest_word(it.key(), kKnown); !near.empty()) {
            message += "; did you mean \"" + near + "\"?";
        }
        // The key's name is what is wrong: the place is its value's, on the
        // same line.
        sink.at(&it.value(), Severity::warning, message);
    }
}

// Lines of the page's text whose markup the typewriter cannot read: it shows
// those markers as they are written.
void check_markup(const std::string& text, const Json* at, std::size_t index, FileSink& sink) {
    std::size_t from = 0;
    // With <= an empty text still gets its one pass and ends, since `from` is set one past the
    // line's end. "a\nb" has size 3: `from` goes 0, 2, 4, and 4 stops the loop.
    while (from <= text.size()) {
        const std::size_t end = std::min(text.find('\n', from), text.size());
        const std::string_view line(text.data() + from, end - from);
        for (const MarkupSegment& segment : split_markup(line)) {
            // A colour span's content is read for one style; any other
            // segment is a styled span or plain text.
            const std::string& shown = segment.is_color ? segment.content : segment.text;
            // If a style was recognised, the segment's markers count as read and it is left alone.
            // What remains is text in which a marker can only be shown literally.
            const StyledText styled = parse_biu(shown);
            if (styled.bold || styled.italic || styled.underline) {
                continue;
            }
            // The order decides which marker is named: "**" must precede "*", or a stray bold
            // marker would be reported as a single star. The first hit ends the search, so a
            // segment brings at most one warning.
            for (const std::string_view marker : {"[color=", "[/color]", "**", "__", "*"}) {
                // Within a colour span the bracketed markers are not looked for; just the style
                // markers are.
                if (segment.is_color && marker.starts_with("[")) {
                    continue;
                }
                if (shown.find(marker) != std::string::npos) {
                    sink.at(at, Severity::warning,
                            page_words(index) + "\"" + std::string(marker) +
                                "\" is shown as written: it opens or closes no span of markup");
                    break;
                }
            }
        }
        from = end + 1;
    }
}

// "[name]" of a variable that only a later input page sets.
// The characters of a JSON string in a file, each with the byte offset in the
// file where it is written (an escape such as \u0416 starts at its backslash).
std::vector<std::pair<char32_t, std::size_t>> string_characters(std::string_view file,
                                                                std::size_t quote) {
    // `quote` must be the offset of the string's opening quote. The walk ends at the next quote
    // that no backslash escapes. It leans on the file having parsed as JSON; on other input it
    // still stops at the end of the text.
    std::vector<std::pair<char32_t, std::size_t>> out;
    // All four digits must be used up, so "00g1" gives nothing, although from_chars alone would
    // accept its "00".
    const auto hex4 = [&](std::size_t at) -> std::optional<char32_t> {
        unsigned value = 0;
        if (at + 4 > file.size() ||
            std::from_chars(file.data() + at, file.data() + at + 4, value, 16).ptr !=
                file.data() + at + 4) {
            return std::nullopt;
        }
        return static_cast<char32_t>(value);
    };
    std::size_t i = quote + 1;
    while (i < file.size() && file[i] != '"') {
        const std::size_t start = i;
        if (file[i] == '\\' && i + 1 < file.size()) {
            if (file[i + 1] != 'u') {
                // The two strings are paired by position: 'n' is at 2 in kFrom, and kTo has the
                // line feed at 2. A character not listed, such as an escaped quote, backslash or
                // slash, stands for itself.
                static constexpr std::string_view kFrom = "bfnrt", kTo = "\b\f\n\r\t";
                const std::size_t escape = kFrom.find(file[i + 1]);
                out.emplace_back(escape == std::string_view::npos ? file[i + 1] : kTo[escape],
                                 start);
                i += 2;
                continue;
            }
            std::optional<char32_t> c = hex4(i + 2);
            // The escape takes six bytes: backslash, u and four digits. `i` now stands after it,
            // where the second half of a pair would begin.
            i += 6;
            if (c && *c >= 0xD800 && *c <= 0xDBFF && file.substr(i).starts_with("\\u")) {
                if (const auto low = hex4(i + 2); low && *low >= 0xDC00 && *low <= 0xDFFF) {
                    c = 0x10000 + ((*c - 0xD800) << 10) + (*low - 0xDC00);
                    i += 6;
                }
            }
            out.emplace_back(c.value_or(0xFFFD), start);
            continue;
        }
        std::size_t length = 1;
        const auto lead = static_cast<unsigned char>(file[i]);
        // The lead byte tells how many bytes the character takes: 0xD0 gives 2, 0xE4 gives 3, 0xF0
        // gives 4. `i` has to advance by the whole character, or its later bytes would be read as
        // characters of their own.
        length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        const std::u32string decoded = decode_utf8(file.substr(i, length));
        out.emplace_back(decoded.empty() ? 0xFFFD : decoded.front(), start);
        i += length;
    }
    return out;
}

// A warning at every character of a shown string that no font can draw.
void check_glyphs(const Json* value, std::size_t index, std::string_view what, FontChain& coverage,
                  FileSink& sink) {
    // Callers pass the result of a key lookup unchecked, so a missing key arrives as null and has
    // nothing to draw.
    if (value == nullptr || !value->is_string()) {
        return;
    }
    // Read from the raw file and not from the parsed value, because escapes and multi-byte
    // characters make the value's positions differ from the file's.
    const auto characters = string_characters(sink.text(), sink.start_of(value));
    std::u32string shown;
    for (const auto& [c, offset] : characters) {
        shown.push_back(c);
    }
    // The language is judged from the whole string and then passed for every character, since a
    // single Han character does not tell which language it belongs to.
    const std::string han = han_language(shown);
    for (const auto& [c, offset] : characters) {
        // Default-ignorable characters, such as joiners, have no picture of their own, so a font
        // without them is no fault.
        if (is_default_ignorable(c) || coverage.can_draw(c, han)) {
            continue;
        }
        // The longest code is "U+10FFFF", 8 characters and the end mark, so 16 is enough.
        char code[16];
        std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(c));
        sink.add(Severity::warning, offset,
                 page_words(index) + std::string(what) + ": no font can draw character " + code +
                     " (not the game font, the fonts in " + kContentFontsDir +
                     "/ nor this machine's); it shows as a box");
    }
}

void check_variables(const std::string& text, const Json* at, std::size_t index,
                     const std::map<std::string, std::size_t>& first_set, FileSink& sink) {
    for (const auto& [name, page] : first_set) {
        // A page is warned just when the first asking lies after it. With "name" first asked on
        // page 5, "[name]" on page 3 brings a warning, while on page 5 or later it is quiet. Names
        // that no page asks for are not in the map and pass as plain text.
        if (page > index && text.find("[" + name + "]") != std::string::npos) {
            sink.at(at, Severity::warning,
                    page_words(index) + "\"[" + name + "]\" is shown as written: \"" + name +
                        "\" is first asked for on page " + std::to_string(page));
        }
    }
}

// The value a composition fault is about: the key its message opens with
// ("\"scale\" must be ..."), the custom part it names, else the page.
const Json* composition_fault_at(const Json& page, std::string_view message) {
    for (const char* key : {"character", "custom_parts", "image_size", "scale"}) {
        if (message.starts_with("\"" + std::string(key) + "\"")) {
            // The message can complain of a key that is absent; there is no value to point at
            // then, and the search goes on to the page itself.
            if (const Json* value = value_of(page, key)) {
                return value;
            }
        }
    }
    constexpr std::string_view kPart = "custom part ";
    const Json* parts = value_of(page, "custom_parts");
    if (message.starts_with(kPart) && parts && parts->is_array()) {
        std::size_t i = 0;
        const auto digits = message.substr(kPart.size());
        // from_chars stops at the first character that is no digit, so "custom part 2: ..." gives
        // 2, the third entry counted from 0. The range test keeps a number beyond the list from
        // being used as an index.
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), i);
        if (ec == std::errc{} && i < parts->size()) {
            return &(*parts)[i];
        }
    }
    return &page;
}

void check_composition(const Json& page, std::size_t index, Files& files, FileSink& sink) {
    if (const Json* parts = value_of(page, "face_parts"); parts && parts->is_array()) {
        for (std::size_t i = 0; i < parts->size(); ++i) {
            if (!(*parts)[i].is_string()) {
                sink.at(&(*parts)[i], Severity::error,
                        page_words(index) + "face part " + std::to_string(i) +
                            " must be a text, not " + describe_json((*parts)[i]));
            }
        }
        if (parts->size() > 4) {
            // Index 4 is the fifth name, the first one left unused, so the finding points where
            // the surplus starts.
            sink.at(&(*parts)[4], Severity::warning,
                    page_words(index) + "\"face_parts\" has " + std::to_string(parts->size()) +
                        " names; only the first four (eyes, eyebrows, mouth, nose) are used");
        }
    }
    const fs::path base = files.in_dir(content::kCharactersFolder);
    // The loader reports a faulty image itself, with the image's name, and hands the renderer null
    // in its place. Such findings are placed at the page, because the loader is given a path and
    // not the value that led to it.
    const PartLoader load = [&](const fs::path& path) -> PartImage {
        const fs::path full = files.in_dir(path);
        if (const auto fault = files.image(full)) {
            sink.at(&page, Severity::error,
                    page_words(index) + "character image " + files.name(full) +
                        " cannot be used: " + *fault);
            return nullptr;
        }
        // Composed from the real images, so that every size rule the game
        // applies is met as it would be.
        try {
            return std::shared_ptr<const SDL_Surface>(load_image(full, Alpha::per_pixel));
        } catch (const Error&) {
            return nullptr;
        }
    };
    // The composed picture is thrown away; the run is made for the rules that throw. One throw
    // ends it, so a page gives at most one finding of this sort per run.
    try {
        (void)render_character_with(page, base, load);
    } catch (const Error& e) {
        sink.at(composition_fault_at(page, e.what()), Severity::error,
                page_words(index) + "character: " + e.what());
    }
}

struct GamePage {
    std::size_t index;
    std::string song;
    // Points into the parsed story, so the document must outlive the list of games.
    const Json* at;  // the "song" value, or the page
};

void check_page(const Json& page, std::size_t index,
                const std::map<std::string, std::size_t>& first_set, Files* files, FileSink& sink,
                std::vector<GamePage>& games, Report& report) {
    // Needed as a string for the content functions, which put it in their messages; the sink takes
    // it off again.
    const std::string file(kStoryFile);
    check_unknown_keys(page, index, sink);
    const content::PageKind kind = content::page_kind(page);
    if (kind == content::PageKind::game) {
        // `at` is null when the page has no "song". The song is then the default "tutorial", and
        // findings about it are placed at the page.
        const Json* at = value_of(page, "song");
        std::string song;
        if (sink.rule(at,
                      [&] { song = content::text_value(page, "song", "tutorial", index, file); })) {
            games.push_back({index, song, at ? at : &page});
        }
    }
    if (kind == content::PageKind::input) {
        const Json* inputs = value_of(page, "inputs");
        std::size_t count = 0;
        // The count is settled first, and its success is what allows indexing: `inputs` is null
        // for a page without the key, so it must not be touched unless there is an i below the
        // count.
        if (sink.rule(inputs, [&] { count = content::input_count(page, index, file); })) {
            for (std::size_t i = 0; i < count; ++i) {
                // The result is ignored on purpose, so one bad label does not keep the later ones
                // from being checked.
                sink.rule(&(*inputs)[i], [&] { (void)content::input_label(page, i, index, file); });
                if (files) {
                    check_glyphs(&(*inputs)[i], index, "input label", files->coverage(report),
                                 sink);
                }
            }
        }
    } else {
        const Json* speaker = value_of(page, "speaker");
        // A page without a speaker still goes through the rule, so the page stands in as the
        // place.
        sink.rule(speaker ? speaker : &page, [&] { (void)content::speaker_of(page, index, file); });
        const Json* text_at = value_of(page, "text");
        std::string text;
        // The rule also runs for a missing "text", which reads as empty. `text_at` is tested after
        // it, since the checks inside need a value to point at.
        if (sink.rule(text_at,
                      [&] { text = content::text_value(page, "text", "", index, file); }) &&
            text_at) {
            check_variables(text, text_at, index, first_set, sink);
            check_markup(text, text_at, index, sink);
        }
        if (files) {
            check_glyphs(speaker, index, "speaker", files->coverage(report), sink);
            check_glyphs(text_at, index, "text", files->coverage(report), sink);
        }
        if (const Json* speed = value_of(page, "text_speed")) {
            sink.rule(speed, [&] {
                // Caught and thrown again to put the page's number in front; rule() then files the
                // longer message at the speed's value.
                try {
                    (void)typing_speed_ms(*speed);
                } catch (const Error& e) {
                    throw Error(page_words(index) + e.what());
                }
            });
        }
    }
    if (const Json* background = value_of(page, "background")) {
        std::string name;
        // `files` is tested last so that the value's type is checked in a text-only run too; the
        // image is then left alone.
        if (sink.rule(background,
                      [&] { name = content::text_value(page, "background", "", index, file); }) &&
            files) {
            const fs::path path = fs::path(content::kBackgroundsFolder) / name;
            if (const auto fault = files->image(path)) {
                sink.at(background, Severity::error,
                        page_words(index) + "background " + files->name(path) +
                            " cannot be used: " + *fault);
            }
        }
    }
    for (const char* flag : {"glitch_menu_flash", "inputs_done", "flashed"}) {
        if (const Json* value = value_of(page, flag); value && !value->is_boolean()) {
            sink.at(value, Severity::warning,
                    page_words(index) + "\"" + flag + "\" should be true or false, not " +
                        describe_json(*value));
        }
    }
    if (const Json* position = value_of(page, "position")) {
        // The character is composed only when "position" is present and valid, and files may be
        // opened. A page with a bad position gives that one finding and no character faults on
        // top.
        if (sink.rule(position,
                      [&] {
                          try {
                              (void)content::position_of(page);
                          } catch (const Error& e) {
                              throw Error(page_words(index) + e.what());
                          }
                      }) &&
            files) {
            check_composition(page, index, *files, sink);
        }
    }
}

// ---- songs --------------------------------------------------------------

// A chart read by the stage's own reader; with `files`, every video its
// events play is opened too.
void check_chart(std::string_view text, const std::string& chart_name, Files* files,
                 Report& report) {
    // The parsed document keeps where its values were written, which lets later findings name a
    // line. It must stay alive while the sink is in use.
    const PositionedJson chart = parse_json_positioned(text);
    FileSink sink(report, chart_name, text, &chart);
    if (chart.fault) {
        sink.add(Severity::error, chart.fault->offset, chart.fault->cause);
        return;
    }
    check_fnf_chart(chart.value, chart_name, sink);
    // The chart's body may sit inside a "song" object or be the top level. {"song": {"events":
    // []}} uses the inner object; {"song": "x", "events": []} uses the outer one, as "song" is a
    // text there.
    const Json* song = &chart.value;
    if (chart.value.is_object()) {
        if (const auto it = chart.value.find("song"); it != chart.value.end() && it->is_object()) {
            song = &*it;
        }
    }
    const Json* events = song->is_object() ? value_of(*song, "events") : nullptr;
    if (!events) {
        return;
    }
    // The reader calls back with the event it has read and the JSON it came from; the second is
    // needed to place the finding.
    check_chart_events(
        *events, chart_name, sink, [&](const ChartEvent& event, const Json& written) {
            if (event.kind != ChartEvent::Kind::video || !files) {
                return;
            }
            if (const auto fault = files->video(event.video_path)) {
                // The second entry is the narrower place when there is one; otherwise the finding
                // falls to the whole event.
                const Json* at = written.size() > 1 ? &written[1] : &written;
                sink.at(at, Severity::error,
                        "video " + files->name(event.video_path) + " cannot be played: " + *fault);
            }
        });
}

// The audio of a song folder, decoded as the stage would play it; `fault`
// takes each finding's message.
void check_song_audio(const fs::path& folder, const std::string& song, Files& files,
                      const std::function<void(const std::string&)>& fault) {
    // Passed to song_audio_files, which picks the files through it; joining the folder here keeps
    // the paths relative for the messages.
    const auto is_file = [&](const fs::path& p) {
        std::error_code ignored;
        return fs::is_regular_file(files.in_dir(p), ignored);
    };
    const auto decode = [&](const fs::path& p, std::optional<std::string> cause) {
        if (cause) {
            fault(files.name(p) + " cannot be played: " + *cause);
        }
    };
    const auto audio = content::song_audio_files(folder, song, is_file);
    // Two files are decoded as sounds and a single one as music, each by the matching probe. No
    // other count can be played, and the message then says what the song needs.
    if (audio.size() == 2) {
        decode(audio[0], files.sound(audio[0]));
        decode(audio[1], files.sound(audio[1]));
    } else if (audio.size() == 1) {
        decode(audio[0], files.music(audio[0]));
    } else {
        fault("no song audio in " + files.name(folder) + ": " + content::song_audio_needed(song));
    }
}

void check_song(const GamePage& game, Files& files, FileSink& story, Report& report) {
    const fs::path folder = content::song_folder(game.song);
    std::error_code ec;
    if (!fs::is_directory(files.in_dir(folder), ec)) {
        story.at(
            game.at, Severity::error,
            page_words(game.index) + "song \"" + game.song + "\": no folder " + files.name(folder));
        // Without the folder the chart and the audio must be missing too, so the check stops at
        // one finding instead of three.
        return;
    }
    const fs::path chart_path = content::song_chart(game.song);
    const std::string chart_name = files.name(chart_path);
    const auto text = read_text(files.in_dir(chart_path));
    // A chart that cannot be read is a fault of the page that plays it, so it is placed in the
    // story. The audio is still checked afterwards, to show all faults in one run.
    if (!text) {
        story.at(game.at, Severity::error,
                 page_words(game.index) + "song \"" + game.song + "\": chart " + chart_name +
                     " cannot be read: " + missing_cause(files.in_dir(chart_path)));
    } else {
        check_chart(*text, chart_name, &files, report);
    }
    check_song_audio(folder, game.song, files, [&](const std::string& message) {
        story.at(game.at, Severity::error,
                 page_words(game.index) + "song \"" + game.song + "\": " + message);
    });
}

// Songs no page plays yet can still be played by the stage test entry: their
// chart and audio are checked too, the audio's findings placed at the chart.
void check_other_songs(const std::set<std::string>& played, Files& files, Report& report) {
    for (const std::string& song : content::songs_in(files.in_dir(content::SONGS_DIR))) {
        // When the story could not be read, `played` is empty and all songs found in the folder
        // are checked here.
        if (played.contains(song)) {
            continue;
        }
        const std::string chart_name = files.name(content::song_chart(song));
        // A song without a readable chart brings no finding for that here, unlike one a page
        // plays; its audio is checked all the same.
        if (const auto text = read_text(files.in_dir(content::song_chart(song)))) {
            check_chart(*text, chart_name, &files, report);
        }
        check_song_audio(content::song_folder(song), song, files, [&](const std::string& message) {
            report.findings.push_back(
                {chart_name, 1, 1, Severity::error, "song \"" + song + "\": " + message});
        });
    }
}

// The story's own findings; with `files`, those of every file it names too.
// `played` gathers the songs of its game pages.
void check_story_text(std::string_view text, Files* files, Report& report,
                      std::set<std::string>* played = nullptr) {
    // Comes before parsing, since the parser and the later character reading take the bytes to be
    // UTF-8. The sink here has no document yet and places by offset.
    if (const auto fault = content::utf8_fault(text)) {
        FileSink(report, kStoryFile, text).add(Severity::error, fault->first, fault->second);
        return;
    }
    const PositionedJson story = parse_json_positioned(text);
    FileSink sink(report, kStoryFile, text, &story);
    if (story.fault) {
        sink.add(Severity::error, story.fault->offset, story.fault->cause);
        return;
    }
    const std::string file(kStoryFile);
    std::size_t count = 0;
    // Without a valid count there is no list of pages to walk, so the fault found here is the
    // story's last one.
    if (!sink.rule(&story.value, [&] { count = content::page_count(story.value, file); })) {
        return;
    }
    // The page on which each variable is first asked for.
    std::map<std::string, std::size_t> first_set;
    // A pass of its own before the pages are checked, because check_variables must know what later
    // pages ask for.
    for (std::size_t index = 0; index < count; ++index) {
        const Json& page = story.value[index];
        if (content::page_kind(page) != content::PageKind::input || !page["inputs"].is_array()) {
            continue;
        }
        for (const Json& label : page["inputs"]) {
            if (label.is_string()) {
                // emplace leaves an existing entry alone, so a label asked on pages 2 and 7 stays
                // at 2, the earliest.
                first_set.emplace(label.get<std::string>(), index);
            }
        }
    }
    std::vector<GamePage> games;
    for (std::size_t index = 0; index < count; ++index) {
        // A page that fails here is skipped, and the pages after it are still checked.
        if (sink.rule(&story.value[index],
                      [&] { (void)content::page_at(story.value, index, file); })) {
            check_page(story.value[index], index, first_set, files, sink, games, report);
        }
    }
    std::set<std::string> seen;
    for (const GamePage& game : games) {
        // A song played on several pages is checked once, and its faults are placed at the first
        // of them. `files` is tested first, so in a text-only run `seen` stays empty and no song
        // counts as played.
        if (files && seen.insert(game.song).second) {
            check_song(game, *files, sink, report);
        }
    }
    if (played) {
        played->insert(seen.begin(), seen.end());
    }
}

void check_story(Files& files, Report& report, std::set<std::string>& played) {
    const fs::path path = files.in_dir(kStoryFile);
    const auto text = read_text(path);
    if (!text) {
        // There is no text to find a place in, so the finding stands at 1:1.
        report.findings.push_back({kStoryFile, 1, 1, Severity::error,
                                   "cannot read the story script (" + missing_cause(path) + ")"});
        return;
    }
    check_story_text(*text, &files, report, &played);
}

// ---- the stage's atlases and the shell's files ---------------------------

template <typename CheckList>
void check_atlas(Files& files, Report& report, const fs::path& image, const fs::path& xml,
                 CheckList&& check_list) {
    const auto text = read_text(files.in_dir(xml));
    const std::string xml_name = files.name(xml);
    // No return here: the image is looked at as well, so a missing list and a faulty image are
    // both told in one run.
    if (!text) {
        report.findings.push_back({xml_name, 1, 1, Severity::error,
                                   "cannot read frame list: " + missing_cause(files.in_dir(xml))});
    }
    SurfacePtr atlas;
    if (const auto fault = files.image(image)) {
        report.findings.push_back(
            {files.name(image), 1, 1, Severity::error, "atlas image cannot be used: " + *fault});
    } else {
        // load_image reports failure by throwing and nothing catches it here, so it is called just
        // for images that passed the probe.
        atlas = load_image(files.in_dir(image), Alpha::per_pixel);
    }
    // The list's rules need the picture's width and height, so they run when both halves were
    // read.
    if (text && atlas) {
        FileSink sink(report, xml_name, *text);
        check_list(*text, xml_name, atlas->w, atlas->h, sink);
    }
}

// Images, fonts and sounds have no lines, so their findings stand at 1:1 of the file itself. No
// fault means no finding.
void check_file(Report& report, const std::string& name, const std::string& what,
                const std::optional<std::string>& fault) {
    if (fault) {
        report.findings.push_back(
            {name, 1, 1, Severity::error, what + " cannot be used: " + *fault});
    }
}

void check_stage_and_shell(Files& files, Report& report) {
    check_atlas(files, report, content::STAGE_NOTE_IMAGE, content::STAGE_NOTE_XML,
                check_note_atlas);
    // Both singers use one pair of names: the stem with .png for the picture and with .xml for its
    // frames.
    for (const char* singer : {content::STAGE_OPPONENT, content::STAGE_PLAYER}) {
        const std::string stem = content::character_stem(singer);
        check_atlas(files, report, stem + ".png", stem + ".xml", check_character_atlas);
    }
    check_file(report, files.name(content::STAGE_BACKDROP), "stage backdrop",
               files.image(content::STAGE_BACKDROP));
    check_file(report, files.name(kGameFontPath), "font", files.font(kGameFontPath));
    check_file(report, files.name(content::kIconPath), "window icon",
               files.image(content::kIconPath));
    check_file(report, files.name(content::kTextBoxPath), "text box",
               files.image(content::kTextBoxPath));
    check_file(report, files.name(content::kStartScreenPath), "start screen",
               files.image(content::kStartScreenPath));
    check_file(report, files.name(content::kGlitchedMenuPath), "corrupted menu",
               files.image(content::kGlitchedMenuPath));
    // The path is built from the song and its type through song_file, so it follows that
    // function's naming.
    const std::string title_music =
        content::song_file(content::kTitleSong, content::kTitleSongType);
    check_file(report, files.name(title_music), "title music", files.music(title_music));
}

std::vector<Finding> sorted(Report& report) {
    std::vector<Finding>& found = report.findings;
    // Stable, so findings at one place keep the order in which they were found. Sorting must come
    // before unique, which compares neighbours and would miss repeats lying apart.
    std::stable_sort(found.begin(), found.end(), [](const Finding& a, const Finding& b) {
        return std::tie(a.file, a.line, a.column) < std::tie(b.file, b.line, b.column);
    });
    // A rule met by two readers (the sides' split and the section table both
    // look at a section) is told once.
    found.erase(std::unique(found.begin(), found.end()), found.end());
    // `found` is a reference, so without the move the list would be copied. The report is not to
    // be used afterwards.
    return std::move(found);
}

}  // namespace

std::vector<Finding> check_content(const fs::path& content_dir) {
    Report report;
    // relative_name compares spellings alone, so the root is made absolute and freed of "." and
    // ".." first; otherwise names inside the folder could be shown in full.
    Files files(fs::absolute(content_dir).lexically_normal());
    std::set<std::string> played;
    check_story(files, report, played);
    check_other_songs(played, files, report);
    check_stage_and_shell(files, report);
    return sorted(report);
}

std::vector<Finding> check_story_text(std::string_view text) {
    Report report;
    // The null picks the text-only way: backgrounds, characters, glyphs and songs are left out,
    // and the markup and value rules remain.
    check_story_text(text, nullptr, report);
    return sorted(report);
}

std::vector<Finding> check_chart_text(std::string_view text, const std::string& file) {
    Report report;
    // `file` is what the findings are filed under; videos the chart names are not opened.
    check_chart(text, file, nullptr, report);
    return sorted(report);
}

std::string format_findings(const std::vector<Finding>& findings) {
    std::string out;
    for (const Finding& f : findings) {
        // The "file:line:column: severity: message" form is the one compilers use, which many
        // editors turn into links. One finding is one line, which holds as long as messages
        // contain no line break.
        out += f.file + ":" + std::to_string(f.line) + ":" + std::to_string(f.column) + ": " +
               (f.severity == Severity::error ? "error" : "warning") + ": " + f.message + "\n";
    }
    return out;
}

// findings_from_json reads this form back, so the keys and the two severity words must be changed
// in both together.
nlohmann::ordered_json findings_to_json(const std::vector<Finding>& findings) {
    Json array = Json::array();
    for (const Finding& f : findings) {
        array.push_back({{"file", f.file},
                         {"line", f.line},
                         {"column", f.column},
                         {"severity", f.severity == Severity::error ? "error" : "warning"},
                         {"message", f.message}});
    }
    return array;
}

std::vector<Finding> findings_from_json(const nlohmann::ordered_json& array) {
    std::vector<Finding> findings;
    for (const Json& item : array) {
        // at() throws when a key is missing and get when a type is wrong, so a damaged array is
        // not read in part. A severity other than "error" becomes a warning.
        findings.push_back({item.at("file").get<std::string>(), item.at("line").get<int>(),
                            item.at("column").get<int>(),
                            item.at("severity") == "error" ? Severity::error : Severity::warning,
                            item.at("message").get<std::string>()});
    }
    return findings;
}

std::string summary_line(const std::vector<Finding>& findings, std::string_view dir) {
    const auto errors = std::count_if(findings.begin(), findings.end(), [](const Finding& f) {
        return f.severity == Severity::error;
    });
    // The size is made signed to match what count_if returns, so the subtraction does not mix
    // signed and unsigned.
    const auto warnings = static_cast<std::ptrdiff_t>(findings.size()) - errors;
    const auto count = [](std::ptrdiff_t n, const char* word) {
        // Singular for exactly 1: three findings with one error give "1 error, 2 warnings in ...",
        // and none give "0 errors, 0 warnings in ...".
        return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
    };
    return count(errors, "error") + ", " + count(warnings, "warning") + " in " + std::string(dir);
}

}  // namespace pelmarino::check
