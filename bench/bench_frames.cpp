// Whole frames of the shell and of story mode on the demo content, drawn as
// the main loop draws them (white fill, then the screen), without presenting:
// - the start screen, with its backdrop cached as the game does and, to show
//   what the cache saves, read from disk on every frame;
// - a story frame: a long marked-up page over a running background crossfade
//   with a character composed from pose and face parts, fully shown or typing
//   about 30 characters a frame;
// - story frames while pages of 300 to 20,000 characters type at 1 and 40 ms
//   a character;
// - showing one frame (presenting the canvas) with the dummy video driver.
#include "bench_content.hpp"
#include "discord/ipc_presence.hpp"
#include "frame_samples.hpp"
#include "gui/shell.hpp"
#include "gui/story_flow.hpp"
#include "gui/widgets.hpp"
#include "platform/display.hpp"
#include "platform/platform.hpp"
#include "story_pages.hpp"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <memory>
#include <string>

namespace pelmarino {
namespace {

using Json = nlohmann::ordered_json;

using bench::kFrameMs;
constexpr int kFramesPerPage = 25;  // within the 26 draws of a crossfade
constexpr int kPages = 200;

// About 1,000 characters: 40 spans of the five markup forms between plain
// words, with a player variable substituted in.
std::string long_page() {
    static const char* const kSpans[] = {"**bold move**", "*quietly*", "***at once***",
                                         "__underlined__", "[color=crimson]red light[/color]"};
    std::string text = "[Your name], ";
    for (int i = 0; i < 40; ++i) {
        text += "and then we walked ";
        text += kSpans[i % 5];
        text += " ";
    }
    return text.substr(0, 1000);
}

// Pages that alternate between two backgrounds, so that every page fades in
// over the one before, each with the same long text and the composed
// character with another mouth, as consecutive pages of one speaker have.
Json crossfade_story(bool typing) {
    Json pages = Json::array();
    for (int i = 0; i < kPages; ++i) {
        Json page = {{"speaker", "Mirelle"},
                     {"text", long_page()},
                     {"background", i % 2 == 0 ? "harbour_morning.png" : "festival_night.png"},
                     {"character", "mirelle"},
                     {"pose", "wave"},
                     {"face_parts", {"open", "raised", i % 2 == 0 ? "grin" : "o", "button"}},
                     {"position", {415, 20}},
                     {"scale", 0.75}};
        if (typing) {
            page["text_speed"] = 1;
        }
        pages.push_back(page);
    }
    return pages;
}

void BM_StartScreenFrame(benchmark::State& state) {
    const bool cached = state.range(0) == 1;
    bench::DemoContent content(Json::array());
    Platform platform;
    FontChain fonts(kGameFontPath, kContentFontsDir);
    SurfacePtr screen = make_surface(gui::SCREEN_WIDTH, gui::SCREEN_HEIGHT);
    auto cache = std::make_unique<gui::DrawCache>(fonts);
    bench::FrameSamples samples;
    int frame = 0;
    for (auto _ : state) {
        if (!cached) {
            cache = std::make_unique<gui::DrawCache>(fonts);
        }
        samples.start();
        fill(*screen, {255, 255, 255, 255});
        gui::draw_start_screen(*screen, frame++ % 3, gui::start_options, *cache);
        samples.stop();
        benchmark::DoNotOptimize(screen->pixels);
    }
    samples.report(state);
    state.SetLabel(cached ? "budget:story" : "budget:story uncached");
}
BENCHMARK(BM_StartScreenFrame)->ArgName("cached")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

// Presses Return until the page changes: the first skips a page still typing.
void turn_page(gui::StoryFlow& story, SDL_Surface& screen) {
    const std::size_t page = story.current_page();
    for (int i = 0; i < 2 && story.current_page() == page; ++i) {
        story.handle_key(Event::key_down(SDLK_RETURN, "\r"), screen);
    }
}

void BM_StoryFrame(benchmark::State& state) {
    const bool typing = state.range(0) == 1;
    bench::DemoContent content(crossfade_story(typing));
    Platform platform;
    FontChain fonts(kGameFontPath, kContentFontsDir);
    Display display(gui::SCREEN_WIDTH, gui::SCREEN_HEIGHT, Display::Mode::fullscreen);
    ManualClock clock;
    discord::NullPresence presence;
    SDL_Surface& screen = display.canvas();
    auto make_story = [&] {
        auto story = std::make_unique<gui::StoryFlow>(display, clock, presence, fonts,
                                                      [](SDL_Surface&, const std::string&) {});
        story->prepare();
        return story;
    };
    auto story = make_story();
    // The frames that follow a key are counted apart from the steady ones: a
    // page's first frame composes its character and starts its text, and the
    // frame after a skip renders the whole text at once. The very first frame,
    // which reads every image, counts in neither.
    bench::FrameSamples samples;
    bench::FrameSamples after_key;
    bench::FrameSamples first_frame;
    bool first = true;
    int frame_of_page = 0;
    for (auto _ : state) {
        const bool keyed = frame_of_page == 0 || (!typing && frame_of_page == 1);
        bench::FrameSamples& kind = first ? first_frame : (keyed ? after_key : samples);
        first = false;
        kind.start();
        fill(screen, {255, 255, 255, 255});
        story->draw(screen);
        kind.stop();
        benchmark::DoNotOptimize(screen.pixels);

        state.PauseTiming();
        clock.advance_ms(kFrameMs);
        if (frame_of_page == 0 && !typing) {
            // One Return on a page still typing: the whole page shows from here.
            story->handle_key(Event::key_down(SDLK_RETURN, "\r"), screen);
        }
        if (++frame_of_page == kFramesPerPage) {
            frame_of_page = 0;
            turn_page(*story, screen);
            if (story->current_page() >= static_cast<std::size_t>(kPages)) {
                story = make_story();
            }
        }
        state.ResumeTiming();
    }
    samples.report(state);
    after_key.report(state, "turn_");
    state.SetLabel("budget:story");
}
// 300 frames: twelve pages.
BENCHMARK(BM_StoryFrame)
    ->ArgName("typing")
    ->Arg(0)
    ->Arg(1)
    ->Iterations(300)
    ->Unit(benchmark::kMillisecond);

// Story frames while a page of `characters` types at `ms` a character, as
// the game draws them (background, composed character, text box, speaker and
// text, with every cache of the story), 33 ms apart and sampled over the whole
// page (see TypingStretches). A page's first frame and the frame after a jump
// are not timed.
void BM_StoryTyping(benchmark::State& state) {
    const auto characters = static_cast<std::size_t>(state.range(0));
    const std::int64_t ms = state.range(1);
    Json pages = Json::array();
    for (int i = 0; i < 3; ++i) {
        pages.push_back({{"speaker", "Mirelle"},
                         {"text", bench::marked_up_page(characters)},
                         {"text_speed", ms},
                         {"background", "harbour_morning.png"},
                         {"character", "mirelle"},
                         {"pose", "wave"},
                         {"face_parts", {"open", "raised", "grin", "button"}},
                         {"position", {415, 20}},
                         {"scale", 0.75}});
    }
    bench::DemoContent content(pages);
    Platform platform;
    FontChain fonts(kGameFontPath, kContentFontsDir);
    Display display(gui::SCREEN_WIDTH, gui::SCREEN_HEIGHT, Display::Mode::fullscreen);
    ManualClock clock;
    discord::NullPresence presence;
    SDL_Surface& screen = display.canvas();
    std::unique_ptr<gui::StoryFlow> story;
    auto frame = [&] {
        fill(screen, {255, 255, 255, 255});
        story->draw(screen);
        benchmark::DoNotOptimize(screen.pixels);
    };
    // The next page, or the first one of a new story past the last; its first
    // frame starts its text.
    auto next_page = [&] {
        if (story && story->current_page() + 1 < pages.size()) {
            turn_page(*story, screen);
        } else {
            story = std::make_unique<gui::StoryFlow>(display, clock, presence, fonts,
                                                     [](SDL_Surface&, const std::string&) {});
            story->prepare();
        }
        frame();
        clock.advance_ms(bench::kFrameMs);
    };
    bench::TypingStretches stretches(static_cast<std::int64_t>(characters) * ms);
    next_page();
    bench::time_typing_frames(
        state, clock, stretches, frame, [&] { return story->typewriter().typing(); }, next_page);
}
BENCHMARK(BM_StoryTyping)
    ->ArgNames({"chars", "ms"})
    ->ArgsProduct({{300, 1000, 5000, 20000}, {1, 40}})
    ->Iterations(240)
    ->Unit(benchmark::kMillisecond);

void BM_PresentFrame(benchmark::State& state) {
    Platform platform;
    Display display(gui::SCREEN_WIDTH, gui::SCREEN_HEIGHT, Display::Mode::fullscreen);
    fill(display.canvas(), {200, 100, 50, 255});
    bench::FrameSamples samples;
    for (auto _ : state) {
        samples.start();
        display.present();
        samples.stop();
    }
    samples.report(state);
    state.SetLabel("budget:story");
}
BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMillisecond);

// The canvas shown unscaled in a 1280×720 window by each path (the renderer is
// SDL's software one here): after a frame that changed everywhere, and after
// one that changed only where a line of text is typing.
void BM_PresentWindowFrame(benchmark::State& state) {
    Platform platform;
    const PresentPath path =
        state.range(0) != 0 ? PresentPath::window_surface : PresentPath::renderer;
    const bool everywhere = state.range(1) != 0;
    Display display(gui::SCREEN_WIDTH, gui::SCREEN_HEIGHT, Display::Mode::resizable_window, path);
    fill(display.canvas(), {200, 100, 50, 255});
    display.present();
    bench::FrameSamples samples;
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        const auto shade = static_cast<std::uint8_t>(frame % 200);
        if (everywhere) {
            fill(display.canvas(), {shade, 100, 50, 255});
        } else {
            fill_rect(display.canvas(), {100 + (frame % 100) * 10, 600, 10, 24},
                      {shade, 0, 0, 255});
        }
        samples.start();
        display.present();
        samples.stop();
    }
    samples.report(state);
    state.SetLabel("budget:story");
}
BENCHMARK(BM_PresentWindowFrame)
    ->ArgNames({"surface", "everywhere"})
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmarino

int main(int argc, char** argv) {
    // Headless, like every test and scripted run.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
