#include "platform/font_fallback.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/program_file.hpp"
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

// The character maps of every face of a font file; none when fontconfig
// cannot read it as a font.
std::vector<FcCharSetPtr> file_charsets(const fs::path& file) {
    std::vector<FcCharSetPtr> out;
    FcFontSetPtr set(FcFontSetCreate());
    if (!set) {
        return out;
    }
    FcFreeTypeQueryAll(fc_text(utf8_path(file).c_str()), static_cast<unsigned int>(-1), nullptr,
                       nullptr, set.get());
    for (int i = 0; i < set->nfont; ++i) {
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(set->fonts[i], FC_CHARSET, 0, &charset) == FcResultMatch) {
            out.emplace_back(FcCharSetCopy(charset));
        }
    }
    return out;
}

bool needs_no_font(char32_t c) {
    return c < 0x20 || c == 0x7F;
}

// SDL_ttf's style bits that a fallback font takes over. A bitmap font has
// no outline to embolden or slant, so it keeps the underline only.
int fallback_style(TTF_Font& primary, bool bitmap) {
    const int style = TTF_GetFontStyle(&primary);
    return bitmap ? (style & TTF_STYLE_UNDERLINE) : style;
}

}  // namespace

std::vector<fs::path> content_font_files(const fs::path& fonts_dir) {
    std::vector<fs::path> files;
    std::error_code error;
    for (fs::directory_iterator it(fonts_dir, error), end; !error && it != end;
         it.increment(error)) {
        std::string extension = it->path().extension().string();
        std::transform(extension.begin(), extension.end(), extension.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        if (extension == ".ttf" || extension == ".otf" || extension == ".ttc") {
            files.push_back(it->path());
        }
    }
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
        _putenv_s("FONTCONFIG_FILE", utf8_path(conf).c_str());
    }
}
}  // namespace
#endif

MachineFonts::MachineFonts() = default;
MachineFonts::~MachineFonts() = default;

const std::vector<MachineFonts::Candidate>& MachineFonts::candidates(const std::string& language,
                                                                     bool emoji) {
    const auto key = std::make_pair(language, emoji);
    if (auto found = sorted_.find(key); found != sorted_.end()) {
        return found->second;
    }
    std::vector<Candidate>& out = sorted_[key];
    if (!loaded_) {
        loaded_ = true;
#ifdef _WIN32
        use_fonts_conf_beside_program();
#endif
        config_.reset(FcInitLoadConfigAndFonts());
    }
    if (!config_) {
        return out;
    }
    FcPatternPtr pattern(FcPatternCreate());
    if (!pattern) {
        return out;
    }
    FcPatternAddString(pattern.get(), FC_FAMILY, fc_text(emoji ? "emoji" : "sans-serif"));
    if (emoji) {
        FcPatternAddBool(pattern.get(), FC_COLOR, FcTrue);
    }
    if (!language.empty()) {
        FcPatternAddString(pattern.get(), FC_LANG, fc_text(language.c_str()));
    }
    FcConfigSubstitute(config_.get(), pattern.get(), FcMatchPattern);
    FcDefaultSubstitute(pattern.get());
    FcResult result = FcResultNoMatch;
    FcFontSetPtr sorted(FcFontSort(config_.get(), pattern.get(), FcTrue, nullptr, &result));
    if (!sorted) {
        return out;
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
        out.push_back(
            {{reinterpret_cast<const char*>(file), index}, FcCharSetPtr(FcCharSetCopy(charset))});
    }
    return out;
}

std::optional<FontFace> MachineFonts::find(char32_t c, const std::string& language, bool emoji) {
    if (emoji) {
        for (const Candidate& candidate : candidates(language, true)) {
            if (FcCharSetHasChar(candidate.charset.get(), c)) {
                return candidate.face;
            }
        }
    }
    for (const Candidate& candidate : candidates(language, false)) {
        if (FcCharSetHasChar(candidate.charset.get(), c)) {
            return candidate.face;
        }
    }
    return std::nullopt;
}

FontCoverage::FontCoverage(const fs::path& game_font, const fs::path& fonts_dir, LogSink log) {
    for (FcCharSetPtr& charset : file_charsets(game_font)) {
        files_.push_back(std::move(charset));
    }
    for (const fs::path& file : content_font_files(fonts_dir)) {
        std::error_code error;
        if (fs::equivalent(file, game_font, error)) {
            continue;  // read above
        }
        auto charsets = file_charsets(file);
        if (charsets.empty()) {
            if (log) {
                log(file.string() +
                    ": cannot open font: not a font file that can be read; skipped");
            }
            continue;
        }
        for (FcCharSetPtr& charset : charsets) {
            files_.push_back(std::move(charset));
        }
    }
}

