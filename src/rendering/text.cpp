/*
 * Types a story text out over time and draws the typed part as wrapped, styled and coloured lines.
 * start stores the text, update or skip moves the typed end forward, and draw lays out the typed
 * bytes and blits the resulting pieces. The layout survives between draws and is redone from the
 * first step that changed; its chunks, widths and directions refer to byte positions in
 * full_text_, so they must be dropped whenever that text is replaced. Piece images are keyed by
 * their content instead and pass from one draw to the next.
 */
#include "rendering/text.hpp"

#include "core/error.hpp"
#include "core/json.hpp"
#include "core/numeric.hpp"
#include "platform/text_runs.hpp"
#include "rendering/color.hpp"
#include "rendering/layout.hpp"
#include "rendering/utf8.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace pelmarino {

namespace {

// Bold italic gives 3, for example. 0 means plain, which steps_from uses to tell a plain run from
// a span, and bit 8 stays free for cached_image to mark right-to-left text.
int style_bits(bool bold, bool italic, bool underline) {
    return (bold ? 1 : 0) | (italic ? 2 : 0) | (underline ? 4 : 0);
}

// The style and colour take exactly five bytes ahead of the text, so two different combinations
// cannot run together into the same key.
std::string image_key(int style, Color color, std::string_view text) {
    std::string key{static_cast<char>(style), static_cast<char>(color.r),
                    static_cast<char>(color.g), static_cast<char>(color.b),
                    static_cast<char>(color.a)};
    key.append(text);
    return key;
}

// Whether the span that the markup found at `span` in `line`, after the plain
// run from `search`, stays as it is whatever is typed after the line's end:
// the markup takes the leftmost span and, there, the first form that closes,
// so an opening marker that still waits for its closing marker could take the
// place of what was found. None may stand in the plain run, and none of a form
// tried before the one found may stand at the span.
bool span_settled(std::string_view line, std::size_t search, std::size_t span) {
    // In "__a **b**" the bold span is found after the plain run "__a ", but typing "__" at the end
    // would turn the whole line into one underlined span, so the bold span is not settled yet.
    for (std::size_t t = search; t < span; ++t) {
        const std::string_view at = line.substr(t);
        if (at.starts_with("*") || at.starts_with("__") || at.starts_with("[color=")) {
            return false;
        }
    }
    const std::string_view at = line.substr(span);
    // "***a**" first matches as a bold span around "*a"; one more "*" makes it bold italic. The
    // search starts at span + 4 because the three marker bytes need at least one character after
    // them.
    if (at.starts_with("***")) {
        return line.find("***", span + 4) != std::string_view::npos;
    }
    // Likewise "**a*" matches as italic until a second closing "*" makes it bold.
    if (at.starts_with("**")) {
        return line.find("**", span + 3) != std::string_view::npos;
    }
    // What is left is a single "*", "__" or a colour tag. No other form can start there, and the
    // match found already includes its closing marker.
    return true;
}

TextLine render_piece(const TextFont& font, Color color, ParagraphDirection direction,
                      std::string_view text) {
    TextLine line = render_line(font, text, {color.r, color.g, color.b, 255}, direction);
    if (color.a < 255) {
        // A colour code with alpha draws its span translucent.
        multiply_alpha(*line.image, color.a);
    }
    return line;
}

// Moves the entry for `key` from the previous draw's map into this draw's one.
template <typename Map>
typename Map::mapped_type* reuse(Map& fresh, Map& previous, const std::string& key) {
    // This draw's map is asked first: a piece that occurs twice in one draw has already left the
    // previous map. A null result tells the caller to make the entry itself.
    if (auto it = fresh.find(key); it != fresh.end()) {
        return &it->second;
    }
    // Extracting moves the map node, so the image is neither copied nor drawn again.
    if (auto node = previous.extract(key)) {
        return &fresh.insert(std::move(node)).position->second;
    }
    return nullptr;
}

}  // namespace

// The font file is read once, and the styled fonts made later are opened from the same bytes.
TextManager::TextManager(Clock& clock, FontChain& fonts, std::filesystem::path font_path,
                         int font_size, int max_width)
    : clock_(clock),
      fonts_(fonts),
      font_path_(std::move(font_path)),
      font_size_(font_size),
      font_bytes_(read_font_file(font_path_)),
      font_(open_font(font_bytes_, font_path_, font_size_)),
      max_width_(max_width) {
    reset();
}

