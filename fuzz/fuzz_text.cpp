// Text in any script, malformed or hostile (stray and surrogate bytes, lone
// combining marks, marks stacked below and above, bidirectional controls,
// long joined emoji sequences), must cut into grapheme clusters, break into
// lines, find its fonts and type without a crash, a hang or undefined
// behaviour, and keep the promises the drawing relies on: clusters start at
// characters, typing shows only whole clusters, a line cut never depends on
// text past the first character that did not fit, a line laid out as it
// grows matches the same line laid out afresh, a cluster is drawn from one
// font, a run of one script that one font draws whole is drawn from one font,
// and a drawn line's image holds its box and its ink.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/graphemes.hpp"
#include "fuzz_check.hpp"
#include "platform/clock.hpp"
#include "platform/font_fallback.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "platform/text_runs.hpp"
#include "rendering/layout.hpp"
#include "rendering/text.hpp"
#include "rendering/utf8.hpp"

namespace {

using pelmarino::fuzz::check;

// A stand-in for a font: every byte has its own width, some none at all (as
// combining marks and zero-width characters have). Past any line's width the
// sum stops, so that long texts cost no more than short ones to measure.
int fake_width(std::string_view text) {
    int width = 0;
    for (const char c : text) {
        width += static_cast<unsigned char>(c) % 5;
        if (width > 10'000) {
            break;
        }
    }
    return width;
}

std::string repeated(std::string_view piece, std::size_t count) {
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        out.append(piece);
    }
    return out;
}

// The input's own text, with what a fuzzer would hardly build by itself added
// when the second byte asks for it.
constexpr std::uint8_t kEmbeddings = 0xB1;
constexpr std::uint8_t kJoinedEmoji = 0xB2;

