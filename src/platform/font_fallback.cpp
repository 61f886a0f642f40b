/*
 * Decides which font draws each character of a line, and opens those fonts. Held::choose cuts a
 * text into script runs and grapheme clusters and asks first_covering for a face; that walks the
 * list order() builds, compares character maps, and has sized() open the face that fits. can_draw
 * walks such a list too but stops at the maps. Lists, faces and opened fonts stay cached as long
 * as the chain. One mutex guards them: can_draw and opened lock it themselves, hold() locks it for
 * choose, and the private helpers rely on their caller having done so.
 */
#include "platform/font_fallback.hpp"

#include "core/error.hpp"
#include "core/graphemes.hpp"
#include "core/log.hpp"
#include "core/program_file.hpp"
#include "core/utf8_decode.hpp"
#include "core/utf8_path.hpp"
#include "platform/text.hpp"
#include "platform/text_runs.hpp"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>

namespace pelmarino {

namespace fs = std::filesystem;

void FcConfigDeleter::operator()(FcConfig* config) const noexcept {
    FcConfigDestroy(config);
}
void FcCharSetDeleter::operator()(FcCharSet* charset) const noexcept {
    FcCharSetDestroy(charset);
}

// One face of a font file the chain may draw with.
struct FontChain::Face {
    std::string file;
    int index = 0;
    FcCharSetPtr charset;
    bool content = false;  // read into memory once, as the game's own fonts are
    // Filled by sized() when a content face is first opened, and shared by its later sizes and
    // styles. It stays empty for a machine face, which is opened by path.
    FontFileBytes bytes;
    bool broken = false;  // failed to open for drawing: skipped from then on

    bool has(char32_t c) const { return FcCharSetHasChar(charset.get(), c) != 0; }
};

namespace {

struct FcPatternDeleter {
    void operator()(FcPattern* pattern) const noexcept { FcPatternDestroy(pattern); }
};
struct FcFontSetDeleter {
    void operator()(FcFontSet* set) const noexcept { FcFontSetDestroy(set); }
};
using FcPatternPtr = std::unique_ptr<FcPattern, FcPatternDeleter>;
using FcFontSetPtr = std::unique_ptr<FcFontSet, FcFontSetDeleter>;

const FcChar8* fc_text(const char* text) {
    return reinterpret_cast<const FcChar8*>(text);
}

// The character maps of every face of a font file, in face order; none when
// fontconfig cannot read it as a font.
std::vector<FcCharSetPtr> file_charsets(const fs::path& file) {
    std::vector<FcCharSetPtr> out;
    FcFontSetPtr set(FcFontSetCreate());
    if (!set) {
        return out;
    }
    // The id -1 asks for every face in the file. A file fontconfig cannot read adds nothing to the
    // set, so the result is then empty.
    FcFreeTypeQueryAll(fc_text(utf8_path(file).c_str()), static_cast<unsigned int>(-1), nullptr,
                       nullptr, set.get());
    std::vector<std::pair<int, FcCharSet*>> faces;
    for (int i = 0; i < set->nfont; ++i) {
        FcCharSet* charset = nullptr;
        int index = 0;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch) {
            // Named instances of a variable font share their face's index.
            if (std::none_of(faces.begin(), faces.end(),
                             [&](const auto& face) { return face.first == (index & 0xFFFF); })) {
                // The low 16 bits of an index are the face, the bits above them the named
                // instance: 0x10000 masks to 0, so it counts as face 0 again and is left out if
                // that face is already listed.
                faces.emplace_back(index & 0xFFFF, charset);
            }
        }
    }
    std::sort(faces.begin(), faces.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [index, charset] : faces) {
        // The maps found above belong to the patterns in `set`, which goes at the return.
        // FcCharSetCopy takes a reference of its own, so the returned handles outlive it.
        out.emplace_back(FcCharSetCopy(charset));
    }
    return out;
}

// Control characters take no glyph.
bool needs_no_font(char32_t c) {
    return c < 0x20 || c == 0x7F || is_default_ignorable(c);
}

// SDL_ttf's style bits that a chain font takes over. A bitmap font has no
// outline to embolden or slant, so it keeps the underline only.
int chain_style(TTF_Font& own, bool bitmap) {
    const int style = TTF_GetFontStyle(&own);
    return bitmap ? (style & TTF_STYLE_UNDERLINE) : style;
}

// The characters of `text` that need a font, each once. A byte that is no
// character needs none either: whichever font draws its cluster draws its box.
std::u32string needing_font(std::u32string_view text) {
    std::u32string out;
    for (const char32_t c : text) {
        if (!needs_no_font(c) && c != kReplacementCharacter) {
            out.push_back(c);
        }
    }
    // std::unique drops only equal neighbours, so the characters are sorted first: "abca" becomes
    // "aabc", then "abc". Their order in the text is lost, which is fine for a coverage test.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

bool own_font_has(TTF_Font& own, std::u32string_view chars) {
    // True for an empty `chars`: a run without letters therefore counts as covered by the text's
    // own font.
    return std::all_of(chars.begin(), chars.end(),
                       [&](char32_t c) { return TTF_GlyphIsProvided32(&own, c) != 0; });
}

}  // namespace

std::vector<fs::path> content_font_files(const fs::path& fonts_dir) {
    std::vector<fs::path> files;
    std::error_code error;
    // With the error code passed in, nothing throws here. A folder that cannot be opened ends the
    // loop at once, and a failure part way keeps the files found so far.
    for (fs::directory_iterator it(fonts_dir, error), end; !error && it != end;
         it.increment(error)) {
        std::string extension = path_text(it->path().extension());
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".ttf" || extension == ".otf" || extension == ".ttc") {
            files.push_back(it->path());
        }
    }
    // A directory is listed in no particular order. Sorting fixes which file comes first, and so
    // which font wins when two have the same character.
    std::sort(files.begin(), files.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename() < b.filename(); });
    return files;
}