void TextManager::reset() {
    full_text_.clear();
    // One zero offset stands for a text of no characters. update and skip take size() - 1 as the
    // length, so the list must not become empty.
    offsets_.assign(1, 0);
    typed_text_.clear();
    typing_ = false;
    _idx = 0;
    _speed_ms = kDefaultSpeedMs;
    _accum_ms = 0;
    _last_ticks = clock_.ticks_ms();
    forget_layout();
    widths_.clear();
    too_wide_from_.clear();
    directions_.clear();
}

// Carriage returns go before the offsets are computed, since the offsets index the stored text and
// a "\r" would otherwise cost a typing step.
void TextManager::start(std::string_view text, std::int64_t speed_ms) {
    full_text_.assign(text);
    std::erase(full_text_, '\r');
    // Each character still takes a typing step; what shows is cut back to the
    // last whole grapheme cluster.
    offsets_ = whole_cluster_ends(full_text_);
    typed_text_.clear();
    typing_ = true;
    _idx = 0;
    _accum_ms = 0;
    _speed_ms = speed_ms;
    // Counting starts here, so time that passed before the start types nothing.
    _last_ticks = clock_.ticks_ms();
    forget_layout();
    widths_.clear();
    too_wide_from_.clear();
    directions_.clear();
}

// Elapsed time is banked in _accum_ms and spent in whole characters, so the typing speed does not
// depend on how often this is called.
void TextManager::update() {
    if (!typing_) {
        return;
    }
    const std::int64_t now = clock_.ticks_ms();
    _accum_ms += now - _last_ticks;
    _last_ticks = now;

    const std::size_t length = offsets_.size() - 1;
    const std::size_t remaining = length - _idx;
    std::size_t count = 0;
    if (_speed_ms <= 0) {
        // Every character is due at once; what is left in the bank no longer matters.
        count = remaining;
    } else if (_accum_ms >= _speed_ms) {
        // With 70 ms banked at 30 ms a character, two are due and 10 ms stay in the bank for the
        // next call.
        const auto due = static_cast<std::uint64_t>(_accum_ms / _speed_ms);
        count = static_cast<std::size_t>(std::min<std::uint64_t>(due, remaining));
        _accum_ms -= static_cast<std::int64_t>(count) * _speed_ms;
    }
    if (count > 0) {
        // Equal neighbouring offsets append nothing: the step is spent, but its grapheme cluster
        // is not whole yet.
        typed_text_.append(full_text_, offsets_[_idx], offsets_[_idx + count] - offsets_[_idx]);
        _idx += count;
    }
    // Checked even when nothing was added, so an empty text ends its typing on the first update.
    if (_idx == length) {
        typing_ = false;
    }
}

// typed_text_ stays a prefix of full_text_ here as in update; steps_from relies on that when it
// views the typed part inside full_text_.
void TextManager::skip() {
    typed_text_ = full_text_;
    _idx = offsets_.size() - 1;
    typing_ = false;
}

int TextManager::line_height() const {
    return TTF_FontLineSkip(font_.get());
}

int TextManager::drawn_height(Color color) {
    // The colour is part of the layout's identity: passing another one than draw uses makes both
    // calls rebuild the layout.
    lay_out(color);
    int lines = 0;
    for (const Placement& placement : layout_->placements()) {
        lines = std::max(lines, placement.line + 1);
    }
    return lines * line_height();
}

// The style is a setting of the font object itself, so each combination gets its own font, opened
// on first use. Chunks keep pointers to these fonts, so entries must outlive them.
TTF_Font& TextManager::_get_styled_font(bool bold, bool italic, bool underline) {
    const auto key = std::make_tuple(bold, italic, underline);
    auto it = font_cache_.find(key);
    if (it == font_cache_.end()) {
        FontPtr font = open_font(font_bytes_, font_path_, font_size_);
        int style = TTF_STYLE_NORMAL;
        style |= bold ? TTF_STYLE_BOLD : 0;
        style |= italic ? TTF_STYLE_ITALIC : 0;
        style |= underline ? TTF_STYLE_UNDERLINE : 0;
        TTF_SetFontStyle(font.get(), style);
        it = font_cache_.emplace(key, std::move(font)).first;
    }
    return *it->second;
}

