// The reader's views over a long story, on the demo content:
// - opening the history of 250 long pages (about 600 characters of marked-up
//   text each, several lines on screen): the view and its first frame;
// - scrolling it: frames while the view moves a line a frame from the newest
//   page to the oldest and back, each frame drawn whole;
// - skipping 100 pages read before: from Tab to the first page not read, as
//   story mode draws the frames, each page's background and text included.
#include "bench_content.hpp"
#include "discord/ipc_presence.hpp"
#include "frame_samples.hpp"
#include "gui/history_view.hpp"
#include "gui/story_flow.hpp"
#include "gui/widgets.hpp"
#include "platform/display.hpp"
#include "platform/platform.hpp"
#include "reading/history.hpp"
#include "reading/read_pages.hpp"
#include "story_pages.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

namespace pelmarino {
namespace {

using Json = nlohmann::ordered_json;

constexpr int kHistoryPages = 250;
constexpr int kSkippedPages = 100;

reading::History long_history() {
    reading::History history;
    for (int i = 0; i < kHistoryPages; ++i) {
        history.add({"Mirelle", std::to_string(i) + " " + bench::marked_up_page(600), {}});
    }
    return history;
}

TextManager history_text(Clock& clock, FontChain& fonts) {
    return TextManager(clock, fonts, kGameFontPath, 24, gui::TEXTBOX_WIDTH - 2 * gui::TEXT_MARGIN);
}

void BM_HistoryOpen(benchmark::State& state) {
    bench::DemoContent content(Json::array());
    Platform platform;
    ManualClock clock;
    const reading::History history = long_history();
    FontChain fonts(kGameFontPath, kContentFontsDir);
    TextManager text = history_text(clock, fonts);
    gui::DrawCache cache(fonts);
    SurfacePtr screen = make_surface(gui::SCREEN_WIDTH, gui::SCREEN_HEIGHT);
    for (auto _ : state) {
        gui::HistoryView view(history, text, cache.fonts);
        view.draw(*screen);
        benchmark::DoNotOptimize(screen->pixels);
    }
    state.SetLabel("budget:history");
}
BENCHMARK(BM_HistoryOpen)->Unit(benchmark::kMillisecond);

void BM_HistoryScroll(benchmark::State& state) {
    bench::DemoContent content(Json::array());
    Platform platform;
    ManualClock clock;
    const reading::History history = long_history();
    FontChain fonts(kGameFontPath, kContentFontsDir);
    TextManager text = history_text(clock, fonts);
    gui::DrawCache cache(fonts);
    SurfacePtr screen = make_surface(gui::SCREEN_WIDTH, gui::SCREEN_HEIGHT);
    auto view = std::make_unique<gui::HistoryView>(history, text, cache.fonts);
    view->draw(*screen);
    bench::FrameSamples samples;
    SDL_Keycode key = SDLK_UP;
    for (auto _ : state) {
        const int was = view->from_end();
        samples.start();
        view->handle(Event::key_down(key));
        view->draw(*screen);
        samples.stop();
        benchmark::DoNotOptimize(screen->pixels);
        if (view->from_end() == was) {
            key = key == SDLK_UP ? SDLK_DOWN : SDLK_UP;  // at an end: back the other way
        }
    }
    samples.report(state);
    state.counters["renders"] = static_cast<double>(view->renders());
    state.SetLabel("budget:story");
}
// Up from the newest to the oldest of 250 pages is a few thousand frames.
BENCHMARK(BM_HistoryScroll)->Unit(benchmark::kMillisecond)->Iterations(8000);

// 100 pages read before and a new one after; each page a line of text over
// one of two backgrounds, which would otherwise crossfade.
Json skip_story() {
    Json pages = Json::array();
    for (int i = 0; i <= kSkippedPages; ++i) {
        pages.push_back(
            {{"speaker", "Mirelle"},
             {"text", std::to_string(i) + " " + bench::marked_up_page(200)},
             {"background", i % 2 == 0 ? "harbour_morning.png" : "festival_night.png"}});
    }
    return pages;
}

void BM_SkipReadPages(benchmark::State& state) {
    bench::DemoContent content(skip_story());
    Platform platform;
    Display display(gui::SCREEN_WIDTH, gui::SCREEN_HEIGHT, Display::Mode::fullscreen);
    ManualClock clock;
    discord::NullPresence presence;
    FontChain fonts(kGameFontPath, kContentFontsDir);
    SDL_Surface& screen = display.canvas();
    reading::ReadPagesFile read(
        content.path() / "read.json", "bench", [](const auto&, const auto&) {},
        [](const std::string&) {});
    for (int i = 0; i < kSkippedPages; ++i) {
        read.pages().mark(reading::page_key("dialogue", "Mirelle",
                                            std::to_string(i) + " " + bench::marked_up_page(200)));
    }
    std::int64_t frames = 0;
    for (auto _ : state) {
        state.PauseTiming();
        gui::StoryFlow story(display, clock, presence, fonts,
                             [](SDL_Surface&, const std::string&) {}, {}, {.read_pages = &read});
        story.prepare();
        fill(screen, {255, 255, 255, 255});
        story.draw(screen);
        state.ResumeTiming();
        story.handle_key(Event::key_down(gui::kSkipKey, "\t"), screen);
        frames = 0;
        while (story.skipping()) {
            fill(screen, {255, 255, 255, 255});
            story.draw(screen);
            clock.advance_ms(bench::kFrameMs);
            ++frames;
        }
        if (story.current_page() != kSkippedPages) {
            state.SkipWithError("the skip did not stop at the first page not read");
        }
    }
    // At 30 frames a second the skip takes these frames, unless drawing them
    // took longer.
    state.counters["frames"] = static_cast<double>(frames);
    state.counters["seconds_at_30fps"] = static_cast<double>(frames) / 30.0;
    state.SetLabel("budget:skip");
}
BENCHMARK(BM_SkipReadPages)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmarino

BENCHMARK_MAIN();