#ifdef _WIN32
namespace {
// Windows has no fontconfig set-up: the fonts.conf beside the program names
// Windows' font folders. A FONTCONFIG_FILE the player set wins.
void use_fonts_conf_beside_program() {
    if (std::getenv("FONTCONFIG_FILE") != nullptr) {
        return;
    }
    const fs::path conf = program_file().parent_path() / "fonts.conf";
    std::error_code ec;
    if (fs::is_regular_file(conf, ec)) {
        // Must happen before FcInitLoadConfigAndFonts, which reads this variable when it looks for
        // its configuration.
        _putenv_s("FONTCONFIG_FILE", utf8_path(conf).c_str());
    }
}
}  // namespace
#endif

FontChain::FontChain(fs::path game_font, fs::path fonts_dir, LogSink log)
    : game_font_(std::move(game_font)),
      fonts_dir_(std::move(fonts_dir)),
      log_(log ? std::move(log) : LogSink(&log_line)) {}

// Defined here because Face is complete only in this file, and destroying the unique_ptr<Face>
// members needs the whole type.
FontChain::~FontChain() = default;

void FontChain::load_own_fonts() {
    own_loaded_ = true;
    auto add = [&](const fs::path& file) {
        std::vector<FcCharSetPtr> charsets = file_charsets(file);
        for (std::size_t i = 0; i < charsets.size(); ++i) {
            auto face = std::make_unique<Face>();
            face->file = utf8_path(file);
            face->index = static_cast<int>(i);
            face->charset = std::move(charsets[i]);
            face->content = true;
            // The list holds pointers, so a Face stays at its address while own_ grows; orders_
            // and opened_ keep raw pointers to it.
            own_.push_back(std::move(face));
        }
        return !charsets.empty();
    };
    // A game font that is missing leaves its text to the rest of the chain;
    // opening the text's own font reports it.
    add(game_font_);
    for (const fs::path& file : content_font_files(fonts_dir_)) {
        std::error_code error;
        // Compares the files themselves, not their spelling, so a game font that also lies in the
        // content's folder is listed once. If the comparison fails, it returns false and the file
        // is added like the others.
        if (fs::equivalent(file, game_font_, error)) {
            continue;  // already first
        }
        if (!add(file)) {
            log_(path_text(file) + ": cannot open font: not a font file that can be read; skipped");
        }
    }
}