// Draws nothing: it finds the bytes of `within` that show once the markers are gone, with their
// font, style and colour. "[color=red]**hi**[/color]" at 0 has its content at 7 + 3 + 1 = 11 and a
// marker of 2, so the chunk starts at 13 and is 2 bytes long. The direction is left for the caller
// to set.
TextManager::Chunk TextManager::_render_chunk(std::string_view within, std::size_t segment_start,
                                              const MarkupSegment& segment, Color default_color) {
    Color color = default_color;
    std::size_t start = segment_start;
    std::string_view styled = within.substr(segment_start, segment.text.size());
    if (segment.is_color) {
        // A colour that cannot be parsed leaves the default colour; the tags are still removed.
        if (const auto parsed = parse_color(segment.color_text)) {
            color = {parsed->r, parsed->g, parsed->b, parsed->a};
        }
        // The content follows "[color=", the colour text and "]".
        const std::size_t content = 7 + segment.color_text.size() + 1;
        styled = styled.substr(content, segment.content.size());
        start += content;
    }
    const StyledText biu = _parse_biu(styled);
    // The opening and closing markers are equally long, so half of what was stripped lies in
    // front.
    const std::size_t marker = (styled.size() - biu.text.size()) / 2;
    TTF_Font& font = _get_styled_font(biu.bold, biu.italic, biu.underline);
    return {start + marker, biu.text.size(), &font, style_bits(biu.bold, biu.italic, biu.underline),
            color};
}

// The image comes from this draw's map, the previous draw's map or a fresh rendering, and ends up
// in this draw's map in each case.
const TextLine& TextManager::cached_image(const Chunk& chunk, std::string_view text) {
    const bool right_to_left = chunk.direction == ParagraphDirection::right_to_left;
    // The direction joins the key because the same text can be drawn differently in the two
    // directions.
    const std::string key = image_key(chunk.style | (right_to_left ? 8 : 0), chunk.color, text);
    if (TextLine* image = reuse(fresh_images_, images_, key)) {
        return *image;
    }
    return fresh_images_
        .emplace(key, render_piece(text_font(chunk), chunk.color, chunk.direction, text))
        .first->second;
}