bool FontCoverage::can_draw(char32_t c, std::string_view han) {
    if (needs_no_font(c)) {
        return true;
    }
    if (auto found = known_.find(c); found != known_.end()) {
        return found->second;
    }
    bool drawn = std::any_of(files_.begin(), files_.end(), [&](const FcCharSetPtr& charset) {
        return FcCharSetHasChar(charset.get(), c) != 0;
    });
    if (!drawn) {
        drawn = machine_.find(c, font_language(c, han), false).has_value();
    }
    known_.emplace(c, drawn);
    return drawn;
}

FontFallback::FontFallback(fs::path fonts_dir, LogSink log)
    : fonts_dir_(std::move(fonts_dir)), log_(log ? std::move(log) : LogSink(&log_line)) {}

FontFallback::~FontFallback() = default;

void FontFallback::load_content_fonts() {
    content_loaded_ = true;
    for (const fs::path& file : content_font_files(fonts_dir_)) {
        FontFileBytes bytes;
        int faces = 0;
        try {
            bytes = read_font_file(file);
            // Opening the first face tells a font from anything else and counts
            // the faces of a collection.
            FontPtr probe = open_font(bytes, file, 12);
            faces = static_cast<int>(std::max<long>(1, TTF_FontFaces(probe.get())));
        } catch (const Error& e) {
            log_(std::string(e.what()) + "; skipped");
            continue;
        }
        for (int index = 0; index < faces; ++index) {
            content_.push_back({file, bytes, index});
        }
    }
}

FontFallback::Opened* FontFallback::sized(const std::string& source, int index,
                                          const FontFileBytes& bytes, TTF_Font& primary) {
    const int height = TTF_FontHeight(&primary);
    const auto key = std::make_tuple(source, index, TTF_GetFontStyle(&primary), height);
    if (auto found = opened_.find(key); found != opened_.end()) {
        return found->second.font ? &found->second : nullptr;
    }
    Opened& opened = opened_[key];
    const int points = std::max(1, height);
    TTF_Font* raw = nullptr;
    if (bytes) {
        SDL_RWops* rw = SDL_RWFromConstMem(bytes->data(), static_cast<int>(bytes->size()));
        raw = rw ? TTF_OpenFontIndexRW(rw, 1, points, index) : nullptr;
    } else {
        raw = TTF_OpenFontIndex(source.c_str(), points, index);
    }
    if (raw == nullptr) {
        log_(source + ": cannot open font: " + TTF_GetError() + "; skipped");
        return nullptr;
    }
    FontPtr font(raw, FontDeleter{bytes});
    // Heights grow with the size in points; one step lands within a pixel.
    const int first = TTF_FontHeight(font.get());
    if (first > 0 && first != height) {
        const int scaled = std::max(
            1, static_cast<int>(std::lround(static_cast<double>(points) * height / first)));
        TTF_SetFontSize(font.get(), scaled);
    }
    const int reached = TTF_FontHeight(font.get());
    // A font of fixed bitmap strikes keeps its size: its images are scaled.
    const bool bitmap = reached > height + height / 4 + 1;
    if (bitmap && reached > 0) {
        opened.scale = static_cast<double>(height) / reached;
    }
    TTF_SetFontStyle(font.get(), fallback_style(primary, bitmap));
    opened.font = std::move(font);
    return &opened;
}

FontFallback::Pick FontFallback::pick(TTF_Font& primary, char32_t c, const std::string& language,
                                      bool emoji) {
    if (!emoji && TTF_GlyphIsProvided32(&primary, c)) {
        return {&primary, 1.0};
    }
    const auto key =
        std::make_tuple(c, language, emoji, TTF_GetFontStyle(&primary), TTF_FontHeight(&primary));
    if (auto found = picks_.find(key); found != picks_.end()) {
        return found->second;
    }
    Pick& pick = picks_[key];
    pick = {&primary, 1.0};
    if (!content_loaded_) {
        load_content_fonts();
    }
    for (const ContentFont& content : content_) {
        if (Opened* opened = sized(content.file.string(), content.index, content.bytes, primary);
            opened && TTF_GlyphIsProvided32(opened->font.get(), c)) {
            pick = {opened->font.get(), opened->scale};
            return pick;
        }
    }
    if (const auto face = machine_.find(c, language, emoji)) {
        if (Opened* opened = sized(face->file.string(), face->index, nullptr, primary);
            opened && TTF_GlyphIsProvided32(opened->font.get(), c)) {
            pick = {opened->font.get(), opened->scale};
            return pick;
        }
    }
    return pick;
}

namespace {

std::unique_ptr<FontFallback>& shared_slot() {
    static std::unique_ptr<FontFallback> slot;
    return slot;
}

}  // namespace

FontFallback* shared_font_fallback() {
    return shared_slot().get();
}

void open_shared_font_fallback() {
    shared_slot() = std::make_unique<FontFallback>();
}

void close_shared_font_fallback() {
    shared_slot().reset();
}

}  // namespace pelmarino
