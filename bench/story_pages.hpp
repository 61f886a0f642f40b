// Story pages for the text benchmarks: marked-up pages of a given length, and
// the frames at which a typing page is sampled.
#pragma once

#include "frame_samples.hpp"
#include "platform/clock.hpp"
#include "platform/text_runs.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace pelmarino::bench {

inline constexpr std::int64_t kFrameMs = 33;  // one frame at 30 fps

// `characters` characters (ASCII, so bytes) of prose with a marked span of
// one of the five forms every 25 characters or so, and no line break.
inline std::string marked_up_page(std::size_t characters) {
    static const char* const kSpans[] = {"**bold move**", "*quietly*", "***at once***",
                                         "__underlined__", "[color=crimson]red light[/color]"};
    std::string text;
    for (std::size_t i = 0; text.size() < characters; ++i) {
        text += "and then we walked ";
        text += kSpans[i % 5];
        text += " ";
    }
    return text.substr(0, characters);
}

// `characters` characters (code points) of prose mixing Cyrillic, Japanese,
// Arabic, Devanagari and colour emoji (skin tones, flags, joined sequences),
// with a marked span now and then, and no line break: every run but the
// Latin markers needs a fallback font, and the Arabic runs read right to left.
inline std::string mixed_script_page(std::size_t characters) {
    static const char32_t* const kPieces[] = {
        U"Привет, как дела у тебя сегодня? ", U"東京で会いましょう、駅の前で。",
        U"مرحبا بالعالم، كيف حالك اليوم؟ ",   U"नमस्ते दुनिया, आज कैसा दिन है? ",
        U"😀👍🏽🇯🇵👩‍🚀 ",  U"**жирный шрифт** и дальше ",
    };
    std::u32string text;
    for (std::size_t i = 0; text.size() < characters; ++i) {
        text += kPieces[i % 6];
    }
    text.resize(characters);
    return encode_utf8(text);
}

// A typing page sampled from its first to its last characters whatever its
// length: stretches of frames 33 ms apart, and between two stretches the
// clock jumps ahead by a twelfth of the page's typing time. The frame after a
// jump types many characters at once; it is no typing frame and is not timed.
class TypingStretches {
  public:
    static constexpr int kFrames = 10;
    static constexpr int kStretches = 12;

    explicit TypingStretches(std::int64_t page_ms) : page_ms_(page_ms) {}

    // The clock's advance before the next frame, and whether it jumps.
    std::int64_t advance_ms() {
        ++frame_;
        if (frame_ % kFrames != 0) {
            return kFrameMs;
        }
        return kFrameMs + std::max<std::int64_t>(0, page_ms_ / kStretches - kFrames * kFrameMs);
    }
    bool jumped() const { return frame_ % kFrames == 0; }

  private:
    std::int64_t page_ms_;
    int frame_ = 0;
};

// The timed loop of a typing benchmark: each iteration times one `frame()`;
// then, untimed, the clock moves on by `stretches` (the frame after a jump is
// drawn and not timed), and when `typing()` says the text is out, `restart()`
// starts the next one (drawing its first frame and moving the clock on).
template <class Frame, class Typing, class Restart>
void time_typing_frames(benchmark::State& state, ManualClock& clock, TypingStretches& stretches,
                        Frame&& frame, Typing&& typing, Restart&& restart) {
    FrameSamples samples;
    for (auto _ : state) {
        samples.start();
        frame();
        samples.stop();

        state.PauseTiming();
        clock.advance_ms(stretches.advance_ms());
        if (stretches.jumped()) {
            frame();
            clock.advance_ms(kFrameMs);
        }
        if (!typing()) {
            restart();
        }
        state.ResumeTiming();
    }
    samples.report(state);
    state.SetLabel("budget:story");
}

}  // namespace pelmarino::bench