const std::vector<FontChain::Face*>& FontChain::order(const std::string& language, bool emoji) {
    const auto key = std::make_pair(language, emoji);
    if (auto found = orders_.find(key); found != orders_.end()) {
        return found->second;
    }
    if (!own_loaded_) {
        load_own_fonts();
    }
    // A std::map keeps its entries in place when others are added, so the reference returned stays
    // good. The entry is cached even if fontconfig then fails to load: that language keeps just
    // the chain's own faces.
    std::vector<Face*>& out = orders_[key];
    for (const auto& face : own_) {
        out.push_back(face.get());
    }
    if (!config_loaded_) {
        // Set before the attempt, so a failed load is not tried again for each new language.
        config_loaded_ = true;
#ifdef _WIN32
        use_fonts_conf_beside_program();
#endif
        config_.reset(FcInitLoadConfigAndFonts());
    }
    if (!config_) {
        return out;
    }
    // The emoji family's faces first when emoji are wanted, then the
    // machine's fonts for the language.
    for (const bool emoji_family : {true, false}) {
        if (emoji_family && !emoji) {
            continue;
        }
        FcPatternPtr pattern(FcPatternCreate());
        if (!pattern) {
            continue;
        }
        FcPatternAddString(pattern.get(), FC_FAMILY,
                           fc_text(emoji_family ? "emoji" : "sans-serif"));
        if (emoji_family) {
            FcPatternAddBool(pattern.get(), FC_COLOR, FcTrue);
        }
        if (!language.empty()) {
            FcPatternAddString(pattern.get(), FC_LANG, fc_text(language.c_str()));
        }
        // FcFontSort expects a pattern that has been through both substitutions: the first applies
        // the configuration's rules, the second fills in defaults for what is still unset.
        FcConfigSubstitute(config_.get(), pattern.get(), FcMatchPattern);
        FcDefaultSubstitute(pattern.get());
        FcResult result = FcResultNoMatch;
        // FcTrue trims the list: a font that adds no character to those sorted before it is
        // dropped, which keeps the walk in first_covering short.
        FcFontSetPtr sorted(FcFontSort(config_.get(), pattern.get(), FcTrue, nullptr, &result));
        if (!sorted) {
            continue;
        }
        for (int i = 0; i < sorted->nfont; ++i) {
            FcPattern* font = sorted->fonts[i];
            FcChar8* file = nullptr;
            FcCharSet* charset = nullptr;
            int index = 0;
            if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch ||
                FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) != FcResultMatch) {
                continue;
            }
            FcPatternGetInteger(font, FC_INDEX, 0, &index);
            const auto id = std::make_pair(std::string(reinterpret_cast<const char*>(file)), index);
            // One Face per file and index serves all languages, so its opened fonts and its
            // `broken` mark are shared too. The map takes a reference to the character set, as the
            // pattern goes with `sorted`.
            std::unique_ptr<Face>& face = machine_[id];
            if (!face) {
                face = std::make_unique<Face>();
                face->file = id.first;
                face->index = index;
                face->charset.reset(FcCharSetCopy(charset));
            }
            // A face can turn up in both the emoji and the sans-serif sort. It keeps its earlier
            // place, so emoji faces stay ahead when emoji are wanted.
            if (std::find(out.begin(), out.end(), face.get()) == out.end()) {
                out.push_back(face.get());
            }
        }
    }
    return out;
}

bool FontChain::can_draw(char32_t c, std::string_view han) {
    if (needs_no_font(c)) {
        return true;
    }
    // The mutex is not recursive: calling this or opened() from inside the function given to
    // hold() would lock it twice on one thread.
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string language = font_language(c, han);
    // The answer is cached per character and language, since the language decides which machine
    // fonts are listed. No font is opened for drawing here.
    const auto key = std::make_pair(c, language);
    if (auto found = drawable_.find(key); found != drawable_.end()) {
        return found->second;
    }
    const std::vector<Face*>& faces = order(language, false);
    const bool drawn =
        std::any_of(faces.begin(), faces.end(), [&](const Face* face) { return face->has(c); });
    drawable_.emplace(key, drawn);
    return drawn;
}