// Reads full_text_ up to the line break, not just the typed part, so the answer for a given start
// does not flip while the text is being typed.
ParagraphDirection TextManager::paragraph_direction(std::size_t line_start) {
    if (auto found = directions_.find(line_start); found != directions_.end()) {
        return found->second;
    }
    const std::size_t end = full_text_.find('\n', line_start);
    const std::string_view line =
        std::string_view(full_text_)
            .substr(line_start, end == std::string::npos ? end : end - line_start);
    ParagraphDirection direction = ParagraphDirection::left_to_right;
    // ASCII has no right-to-left letters, so such a line keeps the default without being split.
    if (std::any_of(line.begin(), line.end(),
                    [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
        std::size_t at = 0;
        for (const MarkupSegment& segment : split_markup(line)) {
            // Looking at the chunk leaves out the markers; the Latin letters of "[color=" would
            // otherwise count as the first strong direction.
            const Chunk chunk = _render_chunk(full_text_, line_start + at, segment, {});
            at += segment.text.size();
            const StrongDirection strong = first_strong_direction(
                std::string_view(full_text_).substr(chunk.start, chunk.size));
            if (strong != StrongDirection::none) {
                if (strong == StrongDirection::right_to_left) {
                    direction = ParagraphDirection::right_to_left;
                }
                break;
            }
        }
    }
    directions_.emplace(line_start, direction);
    return direction;
}

// `piece` must be a view into full_text_, because its position is taken from its address.
// Positions then serve as keys, with no text copied. The result is exact when the piece fits; when
// it is too wide, it may be just max_width_ + 1, which is enough for the layout's comparisons.
int TextManager::piece_width(const Chunk& chunk, std::string_view piece) {
    const auto start = static_cast<std::size_t>(piece.data() - full_text_.data());
    const std::size_t end = start + piece.size();
    // An end of 0 makes this the key for everything that starts here in this style.
    const PieceKey from{chunk.style, start, 0};
    // The entry holds the shortest end known to be too wide, so a piece reaching at least that far
    // needs no measuring.
    if (auto found = too_wide_from_.find(from);
        found != too_wide_from_.end() && end >= found->second) {
        return max_width_ + 1;
    }
    auto measured = [&](std::string_view text) {
        const PieceKey key{chunk.style, start, start + text.size()};
        if (auto found = widths_.find(key); found != widths_.end()) {
            return found->second;
        }
        const int w = measure_text(text_font(chunk), text, chunk.direction).w;
        widths_.emplace(key, w);
        if (w > max_width_) {
            auto [entry, fresh] = too_wide_from_.emplace(from, key.end);
            // A shorter overflow replaces a longer one: if 80 bytes were too wide and now 60 are,
            // later pieces of 60 bytes or more are answered at once.
            if (!fresh && key.end < entry->second) {
                entry->second = key.end;
            }
        }
        return w;
    };
    // A long piece is too wide when a prefix of it is: the prefix is measured
    // first, from a few words on, doubling.
    for (std::size_t count = 64;; count *= 2) {
        // For 200 characters the prefixes of 64 and 128 are tried, then 256 covers the piece and
        // it is measured whole. A very long piece that overflows early costs one short
        // measurement.
        const std::string_view prefix = first_code_points(piece, count);
        if (prefix.size() == piece.size()) {
            break;
        }
        if (measured(prefix) > max_width_) {
            return max_width_ + 1;
        }
    }
    return measured(piece);
}

void TextManager::forget_layout() {
    // The callback holds `this` and looks the segment up in chunks_, so the manager must stay at
    // its address and a chunk must be stored before its segment is laid out.
    layout_.emplace(max_width_, [this](std::size_t segment, std::string_view text) {
        return piece_width(chunks_[segment], text);
    });
    laid_out_ = 0;
    steps_.clear();
    before_step_.clear();
    chunks_.clear();
    settled_steps_ = 0;
    settled_at_ = 0;
}

// Splits the typed text from `from` on into steps and reports how many of them are settled. For
// "one\n*two* th" from 0, the steps are "one", a line end, "two", " th" and a line end; the first
// three are settled and settled_at is 9, just after the italic span, where the next call begins.
TextManager::Steps TextManager::steps_from(std::size_t from, Color color) {
    // A view into full_text_, not typed_text_, so that piece_width can turn addresses into
    // positions.
    const std::string_view typed(full_text_.data(), typed_text_.size());
    Steps out;
    out.settled_at = from;
    std::size_t line_start = from;
    while (true) {
        const std::size_t end = typed.find('\n', line_start);
        const std::string_view line =
            typed.substr(line_start, end == std::string_view::npos ? end : end - line_start);
        std::size_t at = 0;      // the next segment, in line
        bool settling = true;    // every span of the line so far is settled
        std::size_t search = 0;  // where the markup looked for the next span
        const ParagraphDirection direction = paragraph_direction(line_start);
        for (const MarkupSegment& segment : split_markup(line)) {
            Chunk chunk = _render_chunk(typed, line_start + at, segment, color);
            chunk.direction = direction;
            out.steps.push_back(
                {false, chunk.start, chunk.start + chunk.size, chunk.style, chunk.color});
            out.chunks.push_back(chunk);
            const bool span = segment.is_color || chunk.style != 0;
            if (span) {
                // One unsettled span keeps the later ones of its line unsettled: its opening
                // marker might still swallow them.
                settling = settling && span_settled(line, search, at);
                search = at + segment.text.size();
                if (settling) {
                    out.settled_steps = out.steps.size();
                    out.settled_at = line_start + search;
                }
            }
            at += segment.text.size();
        }
        // The unfinished last line gets an end step too, so its pieces are placed for drawing. It
        // is not settled, and is undone when more text joins the line.
        out.steps.push_back({true, 0, 0, 0, {}});
        if (end == std::string_view::npos) {
            return out;
        }
        // An ended text line never changes.
        out.settled_steps = out.steps.size();
        out.settled_at = end + 1;
        line_start = end + 1;
    }
}

void TextManager::lay_out(Color color) {
    // Steps and chunks carry the colour, so a new one starts the layout over. The measured widths
    // do not depend on it and are kept.
    if (layout_color_ != color) {
        forget_layout();
        layout_color_ = color;
    }
    // The typed text grows only at its end until the layout is forgotten, so an equal length means
    // an equal text. Empty steps mean that nothing has been laid out yet, even for an empty text.
    if (laid_out_ == typed_text_.size() && !steps_.empty()) {
        return;
    }
    Steps fresh = steps_from(settled_at_, color);

    // The first step that changed; a segment that only grew, while it was cut
    // into whole lines, goes on from its last cut.
    std::size_t k = settled_steps_;
    // k counts in the kept steps and i in the fresh ones, which begin at the settled point; both
    // advance together while the steps agree.
    std::size_t i = 0;
    while (i < fresh.steps.size() && k < steps_.size() && steps_[k] == fresh.steps[i]) {
        ++k;
        ++i;
    }
    std::optional<TextLayout::CutPoint> resume;
    std::optional<TextLayout::State> before;
    // If the kept steps all still hold, as after typing a line break, nothing is undone and the
    // new steps are simply appended.
    if (k < steps_.size()) {
        before = before_step_[k];
        const TextLayout::CutPoint* cut = layout_->last_cut();
        if (i < fresh.steps.size()) {
            const Step& was = steps_[k];
            const Step& now = fresh.steps[i];
            // The cut is usable only if this same segment made it, in the same style and colour,
            // and has just grown longer.
            if (!was.line_end && !now.line_end && was.start == now.start &&
                was.style == now.style && was.color == now.color && now.end > was.end &&
                cut != nullptr && cut->segment == before->next_segment) {
                resume = *cut;
            }
        }
        steps_.resize(k);
        before_step_.resize(k);
        // There is one chunk for each segment, so the number of the next segment is also the count
        // of chunks to keep.
        chunks_.resize(before->next_segment);
        // Restoring would also discard the last cut. When resuming, TextLayout::resume restores
        // the cut's own state instead.
        if (!resume) {
            layout_->restore(*before);
        }
    }

    const std::string_view typed(full_text_.data(), typed_text_.size());
    std::size_t chunk = 0;
    // Line ends have no entry in fresh.chunks, so the index counts just the text steps that were
    // skipped.
    for (std::size_t j = 0; j < i; ++j) {
        chunk += fresh.steps[j].line_end ? 0 : 1;
    }
    for (; i < fresh.steps.size(); ++i) {
        const Step& step = fresh.steps[i];
        // Before a resume the layout still holds the old, longer state, so the state saved for
        // this step is used again.
        before_step_.push_back(resume ? *before : layout_->state());
        steps_.push_back(step);
        if (step.line_end) {
            layout_->end_text_line();
            continue;
        }
        // Must come before the layout call below, whose measuring reads this chunk.
        chunks_.push_back(fresh.chunks[chunk++]);
        const std::string_view text = typed.substr(step.start, step.end - step.start);
        if (resume) {
            // The pieces cut before the cut point stand as they are.
            layout_->resume(*resume, text);
            resume.reset();
        } else {
            layout_->add_segment(text);
        }
    }
    // The fresh count starts at the old settled point and is added; settled_at is already a
    // position in the whole text.
    settled_steps_ += fresh.settled_steps;
    settled_at_ = fresh.settled_at;
    laid_out_ = typed_text_.size();
}

// With `keep`, images come from the cache and pieces out of view are skipped; without it, each
// piece is rendered anew.
void TextManager::blit_placements(SDL_Surface& screen, int x, int y,
                                  const std::vector<Placement>& placements,
                                  const std::vector<Chunk>& chunks, bool keep) {
    // A line in the base font alone is as high as the font, and lines stand
    // line_height() apart; a line grows by what its pieces' boxes need.
    const int own_ascent = TTF_FontAscent(font_.get());
    const int own_descent = TTF_FontHeight(font_.get()) - own_ascent;
    // With an ascent of 20, a height of 25 and a line skip of 30, the descent is 5 and the leading
    // 5. A piece with an ascent of 24 moves the next line down by 34 instead of 30.
    const int leading = line_height() - TTF_FontHeight(font_.get());
    const SDL_Rect& clip = screen.clip_rect;
    int top = y;
    int line = 0;
    std::vector<const TextLine*> drawn;
    std::vector<TextLine> fresh;
    for (std::size_t i = 0; i < placements.size();) {
        for (; line < placements[i].line; ++line) {
            top += own_ascent + own_descent + leading;
        }
        if (keep && top >= clip.y + clip.h) {
            return;  // this line and every one after it start below the screen
        }
        std::size_t end = i;
        // Placements come in line order, so the pieces of one line are neighbours.
        while (end < placements.size() && placements[end].line == line) {
            ++end;
        }
        // The pieces of the line drawn, and the line's box.
        int ascent = own_ascent;
        int descent = own_descent;
        drawn.assign(end - i, nullptr);
        fresh.clear();
        // `drawn` points into this vector, so it must not reallocate while the line is being
        // filled.
        fresh.reserve(end - i);
        for (std::size_t j = i; j < end; ++j) {
            const Placement& placement = placements[j];
            const Chunk& chunk = chunks[placement.segment];
            const bool mirrored = chunk.direction == ParagraphDirection::right_to_left;
            TextSize box;
            if (keep && !mirrored && x + placement.x >= clip.x + clip.w) {
                // Starts past the screen's right edge: drawn as nothing, but
                // its height still counts.
                box = measure_text(text_font(chunk), placement.text, chunk.direction);
            } else {
                drawn[j - i] =
                    keep ? &cached_image(chunk, placement.text)
                         : &fresh.emplace_back(render_piece(text_font(chunk), chunk.color,
                                                            chunk.direction, placement.text));
                box = drawn[j - i]->size;
            }
            ascent = std::max(ascent, box.ascent);
            descent = std::max(descent, box.h - box.ascent);
        }
        // Blitting waits for a second pass because the line's ascent is known only after its last
        // piece; it puts the baselines of all pieces at one height.
        for (std::size_t j = i; j < end; ++j) {
            const TextLine* piece = drawn[j - i];
            if (piece == nullptr) {
                continue;
            }
            const Placement& placement = placements[j];
            // A right-to-left paragraph's lines start at the box's right edge
            // and go left, so its first piece is the rightmost.
            const bool mirrored =
                chunks[placement.segment].direction == ParagraphDirection::right_to_left;
            // With x 10, a width of 300, an offset of 40 and an image 60 wide, the mirrored piece
            // starts at 210 and ends at 270, which is 40 left of the box's edge at 310.
            const int px =
                mirrored ? x + max_width_ - placement.x - piece->image->w : x + placement.x;
            blit(screen, *piece->image, px, top + ascent - piece->baseline);
        }
        top += ascent + descent + leading;
        ++line;
        i = end;
    }
}

void TextManager::draw(SDL_Surface& screen, int x, int y, Color color) {
    lay_out(color);
    fresh_images_.clear();
    blit_placements(screen, x, y, layout_->placements(), chunks_, true);
    // Images this draw did not use are left behind in the swapped-out map and freed by the clear,
    // so the cache holds no more than one draw's pieces.
    images_.swap(fresh_images_);
    fresh_images_.clear();
}

// Lays out and renders the typed text in one go. The texts handed to the layout are copies outside
// full_text_, so they are measured directly and must not go through piece_width.
void TextManager::draw_afresh(SDL_Surface& screen, int x, int y, Color color) {
    const std::string_view typed = typed_text_;
    std::vector<std::vector<std::string>> lines;
    std::vector<Chunk> chunks;
    std::size_t line_start = 0;
    while (true) {
        const std::size_t end = typed.find('\n', line_start);
        const std::string_view line =
            typed.substr(line_start, end == std::string_view::npos ? end : end - line_start);
        std::vector<std::string>& texts = lines.emplace_back();
        std::size_t at = line_start;
        const ParagraphDirection direction = paragraph_direction(line_start);
        for (const MarkupSegment& segment : split_markup(line)) {
            Chunk chunk = _render_chunk(typed, at, segment, color);
            chunk.direction = direction;
            texts.emplace_back(typed.substr(chunk.start, chunk.size));
            // Segments are numbered across lines, so one flat list serves as the lookup for both
            // measuring and drawing.
            chunks.push_back(chunk);
            at += segment.text.size();
        }
        if (end == std::string_view::npos) {
            break;
        }
        line_start = end + 1;
    }
    const auto placements =
        layout_text(lines, max_width_, [&](std::size_t segment, std::string_view text) {
            return measure_text(text_font(chunks[segment]), text, chunks[segment].direction).w;
        });
    blit_placements(screen, x, y, placements, chunks, false);
}

std::int64_t typing_speed_ms(const nlohmann::ordered_json& value) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    if (value.is_null()) {
        return TextManager::kDefaultSpeedMs;
    }
    // Tested before the signed case, because the JSON library counts unsigned numbers as integers
    // too. Values above the signed maximum are held at it.
    if (value.is_number_unsigned()) {
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(value.get<std::uint64_t>(), static_cast<std::uint64_t>(kMax)));
    }
    // Zero and negative speeds pass through; update then types the whole text at once.
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        return trunc_to_int(value.get<double>());
    }
    if (value.is_string()) {
        const auto& digits = value.get_ref<const std::string&>();
        // "050" gives 50, while an empty text, "-5", "1.5" or "12 " falls through to the error, as
        // do booleans, arrays and objects.
        if (!digits.empty() && std::all_of(digits.begin(), digits.end(),
                                           [](char c) { return c >= '0' && c <= '9'; })) {
            std::int64_t speed = 0;
            for (char c : digits) {
                // A speed beyond any wait stays at the largest value rather than wrapping.
                speed = speed > (kMax - (c - '0')) / 10 ? kMax : speed * 10 + (c - '0');
            }
            return speed;
        }
    }
    throw Error("text speed " + describe_json(value) +
                ": not a number or a text of decimal digits");
}

}  // namespace pelmarino
