// Drawing a fully revealed story page of 1,000 characters with 40 marked spans
// at the game's font size and line width, as story mode does in every frame.
// Also a frame while such a page types, one character more each time.
#include "platform/platform.hpp"
#include "platform/text.hpp"
#include "rendering/text.hpp"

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

// About 1,000 characters: 40 spans of the five forms between plain words.
std::string long_page() {
    static const char* const kSpans[] = {"**bold move**", "*quietly*", "***at once***",
                                         "__underlined__", "[color=crimson]red light[/color]"};
    std::string text;
    for (int i = 0; i < 40; ++i) {
        text += "and then we walked ";
        text += kSpans[i % 5];
        text += " ";
    }
    return text.substr(0, 1000);
}

void BM_DrawRevealedPage(benchmark::State& state) {
    Platform platform;
    ManualClock clock;
    TextManager text(clock, bench_font(), 24, 1160);
    SurfacePtr screen = make_surface(1280, 720);
    SDL_SetSurfaceBlendMode(screen.get(), SDL_BLENDMODE_NONE);
    text.start(long_page());
    text.skip();
    for (auto _ : state) {
        text.draw(*screen, 50, 450);
        benchmark::DoNotOptimize(screen->pixels);
    }
}
BENCHMARK(BM_DrawRevealedPage)->Unit(benchmark::kMicrosecond);

// A frame while the page types: one more character than the frame before.
void BM_DrawWhileTyping(benchmark::State& state) {
    Platform platform;
    ManualClock clock;
    TextManager text(clock, bench_font(), 24, 1160);
    SurfacePtr screen = make_surface(1280, 720);
    SDL_SetSurfaceBlendMode(screen.get(), SDL_BLENDMODE_NONE);
    const std::string page = long_page();
    text.start(page, 1);
    for (auto _ : state) {
        clock.advance_ms(1);
        text.update();
        if (!text.typing()) {
            text.start(page, 1);
        }
        text.draw(*screen, 50, 450);
        benchmark::DoNotOptimize(screen->pixels);
    }
}
BENCHMARK(BM_DrawWhileTyping)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmarino

BENCHMARK_MAIN();
