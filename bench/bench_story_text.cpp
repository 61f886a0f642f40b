// Drawing a fully revealed story page of 1,000 characters with 40 marked spans
// at the game's font size and line width, as story mode does in every frame;
// and frames while pages of 300 to 20,000 characters type.
#include "frame_samples.hpp"
#include "platform/font_fallback.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "rendering/text.hpp"
#include "story_pages.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <filesystem>
#include <optional>
#include <string>

namespace pelmarino {
namespace {

// The game's font when the setup script fetched it, the system font otherwise.
std::filesystem::path bench_font() {
    if (std::filesystem::exists(PELMARINO_GAME_FONT)) {
        return PELMARINO_GAME_FONT;
    }
    return "/usr/share/fonts/truetype/freefont/FreeSans.ttf";
}

// The fallback fonts of a content with no fonts of its own: the machine's.
FontChain machine_fonts() {
    return FontChain(bench_font(), "");
}

void BM_DrawRevealedPage(benchmark::State& state) {
    Platform platform;
    FontChain fonts = machine_fonts();
    ManualClock clock;
    TextManager text(clock, fonts, bench_font(), 24, 1160);
    SurfacePtr screen = make_surface(1280, 720);
    SDL_SetSurfaceBlendMode(screen.get(), SDL_BLENDMODE_NONE);
    text.start(bench::marked_up_page(1000));
    text.skip();
    for (auto _ : state) {
        text.draw(*screen, 50, 450);
        benchmark::DoNotOptimize(screen->pixels);
    }
}
BENCHMARK(BM_DrawRevealedPage)->Unit(benchmark::kMicrosecond);

// Frames while `page` types at `ms` a character, 33 ms apart, sampled over
// the whole page, as story mode draws them: from the kept layout, or (afresh)
// laid out and rendered afresh from the whole revealed text in every frame.
// `warm_up` is drawn whole first, untimed.
void time_page_typing(benchmark::State& state, const std::string& page, std::size_t characters,
                      std::int64_t ms, bool afresh, const std::string& warm_up = {}) {
    FontChain fonts = machine_fonts();
    ManualClock clock;
    TextManager text(clock, fonts, bench_font(), 24, 1160);
    SurfacePtr screen = make_surface(1280, 720);
    SDL_SetSurfaceBlendMode(screen.get(), SDL_BLENDMODE_NONE);
    bench::TypingStretches stretches(static_cast<std::int64_t>(characters) * ms);
    auto frame = [&] {
        text.update();
        fill(*screen, {255, 255, 255, 255});
        if (afresh) {
            text.draw_afresh(*screen, 50, 450);
        } else {
            text.draw(*screen, 50, 450);
        }
        benchmark::DoNotOptimize(screen->pixels);
    };
    if (!warm_up.empty()) {
        text.start(warm_up, 0);
        frame();
    }
    text.start(page, ms);
    bench::time_typing_frames(
        state, clock, stretches, frame, [&] { return text.typing(); },
        [&] {
            text.start(page, ms);
            frame();
            clock.advance_ms(bench::kFrameMs);
        });
}

// A page of `characters` with marked spans; the afresh frames of long pages
// take seconds each, so they run for the shorter pages only.
void BM_TypingText(benchmark::State& state) {
    const auto characters = static_cast<std::size_t>(state.range(0));
    Platform platform;
    time_page_typing(state, bench::marked_up_page(characters), characters, state.range(1),
                     state.range(2) == 1);
}
BENCHMARK(BM_TypingText)
    ->ArgNames({"chars", "ms", "afresh"})
    ->ArgsProduct({{300, 1000, 5000, 20000}, {1, 40}, {0}})
    ->ArgsProduct({{300, 1000}, {1, 40}, {1}})
    ->Iterations(240)
    ->Unit(benchmark::kMillisecond);

// A page of mixed scripts and emoji (mixed_script_page). The fallback fonts
// are opened before the timing.
void BM_TypingScripts(benchmark::State& state) {
    const auto characters = static_cast<std::size_t>(state.range(0));
    Platform platform;
    time_page_typing(state, bench::mixed_script_page(characters), characters, state.range(1), false,
                     bench::mixed_script_page(200));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
}
BENCHMARK(BM_TypingScripts)
    ->ArgNames({"chars", "ms"})
    ->Args({5000, 1})
    ->Args({1000, 40})
    ->Iterations(240)
    ->Unit(benchmark::kMillisecond);

// The first story frame that needs a fallback font not yet open: fontconfig
// read, the machine's fonts sorted for the language, the font opened, sized
// and drawn with. Each iteration starts from a chain that knows nothing.
void BM_FirstFallbackFrame(benchmark::State& state) {
    static const char* const kTexts[] = {"Wren: 東京で会いましょう。", "Wren: مرحبا بالعالم",
                                         "Wren: नमस्ते दुनिया", "Wren: 😀👍🏽"};
    const char* const page = kTexts[state.range(0)];
    Platform platform;
    ManualClock clock;
    SurfacePtr screen = make_surface(1280, 720);
    bench::FrameSamples samples;
    std::optional<FontChain> fonts;
    for (auto _ : state) {
        state.PauseTiming();
        fonts.reset();
        fonts.emplace(bench_font(), "");
        TextManager text(clock, *fonts, bench_font(), 24, 1160);
        text.start(page, 0);
        text.update();
        state.ResumeTiming();
        samples.start();
        text.draw(*screen, 50, 450);
        samples.stop();
        benchmark::DoNotOptimize(screen->pixels);
    }
    samples.report(state);
    state.SetLabel(page);
}
BENCHMARK(BM_FirstFallbackFrame)->DenseRange(0, 3)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmarino

BENCHMARK_MAIN();
