// Drawing a fully revealed story page of 1,000 characters with 40 marked spans
// at the game's font size and line width, as story mode does in every frame;
// and frames while pages of 300 to 20,000 characters type.
#include "frame_samples.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "rendering/text.hpp"
#include "story_pages.hpp"

#include <SDL.h>
#include <benchmark/benchmark.h>

#include <filesystem>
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

void BM_DrawRevealedPage(benchmark::State& state) {
    Platform platform;
    ManualClock clock;
    TextManager text(clock, bench_font(), 24, 1160);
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

// Frames while a page of `characters` types at `ms` a character, 33 ms
// apart, sampled over the whole page. Drawn from the kept layout, as the game
// draws, or (afresh:1) laid out and rendered afresh from the whole revealed
// text in every frame; the afresh frames of long pages take seconds each, so
// they run for the shorter pages only.
void BM_TypingText(benchmark::State& state) {
    const auto characters = static_cast<std::size_t>(state.range(0));
    const std::int64_t ms = state.range(1);
    const bool afresh = state.range(2) == 1;
    Platform platform;
    ManualClock clock;
    TextManager text(clock, bench_font(), 24, 1160);
    SurfacePtr screen = make_surface(1280, 720);
    SDL_SetSurfaceBlendMode(screen.get(), SDL_BLENDMODE_NONE);
    const std::string page = bench::marked_up_page(characters);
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
    text.start(page, ms);
    bench::time_typing_frames(
        state, clock, stretches, frame, [&] { return text.typing(); },
        [&] {
            text.start(page, ms);
            frame();
            clock.advance_ms(bench::kFrameMs);
        });
}
BENCHMARK(BM_TypingText)
    ->ArgNames({"chars", "ms", "afresh"})
    ->ArgsProduct({{300, 1000, 5000, 20000}, {1, 40}, {0}})
    ->ArgsProduct({{300, 1000}, {1, 40}, {1}})
    ->Iterations(240)
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmarino

BENCHMARK_MAIN();