std::string text_of(std::uint8_t flags, std::string_view body) {
    std::string text;
    if (flags == kEmbeddings) {
        // 10,000 nested right-to-left embeddings, closed again.
        text += repeated("\u202B", 10'000);
        text.append(body);
        text += repeated("\u202C", 10'000);
    } else if (flags == kJoinedEmoji) {
        // A joined emoji sequence 10,000 long.
        text.append(body);
        text += "\U0001F468" + repeated("\u200D\U0001F469", 10'000);
    } else {
        text.append(body);
    }
    return text;
}

void check_clusters(std::string_view text) {
    const std::vector<std::size_t> characters = pelmarino::code_point_offsets(text);
    const std::vector<std::size_t> clusters = pelmarino::grapheme_starts(text);
    check(clusters.front() == 0 && clusters.back() == text.size());
    std::size_t c = 0;
    for (std::size_t i = 0; i + 1 < clusters.size(); ++i) {
        check(clusters[i] < clusters[i + 1]);
        // Every cluster starts at a character.
        while (c < characters.size() && characters[c] < clusters[i]) {
            ++c;
        }
        check(c < characters.size() && characters[c] == clusters[i]);
    }
    const std::vector<std::size_t> ends = pelmarino::whole_cluster_ends(text);
    check(ends.size() == characters.size());
    for (std::size_t i = 0; i < ends.size(); ++i) {
        check(ends[i] <= characters[i]);
        check(i == 0 || ends[i - 1] <= ends[i]);
        check(std::binary_search(clusters.begin(), clusters.end(), ends[i]));
    }
    check(ends.back() == text.size());
}

void check_fit(std::string_view line, int max_width, pelmarino::LineBreaker& breaker) {
    const std::size_t fitted = pelmarino::fit_prefix(line, max_width, fake_width, breaker);
    const std::size_t length = pelmarino::count_code_points(line);
    check(line.empty() ? fitted == 0 : fitted >= 1 && fitted <= length);
    if (fitted < length) {
        // More text after the line changes nothing of a cut already made.
        const std::string longer = std::string(line) + "a\u4E00";
        check(pelmarino::fit_prefix(longer, max_width, fake_width, breaker) == fitted);
    }
}

// Types `line` one character at a time into a kept layout, going on from the
// last cut as the typewriter does, and compares with the layout afresh.
void check_growing(std::string_view line, int max_width) {
    const pelmarino::SegmentMeasure measure = [](std::size_t, std::string_view text) {
        return fake_width(text);
    };
    const std::vector<std::size_t> characters = pelmarino::code_point_offsets(line);
    pelmarino::TextLayout layout(max_width, measure);
    const pelmarino::TextLayout::State start = layout.state();
    pelmarino::TextLayout::CutPoint cut;
    bool has_cut = false;
    for (std::size_t i = 1; i < characters.size(); ++i) {
        const std::string typed(line.substr(0, characters[i]));
        if (has_cut) {
            layout.resume(cut, typed);
        } else {
            layout.restore(start);
            layout.add_segment(typed);
        }
        has_cut = false;
        if (const pelmarino::TextLayout::CutPoint* last = layout.last_cut()) {
            cut = *last;
            has_cut = true;
        }
        const pelmarino::TextLayout::State end = layout.state();
        layout.end_text_line();
        check(layout.placements() == pelmarino::layout_text({{typed}}, max_width, measure));
        layout.restore(end);
    }
}

const char* const kFont = "/usr/share/fonts/truetype/freefont/FreeSans.ttf";

// SDL and the font rasteriser, for as long as the fuzzer runs: made before
// any font, so it goes after them.
void start_platform() {
    static const pelmarino::Platform platform;
}

// Whether a character needs a font of its own: what takes no room stays in
// the font around it.
bool draws(char32_t c) {
    return c >= 0x20 && c != 0x7F && c != 0xFFFD && !pelmarino::is_default_ignorable(c);
}

// The fonts the chain picks for a line, and the line drawn with them.
void check_fonts(std::string_view line) {
    start_platform();
    static pelmarino::FontChain chain(kFont, "");
    static const pelmarino::FontPtr own = pelmarino::open_font(kFont, 24);
    const std::u32string text = pelmarino::decode_utf8(line);
    const pelmarino::FontChain::Choice choice =
        chain.hold([&](pelmarino::FontChain::Held& held) { return held.choose(*own, 24, text); });
    check(choice.font_of.size() == text.size() && !choice.fonts.empty());
    for (const int font : choice.font_of) {
        check(font >= 0 && static_cast<std::size_t>(font) < choice.fonts.size());
    }
    const auto font_of = [&](std::size_t i) {
        return choice.fonts[static_cast<std::size_t>(choice.font_of[i])].font;
    };
    // A cluster is drawn from one font.
    const std::vector<std::size_t> clusters = pelmarino::grapheme_starts(std::u32string_view(text));
    for (std::size_t k = 0; k + 1 < clusters.size(); ++k) {
        for (std::size_t i = clusters[k]; i < clusters[k + 1]; ++i) {
            check(choice.font_of[i] == choice.font_of[clusters[k]]);
        }
    }
    // A run whose letters one of its fonts has whole is drawn from one font:
    // the run's, whichever comes first in the chain.
    for (const pelmarino::ScriptRun& run : pelmarino::script_runs(text)) {
        std::vector<std::size_t> letters;
        for (std::size_t k = 0; k + 1 < clusters.size(); ++k) {
            const std::size_t at = clusters[k];
            const std::string script = pelmarino::script_tag(text[at]);
            if (at >= run.start && at < run.end && script != "Zyyy" && script != "Zinh" &&
                script != "Zzzz" && !pelmarino::wants_emoji(text, at)) {
                for (std::size_t i = at; i < clusters[k + 1]; ++i) {
                    if (draws(text[i])) {
                        letters.push_back(i);
                    }
                }
            }
        }
        for (const std::size_t candidate : letters) {
            TTF_Font* font = font_of(candidate);
            const bool has_all = std::all_of(letters.begin(), letters.end(), [&](std::size_t i) {
                return TTF_GlyphIsProvided32(font, text[i]) != 0;
            });
            if (has_all) {
                for (const std::size_t i : letters) {
                    check(choice.font_of[i] == choice.font_of[letters.front()]);
                }
            }
        }
    }
    // The image holds the line's box, its baseline inside both.
    if (line.size() <= 512) {
        const pelmarino::TextFont font{*own, 24, &chain};
        const pelmarino::TextLine drawn = pelmarino::render_line(font, line, {0, 0, 0, 255});
        const pelmarino::TextSize size = pelmarino::measure_text(font, line);
        check(drawn.size.w == size.w && drawn.size.h == size.h && drawn.size.ascent == size.ascent);
        check(drawn.image->w == size.w);
        check(drawn.baseline >= size.ascent &&
              drawn.image->h - drawn.baseline >= size.h - size.ascent);
    }
}

// The typewriter, headless: every frame shows a prefix of the page that ends
// at a cluster boundary, and drawing it neither crashes nor reads past it.
void check_typing(const std::string& text) {
    start_platform();
    static pelmarino::ManualClock clock;
    static pelmarino::FontChain fonts(kFont, "");
    static pelmarino::TextManager typewriter(clock, fonts, kFont, 24, 150);
    static const pelmarino::SurfacePtr screen = pelmarino::make_surface(200, 120);
    typewriter.start(text, 1);
    const std::vector<std::size_t> clusters = pelmarino::grapheme_starts(typewriter.full_text());
    const std::int64_t step = 1 + static_cast<std::int64_t>(pelmarino::count_code_points(text) / 4);
    for (int frame = 0; frame < 6 && typewriter.typing(); ++frame) {
        clock.advance_ms(step);
        typewriter.update();
        const std::string& typed = typewriter.typed_text();
        check(typewriter.full_text().starts_with(typed));
        check(std::binary_search(clusters.begin(), clusters.end(), typed.size()));
        typewriter.draw(*screen, 3, 2);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) {
        return 0;
    }
    // The first byte is the line width (a few values below 1 so that even a
    // box too narrow for one character is tried), the second the flags.
    const int max_width = static_cast<int>(data[0]) - 4;
    const std::uint8_t flags = data[1];
    const std::string text =
        text_of(flags, std::string_view(reinterpret_cast<const char*>(data) + 2, size - 2));

    check_clusters(text);
    pelmarino::LineBreaker breaker;
    std::string_view rest = text;
    while (true) {
        const std::size_t end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        check_fit(line, max_width, breaker);
        if (line.size() <= 300) {
            check_growing(line, max_width);
        }
        if (line.size() <= 4096) {
            check_fonts(line);
        }
        if (end == std::string_view::npos) {
            break;
        }
        rest.remove_prefix(end + 1);
    }
    // A long text is laid out in wide lines: every cut reads the rest of the
    // text, and what matters here is that it is cut, not into how many lines.
    const int layout_width = text.size() > 4096 ? max_width + 4000 : max_width;
    const auto placements = pelmarino::layout_text(
        {{text}}, layout_width,
        [](std::size_t, std::string_view piece) { return fake_width(piece); });
    for (const pelmarino::Placement& placement : placements) {
        check(!placement.text.empty());
    }
    // The typewriter lays out with a real font, which long pages without a
    // blank make slow: they exercise the pure functions above only.
    if (text.size() <= 4096) {
        check_typing(text);
    }
    return 0;
}
