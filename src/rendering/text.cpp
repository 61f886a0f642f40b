#include "rendering/text.hpp"

#include "platform/error.hpp"
#include "platform/json.hpp"
#include "platform/numeric.hpp"
#include "rendering/color.hpp"
#include "rendering/layout.hpp"
#include "rendering/utf8.hpp"

#include <algorithm>
#include <limits>

namespace pelmarino {

namespace {

int style_bits(bool bold, bool italic, bool underline) {
    return (bold ? 1 : 0) | (italic ? 2 : 0) | (underline ? 4 : 0);
}

std::string width_key(int style, std::string_view text) {
    std::string key(1, static_cast<char>(style));
    key.append(text);
    return key;
}

std::string image_key(int style, Color color, std::string_view text) {
    std::string key{static_cast<char>(style), static_cast<char>(color.r),
                    static_cast<char>(color.g), static_cast<char>(color.b),
                    static_cast<char>(color.a)};
    key.append(text);
    return key;
}

// Moves the entry for `key` from the previous draw's map into this draw's one.
template <typename Map>
typename Map::mapped_type* reuse(Map& fresh, Map& previous, const std::string& key) {
    if (auto it = fresh.find(key); it != fresh.end()) {
        return &it->second;
    }
    if (auto node = previous.extract(key)) {
        return &fresh.insert(std::move(node)).position->second;
    }
    return nullptr;
}

}  // namespace

TextManager::TextManager(Clock& clock, std::filesystem::path font_path, int font_size,
                         int max_width)
    : clock_(clock),
      font_path_(std::move(font_path)),
      font_size_(font_size),
      font_(open_font(font_path_, font_size_)),
      max_width_(max_width) {
    reset();
}

void TextManager::reset() {
    full_text_.clear();
    offsets_.assign(1, 0);
    typed_text_.clear();
    typing_ = false;
    _idx = 0;
    _speed_ms = kDefaultSpeedMs;
    _accum_ms = 0;
    _last_ticks = clock_.ticks_ms();
}

void TextManager::start(std::string_view text, std::int64_t speed_ms) {
    full_text_.assign(text);
    std::erase(full_text_, '\r');
    offsets_ = code_point_offsets(full_text_);
    typed_text_.clear();
    typing_ = true;
    _idx = 0;
    _accum_ms = 0;
    _speed_ms = speed_ms;
    _last_ticks = clock_.ticks_ms();
}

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
        const auto due = static_cast<std::uint64_t>(_accum_ms / _speed_ms);
        count = static_cast<std::size_t>(std::min<std::uint64_t>(due, remaining));
        _accum_ms -= static_cast<std::int64_t>(count) * _speed_ms;
    }
    if (count > 0) {
        typed_text_.append(full_text_, offsets_[_idx], offsets_[_idx + count] - offsets_[_idx]);
        _idx += count;
    }
    if (_idx == length) {
        typing_ = false;
    }
}

void TextManager::skip() {
    typed_text_ = full_text_;
    _idx = offsets_.size() - 1;
    typing_ = false;
}

int TextManager::line_height() const {
    return TTF_FontLineSkip(font_.get());
}

TTF_Font& TextManager::_get_styled_font(bool bold, bool italic, bool underline) {
    const auto key = std::make_tuple(bold, italic, underline);
    auto it = font_cache_.find(key);
    if (it == font_cache_.end()) {
        FontPtr font = open_font(font_path_, font_size_);
        int style = TTF_STYLE_NORMAL;
        style |= bold ? TTF_STYLE_BOLD : 0;
        style |= italic ? TTF_STYLE_ITALIC : 0;
        style |= underline ? TTF_STYLE_UNDERLINE : 0;
        TTF_SetFontStyle(font.get(), style);
        it = font_cache_.emplace(key, std::move(font)).first;
    }
    return *it->second;
}

TextManager::RenderedChunk TextManager::_render_chunk(const MarkupSegment& segment,
                                                      Color default_color) {
    Color color = default_color;
    std::string_view styled = segment.text;
    if (segment.is_color) {
        if (const auto parsed = parse_color(segment.color_text)) {
            color = {parsed->r, parsed->g, parsed->b, parsed->a};
        }
        styled = segment.content;
    }
    StyledText biu = _parse_biu(styled);
    TTF_Font& font = _get_styled_font(biu.bold, biu.italic, biu.underline);
    return {std::move(biu.text), &font, style_bits(biu.bold, biu.italic, biu.underline), color};
}

int TextManager::cached_width(TTF_Font& font, int style, std::string_view text) {
    const std::string key = width_key(style, text);
    if (int* width = reuse(fresh_widths_, widths_, key)) {
        return *width;
    }
    const int width = measure_text(font, text).w;
    fresh_widths_.emplace(key, width);
    return width;
}

const SDL_Surface& TextManager::cached_image(TTF_Font& font, int style, Color color,
                                             std::string_view text) {
    const std::string key = image_key(style, color, text);
    if (SurfacePtr* image = reuse(fresh_images_, images_, key)) {
        return **image;
    }
    SurfacePtr image = render_text(font, text, {color.r, color.g, color.b, 255});
    if (color.a < 255) {
        // A colour code with alpha draws its span translucent.
        multiply_alpha(*image, color.a);
    }
    return *fresh_images_.emplace(key, std::move(image)).first->second;
}

void TextManager::draw(SDL_Surface& screen, int x, int y, Color color) {
    fresh_images_.clear();
    fresh_widths_.clear();

    std::vector<std::vector<std::string>> lines;
    std::vector<RenderedChunk> chunks;
    std::string_view rest = typed_text_;
    while (true) {
        const std::size_t end = rest.find('\n');
        std::vector<std::string>& texts = lines.emplace_back();
        for (const MarkupSegment& segment : split_markup(rest.substr(0, end))) {
            RenderedChunk chunk = _render_chunk(segment, color);
            texts.push_back(chunk.text);
            chunks.push_back(std::move(chunk));
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }

    const auto placements =
        layout_text(lines, max_width_, [&](std::size_t segment, std::string_view text) {
            const RenderedChunk& chunk = chunks[segment];
            return cached_width(*chunk.font, chunk.style, text);
        });
    const int line_skip = line_height();
    for (const Placement& placement : placements) {
        const RenderedChunk& chunk = chunks[placement.segment];
        blit(screen, cached_image(*chunk.font, chunk.style, chunk.color, placement.text),
             x + placement.x, y + placement.line * line_skip);
    }

    images_.swap(fresh_images_);
    fresh_images_.clear();
    widths_.swap(fresh_widths_);
    fresh_widths_.clear();
}

std::int64_t typing_speed_ms(const nlohmann::ordered_json& value) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    if (value.is_null()) {
        return TextManager::kDefaultSpeedMs;
    }
    if (value.is_number_unsigned()) {
        return static_cast<std::int64_t>(
            std::min<std::uint64_t>(value.get<std::uint64_t>(), static_cast<std::uint64_t>(kMax)));
    }
    if (value.is_number_integer()) {
        return value.get<std::int64_t>();
    }
    if (value.is_number_float()) {
        return trunc_to_int(value.get<double>());
    }
    if (value.is_string()) {
        const auto& digits = value.get_ref<const std::string&>();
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