std::size_t FontChain::opened() {
    std::lock_guard<std::mutex> lock(mutex_);
    // An entry whose font is null is left from a failed open and does not count. A face opened at
    // two sizes counts twice.
    return static_cast<std::size_t>(
        std::count_if(opened_.begin(), opened_.end(),
                      [](const auto& entry) { return entry.second.font != nullptr; }));
}

std::optional<FontChain::Pick> FontChain::sized(Face& face, TTF_Font& own, int points) {
    if (face.broken) {
        return std::nullopt;
    }
    points = std::max(1, points);
    // The style is part of the key because it is set on the TTF_Font itself: a bold and a plain
    // line sharing one font would change each other's look.
    const auto key = std::make_tuple(&face, points, TTF_GetFontStyle(&own));
    if (auto found = opened_.find(key); found != opened_.end()) {
        if (!found->second.font) {
            return std::nullopt;
        }
        return Pick{found->second.font.get(), found->second.scale};
    }
    Opened& opened = opened_[key];
    TTF_Font* raw = nullptr;
    if (face.content) {
        if (!face.bytes) {
            try {
                face.bytes = read_font_file(face.file);
            } catch (const Error& e) {
                log_(std::string(e.what()) + "; skipped");
                face.broken = true;
                return std::nullopt;
            }
        }
        // SDL_RWFromConstMem does not copy, so the bytes must outlive the font; that is why
        // FontDeleter is given them below. The 1 passed to TTF_OpenFontIndexRW makes SDL_ttf close
        // `rw`, even when the open fails.
        SDL_RWops* rw =
            SDL_RWFromConstMem(face.bytes->data(), static_cast<int>(face.bytes->size()));
        raw = rw ? TTF_OpenFontIndexRW(rw, 1, points, face.index) : nullptr;
    } else {
        raw = TTF_OpenFontIndex(face.file.c_str(), points, face.index);
    }
    if (raw == nullptr) {
        log_(face.file + ": cannot open font: " + TTF_GetError() + "; skipped");
        // Marks the face for all sizes, so it is logged once and first_covering passes over it
        // from then on.
        face.broken = true;
        return std::nullopt;
    }
    FontPtr font(raw, FontDeleter{face.bytes});
    // A font of fixed bitmap strikes keeps its height whatever the size asked.
    const int height = TTF_FontHeight(font.get());
    TTF_SetFontSize(font.get(), points * 2);
    // Tried at twice the size, an outline font of height 27 grows to about 54, past the limit of
    // 27 * 3 / 2 = 40. A strike of height 128 stays at 128, below 192, and counts as bitmap. The
    // asked size is then restored.
    const bool bitmap = TTF_FontHeight(font.get()) < height * 3 / 2;
    TTF_SetFontSize(font.get(), points);
    if (bitmap && height > 0) {
        opened.scale = static_cast<double>(TTF_FontHeight(&own)) / height;
    }
    TTF_SetFontStyle(font.get(), chain_style(own, bitmap));
    opened.font = std::move(font);
    return Pick{opened.font.get(), opened.scale};
}

std::optional<FontChain::Found> FontChain::first_covering(std::u32string_view chars,
                                                          const std::string& language, bool emoji,
                                                          TTF_Font& own, int points) {
    for (Face* face : order(language, emoji)) {
        if (face->broken ||
            !std::all_of(chars.begin(), chars.end(), [&](char32_t c) { return face->has(c); })) {
            continue;
        }
        // A face that has the characters but fails to open does not end the search: the next one
        // in the order is tried.
        if (auto pick = sized(*face, own, points)) {
            return Found{*pick, face};
        }
    }
    return std::nullopt;
}

