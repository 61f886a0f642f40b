/*
 * Checks how a drawn canvas reaches the window by reading the window's pixels back after present()
 * and comparing them. The tests draw into a Display's canvas, present it through the SDL renderer
 * or straight to the window surface, and hold the outcome against the canvas, the other path or
 * letterbox(). Tests that use SDL declare a Platform first, so it is destroyed after the windows,
 * fonts and audio that follow it. The remaining tests cover how a path is chosen, font sizes,
 * rendered text and missing files.
 */
#include "platform/display.hpp"

#include "core/error.hpp"
#include "platform/audio.hpp"
#include "platform/platform.hpp"
#include "platform/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <tuple>
#include <vector>

namespace pelmarino {
namespace {

// What the window shows, as ARGB8888 with the alpha byte cleared.
std::vector<Uint32> shown(SDL_Window& window) {
    // The surface belongs to the window, so it is not freed here. SDL's software renderer draws
    // into this same surface, which is why one helper can read back both present paths.
    SDL_Surface* surface = SDL_GetWindowSurface(&window);
    EXPECT_NE(surface, nullptr);
    const SurfacePtr copy(SDL_ConvertSurfaceFormat(surface, SDL_PIXELFORMAT_ARGB8888, 0));
    std::vector<Uint32> pixels;
    for (int y = 0; y < copy->h; ++y) {
        // The pitch counts bytes and may include padding, so the row is found through a byte
        // pointer before the cast to pixels.
        const auto* line = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(copy->pixels) +
                                                           y * copy->pitch);
        for (int x = 0; x < copy->w; ++x) {
            // Rows are appended without padding, so callers find a pixel at y * width + x.
            pixels.push_back(line[x] & 0xFFFFFF);
        }
    }
    return pixels;
}

// A picture with edges, gradients and colour in every channel.
void draw_pattern(SDL_Surface& canvas, int seed) {
    for (int y = 0; y < canvas.h; ++y) {
        auto* line =
            reinterpret_cast<Uint32*>(static_cast<Uint8*>(canvas.pixels) + y * canvas.pitch);
        for (int x = 0; x < canvas.w; ++x) {
            // The casts wrap at 256, which gives hard edges among the gradients: with seed 3, red
            // is 255 at x = 36 and 6 at x = 37. The seed shifts red and blue, so a new seed makes
            // a visibly different frame.
            line[x] =
                SDL_MapRGBA(canvas.format, static_cast<Uint8>(x * 7 + seed),
                            static_cast<Uint8>(y * 3), static_cast<Uint8>((x ^ y) + seed * 5), 255);
        }
    }
    fill_rect(canvas, {canvas.w / 4, canvas.h / 3, canvas.w / 5, canvas.h / 6},
              {250, 250, 20, 255});
}

// Expects the canvas unscaled with its top left corner at (left, top), wholly inside the window.
// Mismatches are counted so that a bad frame gives one failure, not one for each pixel.
void expect_canvas_at(SDL_Window& window, const SDL_Surface& canvas, int left, int top) {
    SDL_Surface* surface = SDL_GetWindowSurface(&window);
    const std::vector<Uint32> pixels = shown(window);
    int wrong = 0;
    for (int y = 0; y < canvas.h; ++y) {
        for (int x = 0; x < canvas.w; ++x) {
            // Colours as they are, as the renderer shows them, whatever the alpha.
            const Color c = read_pixel(canvas, x, y);
            const Uint32 want = (Uint32{c.r} << 16) | (Uint32{c.g} << 8) | c.b;
            // The row length is the window's, not the canvas's: with top 40 in a window 1280 wide,
            // the canvas starts at index 51200.
            wrong += pixels[static_cast<std::size_t>((top + y) * surface->w + left + x)] != want;
        }
    }
    EXPECT_EQ(wrong, 0);
}

// The flag outranks the name: the same Intel string gives the window surface when unaccelerated
// and the renderer when accelerated. Software rasterizers must be recognised by name even when
// they claim acceleration.
TEST(PresentPathTest, SoftwareRenderersAndUnacceleratedOnesUseTheWindowSurface) {
    const std::vector<std::tuple<bool, std::string, PresentPath>> cases{
        {false, "", PresentPath::window_surface},
        {false, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", PresentPath::window_surface},
        {true, "llvmpipe (LLVM 15.0.6, 256 bits)", PresentPath::window_surface},
        {true, "softpipe", PresentPath::window_surface},
        {true, "Mesa DRI SWRAST", PresentPath::window_surface},
        {true, "Software Rasterizer", PresentPath::window_surface},
        {true, "Mesa Intel(R) UHD Graphics 620 (KBL GT2)", PresentPath::renderer},
        {true, "NVIDIA GeForce GTX 1060 6GB/PCIe/SSE2", PresentPath::renderer},
        {true, "", PresentPath::renderer},  // accelerated without OpenGL
    };
    for (const auto& [accelerated, name, path] : cases) {
        EXPECT_EQ(present_path_for(accelerated, name), path) << accelerated << " " << name;
    }
}

TEST(PresentPathTest, AMachineWithoutAGpuGetsTheWindowSurface) {
    Platform platform;
    EXPECT_EQ(preferred_present_path(), PresentPath::window_surface);
    // No path is passed, so the Display has to choose one itself, and its choice must agree with
    // preferred_present_path().
    Display display(1280, 720, Display::Mode::resizable_window);
    EXPECT_EQ(display.present_path(), PresentPath::window_surface);
}

// The bars SDL's own renderer leaves around a 1280×720 logical size, against
// letterbox(), for windows wider, taller, smaller and of the same shape.
TEST(LetterboxTest, MatchesTheRenderersLogicalSize) {
    Platform platform;
    const std::vector<std::pair<int, int>> windows{{1280, 720}, {1024, 768}, {1920, 1080},
                                                   {800, 600},  {1366, 768}, {1000, 1000},
                                                   {3000, 720}, {640, 361},  {1281, 719}};
    for (const auto& [width, height] : windows) {
        const WindowPtr window(SDL_CreateWindow("", 0, 0, width, height, SDL_WINDOW_HIDDEN));
        ASSERT_TRUE(window);
        const RendererPtr renderer(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_SOFTWARE));
        ASSERT_TRUE(renderer);
        SDL_RenderSetLogicalSize(renderer.get(), 1280, 720);
        SDL_SetRenderDrawColor(renderer.get(), 0, 0, 0, 255);
        // Clearing ignores the viewport and blackens the whole window, while the fill below covers
        // only the logical area. White therefore marks exactly where the renderer would put the
        // picture.
        SDL_RenderClear(renderer.get());
        SDL_SetRenderDrawColor(renderer.get(), 255, 255, 255, 255);
        SDL_RenderFillRect(renderer.get(), nullptr);
        SDL_RenderPresent(renderer.get());
        const std::vector<Uint32> pixels = shown(*window);
        // The bounds start inside out, so the first lit pixel sets all four. If nothing is lit,
        // the width and height come out negative or zero and the comparison fails.
        SDL_Rect lit{width, height, 0, 0};
        int right = -1, bottom = -1;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                if (pixels[static_cast<std::size_t>(y * width + x)] != 0) {
                    lit.x = std::min(lit.x, x);
                    lit.y = std::min(lit.y, y);
                    right = std::max(right, x);
                    bottom = std::max(bottom, y);
                }
            }
        }
        // Both edges are inclusive, hence the 1. At 1024x768 the lit rows run from 96 to 671,
        // which makes a height of 576.
        lit.w = right - lit.x + 1;
        lit.h = bottom - lit.y + 1;
        const SDL_Rect view = letterbox(1280, 720, width, height);
        EXPECT_EQ(std::tie(view.x, view.y, view.w, view.h), std::tie(lit.x, lit.y, lit.w, lit.h))
            << width << "x" << height;
    }
    // A window without width must give an empty view. The product lets either side be the zero
    // one.
    const SDL_Rect none = letterbox(1280, 720, 0, 600);
    EXPECT_EQ(none.w * none.h, 0);
}

