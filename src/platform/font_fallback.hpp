// The chain of fonts that draws what a text's own font cannot, in one order
// for drawing and for the content checker: the game's font file; the font
// files the content ships in "assets/fonts/" (name order; .ttf, .otf, .ttc,
// every face); the machine's fonts as fontconfig sorts them for the text's
// language, colour emoji from fontconfig's "emoji" family first.
//
// Which font has a character is read from the fonts' character maps, so the
// checker needs neither SDL nor a window. Nothing is looked up before it is
// needed: fontconfig and every font are opened on first use and kept as long
// as the chain. The game makes one chain for its content and hands it down
// to whatever draws text (TextFont in text.hpp); the chain guards its fonts
// itself, so lines drawn from several threads are shaped one at a time.
#pragma once

#include "platform/sdl_ptrs.hpp"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

// fontconfig's types, declared as its header does.
struct _FcConfig;
struct _FcCharSet;

namespace pelmarino {

inline constexpr const char* kContentFontsDir = "assets/fonts";

// The font files of a content's font folder in name order: .ttf, .otf and
// .ttc, in any letter case. A missing folder has none.
std::vector<std::filesystem::path> content_font_files(const std::filesystem::path& fonts_dir);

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

class FontChain {
  public:
    // `game_font` is the game's own font file and `fonts_dir` the content's
    // font folder, both as the caller resolved them. Font files there that
    // cannot be read are skipped, each named once through `log` (the game's
    // log when empty).
    FontChain(std::filesystem::path game_font, std::filesystem::path fonts_dir, LogSink log = {});
    ~FontChain();
    FontChain(const FontChain&) = delete;
    FontChain& operator=(const FontChain&) = delete;

    // Whether some font of the chain has `c`: the game font, the content's,
    // or the machine's for the character's language (`han`: the language Han
    // characters are read in, as han_language() gives it). Characters that
    // need no font (controls) count as drawn.
    bool can_draw(char32_t c, std::string_view han = "zh-cn");

    // A font that draws part of a line: the line's own font, or a font of the
    // chain at the same em size and style. A bitmap font that cannot be sized
    // (a colour emoji font's fixed strike) is opened at its strike and its
    // images are scaled by `scale` to the line's height.
    struct Pick {
        TTF_Font* font = nullptr;
        double scale = 1.0;
        bool operator==(const Pick&) const = default;
    };
    // The fonts of every character of a line.
    struct Choice {
        std::vector<Pick> fonts;   // fonts[0] is the line's own font
        std::vector<int> font_of;  // per character, an index into `fonts`
    };

    // The chain while one line is laid out and drawn with it: the fonts it
    // hands out, and their direction and script settings, are the chain's
    // until `use` returns.
    class Held {
      public:
        // Which font draws each character of `text`, drawn in `own` opened
        // at `points`. A run of one script goes whole to the first font, the
        // text's own first, that has all its letters, so its letters join
        // and match; only a run no single font covers is split, between its
        // grapheme clusters, each in the first font that has all of it. A
        // cluster is never split.
        Choice choose(TTF_Font& own, int points, std::u32string_view text);

      private:
        friend class FontChain;
        explicit Held(FontChain& chain) : chain_(chain) {}
        FontChain& chain_;
    };
    template <typename Use>
    auto hold(Use use) {
        std::lock_guard<std::mutex> lock(mutex_);
        Held held(*this);
        return use(held);
    }

    // Fonts opened for drawing so far.
    std::size_t opened();

  private:
    struct Face;
    struct Found {
        Pick pick;
        const Face* face = nullptr;  // null: the text's own font
    };
    // The faces to try for a text in `language`, in the chain's order;
    // emoji: the machine's emoji family before its other fonts.
    const std::vector<Face*>& order(const std::string& language, bool emoji);
    void load_own_fonts();
    // The first face of the order that has every character of `chars` and
    // opens at `points` in the style of `own`.
    std::optional<Found> first_covering(std::u32string_view chars, const std::string& language,
                                        bool emoji, TTF_Font& own, int points);
    std::optional<Pick> sized(Face& face, TTF_Font& own, int points);

    std::filesystem::path game_font_;
    std::filesystem::path fonts_dir_;
    LogSink log_;
    std::mutex mutex_;
    bool own_loaded_ = false;
    std::vector<std::unique_ptr<Face>> own_;
    FcConfigPtr config_;
    bool config_loaded_ = false;
    // The machine's faces by file and index; each language's order points here.
    std::map<std::pair<std::string, int>, std::unique_ptr<Face>> machine_;
    std::map<std::pair<std::string, bool>, std::vector<Face*>> orders_;
    // Opened for drawing: by face, size in points and style.
    struct Opened {
        FontPtr font;
        double scale = 1.0;
    };
    std::map<std::tuple<const Face*, int, int>, Opened> opened_;
    std::map<std::pair<char32_t, std::string>, bool> drawable_;
};

}  // namespace pelmarino
