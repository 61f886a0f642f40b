// Fonts for characters the game's font cannot draw. A character goes to the
// first font that has it, in this order: the font the text is drawn in; the
// font files the content ships in "assets/fonts/" (name order; .ttf, .otf,
// .ttc, every face); the machine's fonts as fontconfig sorts them for the
// character's language, colour emoji from fontconfig's "emoji" family first.
// Nothing is looked up before it is needed: fontconfig and every font are
// opened on first use and kept. The drawing side (FontFallback) and the
// content checker (FontCoverage) follow the same order.
#pragma once

#include "platform/sdl_ptrs.hpp"

#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

// fontconfig's types, declared as its header does.
struct _FcConfig;
struct _FcCharSet;

namespace pelmarino {

inline constexpr const char* kContentFontsDir = "assets/fonts";

// The font files of a content's font folder in name order: .ttf, .otf and
// .ttc, in any letter case. A missing folder has none.
std::vector<std::filesystem::path> content_font_files(const std::filesystem::path& fonts_dir);

// One face of a font file (a collection holds several).
struct FontFace {
    std::filesystem::path file;
    int index = 0;
    bool operator==(const FontFace&) const = default;
};

// Owning handles for fontconfig's objects.
struct FcConfigDeleter {
    void operator()(_FcConfig* config) const noexcept;
};
struct FcCharSetDeleter {
    void operator()(_FcCharSet* charset) const noexcept;
};
using FcConfigPtr = std::unique_ptr<_FcConfig, FcConfigDeleter>;
using FcCharSetPtr = std::unique_ptr<_FcCharSet, FcCharSetDeleter>;

// Log lines go through this, so tests can read them.
using LogSink = std::function<void(std::string_view line)>;

// The machine's fonts as fontconfig knows them.
class MachineFonts {
  public:
    MachineFonts();
    ~MachineFonts();
    MachineFonts(const MachineFonts&) = delete;
    MachineFonts& operator=(const MachineFonts&) = delete;

    // The first face fontconfig gives for `language` (an RFC 3066 code, or
    // empty) that has the character; with `emoji`, the emoji family's faces
    // come first. None when no font of the machine has it.
    std::optional<FontFace> find(char32_t c, const std::string& language, bool emoji);

  private:
    struct Candidate {
        FontFace face;
        FcCharSetPtr charset;
    };
    const std::vector<Candidate>& candidates(const std::string& language, bool emoji);

    FcConfigPtr config_;
    bool loaded_ = false;
    std::map<std::pair<std::string, bool>, std::vector<Candidate>> sorted_;
};

// Whether some font can draw a character: the game font, the content's
// fonts, then the machine's. Reads the files' character maps only; needs no
// window and no SDL. For the content checker.
class FontCoverage {
  public:
    // Unreadable files among the content's fonts are skipped and named through `log`.
    FontCoverage(const std::filesystem::path& game_font, const std::filesystem::path& fonts_dir,
                 LogSink log);

    // `han` is the language Han characters are read in (han_language()).
    bool can_draw(char32_t c, std::string_view han = "zh-cn");

  private:
    std::vector<FcCharSetPtr> files_;
    MachineFonts machine_;
    std::unordered_map<char32_t, bool> known_;
};

// Fonts that draw what a text's own font cannot, styled (bold, italic,
// underline) like it and sized to its line. A bitmap font that cannot be
// sized (a colour emoji font's fixed strike) is opened at its strike and its
// images are scaled down by `scale`.
class FontFallback {
  public:
    // Log lines name font files of the content that cannot be read.
    explicit FontFallback(std::filesystem::path fonts_dir = kContentFontsDir, LogSink log = {});
    ~FontFallback();
    FontFallback(const FontFallback&) = delete;
    FontFallback& operator=(const FontFallback&) = delete;

    struct Pick {
        TTF_Font* font = nullptr;  // the text's own font when nothing else has the character
        double scale = 1.0;
        bool operator==(const Pick&) const = default;
    };
    // The font for `c` in a text drawn with `primary`; `language` as for
    // MachineFonts::find. The font stays open as long as this object.
    Pick pick(TTF_Font& primary, char32_t c, const std::string& language, bool emoji);

    // Held while a text is shaped: the fonts and their settings are shared.
    std::mutex& mutex() { return mutex_; }

    // Fonts opened so far (content and machine).
    std::size_t opened() const { return opened_.size(); }

  private:
    struct Opened {
        FontPtr font;
        double scale = 1.0;
    };
    struct ContentFont {
        std::filesystem::path file;
        FontFileBytes bytes;
        int index = 0;
    };
    void load_content_fonts();
    // The face sized and styled for `primary`; null when it cannot be opened.
    Opened* sized(const std::string& source, int index, const FontFileBytes& bytes,
                  TTF_Font& primary);

    std::filesystem::path fonts_dir_;
    LogSink log_;
    std::mutex mutex_;
    bool content_loaded_ = false;
    std::vector<ContentFont> content_;
    MachineFonts machine_;
    // By source, face, style and line height.
    std::map<std::tuple<std::string, int, int, int>, Opened> opened_;
    // By character, language, emoji, style and line height.
    std::map<std::tuple<char32_t, std::string, bool, int, int>, Pick> picks_;
};

// The fallback fonts of the content the game runs in: those of
// "assets/fonts/" under the working folder, for as long as the Platform
// lives (null without one). Text drawn in any font goes through them.
FontFallback* shared_font_fallback();
// Called by the Platform only: the slot above is made and emptied with it,
// so every font it opened is closed before the rasteriser shuts down.
void open_shared_font_fallback();
void close_shared_font_fallback();

}  // namespace pelmarino