// The same canvas through both paths: the renderer (SDL's software one here,
// with the linear filter the game asks for) and the window's own pixels, at
// the size the canvas is made for and scaled into other windows.
TEST(WindowSurfaceTest, ShowsWhatTheRendererShows) {
    Platform platform;
    const std::vector<std::tuple<Display::Mode, int, int>> cases{
        {Display::Mode::resizable_window, 0, 0},  // 1:1
        {Display::Mode::fullscreen, 0, 0},        // the dummy desktop: 1024×768, bars
        {Display::Mode::resizable_window, 1000, 800},
        {Display::Mode::resizable_window, 1600, 700},
    };
    for (const auto& [mode, width, height] : cases) {
        Display by_renderer(640, 360, mode, PresentPath::renderer);
        Display by_surface(640, 360, mode, PresentPath::window_surface);
        for (Display* display : {&by_renderer, &by_surface}) {
            // A width of 0 keeps the size the Display chose for its mode.
            if (width > 0) {
                SDL_SetWindowSize(&display->window(), width, height);
                SDL_PumpEvents();
            }
            draw_pattern(display->canvas(), 3);
            display->present();
        }
        const std::vector<Uint32> picture = shown(by_surface.window());
        // Not two blank windows: the pattern's yellow block is on screen.
        EXPECT_NE(std::find(picture.begin(), picture.end(), 0xFAFA14u), picture.end());
        // The match is exact, with no tolerance, so scaling for the window surface must round as
        // the renderer's filter does.
        EXPECT_EQ(picture, shown(by_renderer.window()))
            << static_cast<int>(mode) << " " << width << "x" << height;
    }
}

