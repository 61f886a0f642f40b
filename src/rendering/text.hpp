// The typewriter of story pages: reveals a text one character per `speed` ms
// on the injected clock, completes it on demand, and draws the revealed part
// with inline markup (see markup.hpp), wrapped to a line width. Typing works on
// the raw text, markers included; the markup is read afresh on every draw.
#pragma once

#include "platform/clock.hpp"
#include "platform/image.hpp"
#include "platform/sdl_ptrs.hpp"
#include "platform/text.hpp"
#include "rendering/markup.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace pelmarino {

class TextManager {
  public:
    static constexpr std::int64_t kDefaultSpeedMs = 40;

    // Opens the base font (an Error naming the file when it cannot), then reset().
    explicit TextManager(Clock& clock, std::filesystem::path font_path = kGameFontPath,
                         int font_size = 24, int max_width = 760);

    // Back to idle with nothing to show; fonts stay open.
    void reset();
    // Starts typing `text` from its first character (carriage returns removed)
    // at `speed_ms` per character; 0 or less reveals everything at the next update.
    void start(std::string_view text, std::int64_t speed_ms = kDefaultSpeedMs);
    // Reveals the characters that are due since the last start/reset/update;
    // time not spent on a character carries into the next update.
    void update();
    // Reveals the whole text at once.
    void skip();
    // Draws the revealed text with its markup, wrapped to `max_width`, from the
    // top-left corner (x, y) downwards; `color` is the colour of unmarked text.
    void draw(SDL_Surface& screen, int x, int y, Color color = {0, 0, 0, 255});

    bool typing() const { return typing_; }
    const std::string& full_text() const { return full_text_; }
    const std::string& typed_text() const { return typed_text_; }
    const std::filesystem::path& font_path() const { return font_path_; }
    int font_size() const { return font_size_; }
    int max_width() const { return max_width_; }
    // Distance between drawn lines: the base font's recommended line spacing.
    int line_height() const;
    // Number of styled fonts opened so far (at most five styles occur).
    std::size_t styled_fonts() const { return font_cache_.size(); }

  private:
    // A segment ready to lay out: its text without markers, in its font and colour.
    struct RenderedChunk {
        std::string text;
        TTF_Font* font;  // owned by the font cache
        int style;
        Color color;
    };

    RenderedChunk _render_chunk(const MarkupSegment& segment, Color default_color);
    static StyledText _parse_biu(std::string_view text) { return parse_biu(text); }
    TTF_Font& _get_styled_font(bool bold, bool italic, bool underline);

    // Rendered pieces and measured widths are kept from one draw to the next
    // while they are still used, so a page that stays the same is not rendered
    // again; anything the latest draw did not use is dropped. Segments are only
    // measured, not rendered, until the layout says what is drawn.
    const SDL_Surface& cached_image(TTF_Font& font, int style, Color color, std::string_view text);
    int cached_width(TTF_Font& font, int style, std::string_view text);

    Clock& clock_;
    std::filesystem::path font_path_;
    int font_size_;
    FontPtr font_;
    int max_width_;
    std::map<std::tuple<bool, bool, bool>, FontPtr> font_cache_;

    std::string full_text_;
    std::vector<std::size_t> offsets_;  // character starts in full_text_
    std::string typed_text_;
    bool typing_ = false;
    std::size_t _idx = 0;
    std::int64_t _speed_ms = kDefaultSpeedMs;
    std::int64_t _accum_ms = 0;
    std::int64_t _last_ticks = 0;

    std::unordered_map<std::string, SurfacePtr> images_, fresh_images_;
    std::unordered_map<std::string, int> widths_, fresh_widths_;
};

// The typing speed of a story page's "text_speed": absent (null) gives the
// default, a number is truncated to whole ms, a text of decimal digits is read
// as a number. Anything else throws Error naming the value and the cause.
std::int64_t typing_speed_ms(const nlohmann::ordered_json& value);

}  // namespace pelmarino