FontChain::Choice FontChain::Held::choose(TTF_Font& own, int points, std::u32string_view text) {
    Choice out;
    out.fonts.push_back({&own, 1.0});
    out.font_of.assign(text.size(), 0);
    auto number = [&](const Pick& pick) {
        // Picks are compared by font and scale, so a font used in several places of the line gets
        // one number. The line's own font is already there as 0.
        auto known = std::find(out.fonts.begin(), out.fonts.end(), pick);
        if (known == out.fonts.end()) {
            known = out.fonts.insert(out.fonts.end(), pick);
        }
        return static_cast<int>(known - out.fonts.begin());
    };
    const std::string han = han_language(text);
    const std::vector<std::size_t> clusters = grapheme_starts(text);
    const std::vector<ScriptRun> scripts = script_runs(text);

    // A cluster in the first font that has all of it, else in the first that
    // has its first character; the text's own font when none has.
    auto cluster_font = [&](std::u32string_view cluster, const std::string& language,
                            bool emoji) -> Pick {
        const std::u32string chars = needing_font(cluster);
        // Skipped for emoji, so that a plain glyph in the text's own font does not keep a colour
        // one from being chosen.
        if (!emoji && own_font_has(own, chars)) {
            return {&own, 1.0};
        }
        if (auto found = chain_.first_covering(chars, language, emoji, own, points)) {
            return found->pick;
        }
        if (auto found =
                chain_.first_covering(cluster.substr(0, 1), language, emoji, own, points)) {
            return found->pick;
        }
        return {&own, 1.0};
    };
    std::size_t k = 0;  // the next cluster
    int previous = 0;
    for (const ScriptRun& run : scripts) {
        const std::size_t first = k;
        // A cluster belongs to the run it starts in, even if it reaches past the run's end. With
        // clusters {0, 2, 5} and a run ending at 3, k stops at 2: the run takes 0-2 and 2-5. The
        // last entry serves only as an end, hence k + 1.
        while (k + 1 < clusters.size() && clusters[k] < run.end) {
            ++k;
        }
        // The run's letters: its clusters that begin with a character of the
        // run's own script, emoji left out.
        std::u32string letters;
        for (std::size_t c = first; c < k; ++c) {
            const std::size_t at = clusters[c];
            const std::string script = script_tag(text[at]);
            // Zyyy, Zinh and Zzzz are the script codes for common, inherited and unknown. Spaces,
            // digits and punctuation thus have no say in which font takes the run.
            if (script != "Zyyy" && script != "Zinh" && script != "Zzzz" &&
                !wants_emoji(text, at)) {
                letters.append(text.substr(at, clusters[c + 1] - at));
            }
        }
        letters = needing_font(letters);
        const std::string language = script_language(run.script, han);
        // The font of the run's letters, and what decides which of its
        // other clusters it draws: the own font's glyphs or a face's map.
        std::optional<Found> run_font;
        if (own_font_has(own, letters)) {
            run_font = Found{{&own, 1.0}, nullptr};
        } else {
            // Left empty when no single font has all the letters; each cluster then finds its own
            // through cluster_font.
            run_font = chain_.first_covering(letters, language, false, own, points);
        }
        auto run_font_has = [&](std::u32string_view chars) {
            // Reads run_font without checking it, so it may be called only once run_font is known
            // to be set, as the branch below does.
            return run_font->face == nullptr
                       ? own_font_has(own, chars)
                       : std::all_of(chars.begin(), chars.end(),
                                     [&](char32_t c) { return run_font->face->has(c); });
        };
        for (std::size_t c = first; c < k; ++c) {
            const std::size_t at = clusters[c];
            const std::u32string_view cluster = text.substr(at, clusters[c + 1] - at);
            const std::u32string chars = needing_font(cluster);
            int font = 0;
            if (text[at] == kReplacementCharacter) {
                font = 0;  // the text's own font draws its box
            } else if (chars.empty()) {
                // `previous` carries over from one run to the next and starts as 0, the line's own
                // font.
                font = previous;  // takes no room: stays in the font around it
            } else if (wants_emoji(text, at)) {
                font = number(cluster_font(cluster, language, true));
            } else if (run_font && run_font_has(chars)) {
                font = number(run_font->pick);
            } else {
                font = number(cluster_font(cluster, language, false));
            }
            // The whole cluster gets one number, so marks stay in the font of their base
            // character.
            std::fill(out.font_of.begin() + static_cast<std::ptrdiff_t>(at),
                      out.font_of.begin() + static_cast<std::ptrdiff_t>(clusters[c + 1]), font);
            previous = font;
        }
    }
    return out;
}

}  // namespace pelmarino