// Frames after the first send only what changed; whatever the window may
// have lost (exposed, resized, a new canvas) is sent again whole.
TEST(WindowSurfaceTest, LaterFramesAndExposedWindowsShowTheCanvas) {
    Platform platform;
    Display display(1280, 720, Display::Mode::resizable_window, PresentPath::window_surface);
    SDL_Window& window = display.window();
    draw_pattern(display.canvas(), 1);
    display.present();
    expect_canvas_at(window, display.canvas(), 0, 0);

    // These changes probe the edges of what is sent: a strip three pixels wide, the very last
    // pixel of the canvas, and a fill with partial alpha.
    fill_rect(display.canvas(), {600, 5, 3, 700}, {1, 2, 3, 255});
    fill_rect(display.canvas(), {1279, 719, 1, 1}, {9, 9, 9, 255});
    fill_rect(display.canvas(), {20, 30, 40, 2}, {200, 100, 50, 128});
    display.present();
    expect_canvas_at(window, display.canvas(), 0, 0);
    display.present();  // nothing changed
    expect_canvas_at(window, display.canvas(), 0, 0);

    // What the window showed is lost: an expose event asks for all of it.
    SDL_Surface* surface = SDL_GetWindowSurface(&window);
    // The window is overwritten while the canvas stays the same, so sending only canvas changes
    // would leave it green.
    SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 255, 0));
    SDL_Event exposed{};
    exposed.type = SDL_WINDOWEVENT;
    exposed.window.event = SDL_WINDOWEVENT_EXPOSED;
    exposed.window.windowID = SDL_GetWindowID(&window);
    SDL_PushEvent(&exposed);
    display.present();
    expect_canvas_at(window, display.canvas(), 0, 0);

    // A larger window: the canvas unscaled in the middle, black bars above and below.
    SDL_SetWindowSize(&window, 1280, 800);
    SDL_PumpEvents();
    draw_pattern(display.canvas(), 2);
    display.present();
    // The spare height is 800 - 720 = 80, so 40 rows lie above the canvas.
    expect_canvas_at(window, display.canvas(), 0, 40);
    const std::vector<Uint32> pixels = shown(window);
    EXPECT_EQ(pixels[5 * 1280 + 640], 0u);
    EXPECT_EQ(pixels[795 * 1280 + 3], 0u);

    // A square canvas in the same window: scaled to fit, bars at the sides.
    display.resize_canvas(400, 400);
    // One flat colour stays the same under filtering, so the scaled pixel can be compared exactly.
    fill(display.canvas(), {200, 10, 10, 255});
    display.present();
    const std::vector<Uint32> scaled = shown(window);
    EXPECT_EQ(scaled[400 * 1280 + 10], 0u);
    EXPECT_EQ(scaled[400 * 1280 + 640], 0xC80A0Au);
    EXPECT_EQ(scaled[400 * 1280 + 1270], 0u);
}

TEST(DisplayTest, CanvasIsTheGameSizeAndSurvivesPresentAndToggle) {
    Platform platform;
    Display display(1280, 720, Display::Mode::fullscreen);
    EXPECT_EQ(display.canvas().w, 1280);
    EXPECT_EQ(display.canvas().h, 720);
    fill(display.canvas(), {255, 255, 255, 255});
    display.present();
    display.toggle_fullscreen();
    display.present();
    // Nothing is redrawn after the toggle, so the canvas must keep its pixels when the window
    // changes mode.
    EXPECT_EQ(read_pixel(display.canvas(), 640, 360), (Color{255, 255, 255, 255}));

    display.resize_canvas(800, 600);
    EXPECT_EQ(display.canvas().w, 800);
    display.present();
}

// The values fit a factor of 0.6875 with the fraction dropped: 24 gives 16.5, so 16, and 25 gives
// 17.19, so 17.
TEST(TextTest, DefaultFontSizesAreScaledAndTruncated) {
    EXPECT_EQ(default_font_points(32), 22);
    EXPECT_EQ(default_font_points(96), 66);
    EXPECT_EQ(default_font_points(24), 16);
    EXPECT_EQ(default_font_points(25), 17);
}

TEST(TextTest, RenderedTextHasInkAndEmptyTextHasNoWidth) {
    Platform platform;
    auto font = open_default_font(32);
    auto line = render_text({*font, 22}, "Hello", {0, 0, 0, 255});
    EXPECT_GT(line->w, 20);
    // Measuring and rendering must agree, or text placed by its measured width would sit off.
    EXPECT_EQ(measure_text({*font, 22}, "Hello").w, line->w);
    int inked = 0;
    for (int y = 0; y < line->h; ++y) {
        for (int x = 0; x < line->w; ++x) {
            // Only pixels more than half opaque count, which leaves out the background and faint
            // glyph edges.
            inked += read_pixel(*line, x, y).a > 128 ? 1 : 0;
        }
    }
    EXPECT_GT(inked, 30);
    // Empty text still yields a surface that can be dereferenced, not a null pointer.
    EXPECT_EQ(render_text({*font, 22}, "", {0, 0, 0, 255})->w, 0);
    EXPECT_THROW(open_font("no/such/font.ttf", 20), Error);
}

TEST(AudioTest, AMissingTrackIsAnErrorEvenWhenSilent) {
    Platform platform;
    Audio audio;
    // Only this call may throw: constructing Audio has to succeed first, outside the expectation.
    EXPECT_THROW(audio.play_music("no/such/track.wav", 0), Error);
}

}  // namespace
}  // namespace pelmarino
