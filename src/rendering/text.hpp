// The typewriter of story pages: reveals a text one character per `speed` ms
// on the injected clock, completes it on demand, and draws the revealed part
// with inline markup (see markup.hpp), wrapped to a line width. Typing works on
// the raw text, markers included; the markup is read afresh on every draw.
//
// A draw costs about the same however much of a page is revealed: the layout
// is kept from one draw to the next and laid out again only from the first
// markup segment that changed (text lines already ended, and spans that no
// further character can change, are never read again); widths are measured
// once per page for each piece of text; only the pieces that land on the
// screen are rendered, and those are kept while they are drawn.
#pragma once

#include "platform/clock.hpp"
#include "platform/image.hpp"
#include "platform/sdl_ptrs.hpp"
#include "platform/text.hpp"
#include "rendering/layout.hpp"
#include "rendering/markup.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

namespace pelmarino {

class TextManager {
  public:
    static constexpr std::int64_t kDefaultSpeedMs = 40;

    // Opens the base font (an Error naming the file when it cannot), then
    // reset(). What the base font lacks is drawn with `fonts`.
    TextManager(Clock& clock, FontChain& fonts, std::filesystem::path font_path = kGameFontPath,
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
    // Lines stand line_height() apart; a line with fallback fonts taller than
    // the base font grows by what they need, and ink past a line's box (marks
    // stacked below) is drawn over its neighbours.
    void draw(SDL_Surface& screen, int x, int y, Color color = {0, 0, 0, 255});
    // Draws the same, laid out, measured and rendered afresh from the whole
    // revealed text, keeping nothing: what draw() must always match.
    void draw_afresh(SDL_Surface& screen, int x, int y, Color color = {0, 0, 0, 255});

    bool typing() const { return typing_; }
    const std::string& full_text() const { return full_text_; }
    const std::string& typed_text() const { return typed_text_; }
    const std::filesystem::path& font_path() const { return font_path_; }
    int font_size() const { return font_size_; }
    int max_width() const { return max_width_; }
    // Distance between lines drawn in the base font: its recommended line spacing.
    int line_height() const;
    // The height draw() gives the revealed text in `color`: its lines times
    // the line height (0 for nothing revealed).
    int drawn_height(Color color = {0, 0, 0, 255});
    // Number of styled fonts opened so far (at most five styles occur).
    std::size_t styled_fonts() const { return font_cache_.size(); }

  private:
    // A segment of text ready to lay out: where its text without markers lies
    // in `within`, its font and its colour.
    struct Chunk {
        std::size_t start = 0;  // bytes into `within`
        std::size_t size = 0;
        TTF_Font* font = nullptr;  // owned by the font cache
        int style = 0;
        Color color;
        // The direction of the whole paragraph (text line of full_text_) it
        // stands in: a right-to-left one is drawn from the right edge.
        ParagraphDirection direction = ParagraphDirection::left_to_right;
    };
    TextFont text_font(const Chunk& chunk) const { return {*chunk.font, font_size_, &fonts_}; }
    Chunk _render_chunk(std::string_view within, std::size_t segment_start,
                        const MarkupSegment& segment, Color default_color);
    static StyledText _parse_biu(std::string_view text) { return parse_biu(text); }
    TTF_Font& _get_styled_font(bool bold, bool italic, bool underline);

    // One step of the kept layout: a segment, or the end of a text line.
    struct Step {
        bool line_end = false;
        std::size_t start = 0, end = 0;  // the segment's text, in full_text_
        int style = 0;
        Color color;
        bool operator==(const Step&) const = default;
    };
    // Brings the kept layout up to typed_text_ drawn in `color`.
    void lay_out(Color color);
    // Steps from `from` in typed_text_ to its end, and the first of them that
    // no further character can change, with its byte offset.
    struct Steps {
        std::vector<Step> steps;
        std::vector<Chunk> chunks;  // per segment step
        std::size_t settled_steps = 0;
        std::size_t settled_at = 0;
    };
    Steps steps_from(std::size_t from, Color color);
    void forget_layout();
    // The direction of the paragraph of full_text_ that starts at `line_start`,
    // read once per page from its first strong character outside markers.
    ParagraphDirection paragraph_direction(std::size_t line_start);

    // Width of a piece of a chunk's text (a view into full_text_), measured
    // once per page; a piece known to be longer than one already too wide
    // for a line is too wide without measuring.
    int piece_width(const Chunk& chunk, std::string_view piece);

    // Rendered pieces are kept from one draw to the next while they are still
    // drawn; anything the latest draw did not use is dropped.
    const TextLine& cached_image(const Chunk& chunk, std::string_view text);
    void blit_placements(SDL_Surface& screen, int x, int y,
                         const std::vector<Placement>& placements, const std::vector<Chunk>& chunks,
                         bool keep);

    Clock& clock_;
    FontChain& fonts_;
    std::filesystem::path font_path_;
    int font_size_;
    FontFileBytes font_bytes_;  // the font file, read once
    FontPtr font_;
    int max_width_;
    std::map<std::tuple<bool, bool, bool>, FontPtr> font_cache_;

    std::string full_text_;
    std::vector<std::size_t> offsets_;  // bytes shown after each number of characters typed
    std::string typed_text_;
    bool typing_ = false;
    std::size_t _idx = 0;
    std::int64_t _speed_ms = kDefaultSpeedMs;
    std::int64_t _accum_ms = 0;
    std::int64_t _last_ticks = 0;

    std::unordered_map<std::string, TextLine> images_, fresh_images_;
    std::unordered_map<std::size_t, ParagraphDirection> directions_;  // by paragraph start

    // The kept layout of typed_text_ up to laid_out_ bytes, drawn in layout_color_.
    std::optional<TextLayout> layout_;
    std::size_t laid_out_ = 0;
    Color layout_color_;
    std::vector<Step> steps_;
    std::vector<TextLayout::State> before_step_;  // the layout's state before each step
    std::vector<Chunk> chunks_;                   // per segment, numbered as the layout does
    std::size_t settled_steps_ = 0;               // steps no further character changes
    std::size_t settled_at_ = 0;                  // where the steps after them begin
    struct PieceKey {
        int style;
        std::size_t start, end;
        bool operator==(const PieceKey&) const = default;
    };
    struct PieceKeyHash {
        std::size_t operator()(const PieceKey& k) const noexcept {
            return (k.start * 0x9E3779B97F4A7C15ull) ^ (k.end * 0xC2B2AE3D27D4EB4Full) ^
                   static_cast<std::size_t>(k.style);
        }
    };
    std::unordered_map<PieceKey, int, PieceKeyHash> widths_;
    // Per style and start in full_text_: the shortest piece end known too wide.
    std::unordered_map<PieceKey, std::size_t, PieceKeyHash> too_wide_from_;
};

// The typing speed of a story page's "text_speed": absent (null) gives the
// default, a number is truncated to whole ms, a text of decimal digits is read
// as a number. Anything else throws Error naming the value and the cause.
std::int64_t typing_speed_ms(const nlohmann::ordered_json& value);

}  // namespace pelmarino
