/*
 * Shows a fixed-size canvas in a window of any size, centred with black bars, by one of two paths.
 * With a hardware renderer the whole canvas is uploaded to a texture each frame and SDL scales it.
 * Otherwise pixels are written to the window's own surface, and at equal size only the parts that
 * differ from the previous frame are sent. That path relies on the target surface still holding
 * the last frame, so window events, a new surface or a new canvas force a full redraw. The path is
 * fixed when the display is constructed.
 */
#include "platform/display.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace pelmarino {

namespace {

constexpr unsigned kGlRenderer = 0x1F01;  // GL_RENDERER
// Rows compared and sent to the window together on the unscaled path.
constexpr int kBandRows = 16;

std::string lowercase(std::string_view text) {
    std::string out(text);
    // Goes through unsigned char because std::tolower is undefined for negative values, which
    // plain char may hold.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

// The GL_RENDERER string of the current OpenGL context, empty without one.
std::string current_gl_renderer() {
    if (SDL_GL_GetCurrentContext() == nullptr) {
        return {};
    }
    using GetString = const unsigned char* (*)(unsigned);
    // Looked up at run time, so the program needs no link to an OpenGL library; the call is only
    // valid while a context is current, hence the check above.
    const auto get_string = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    const unsigned char* name = get_string != nullptr ? get_string(kGlRenderer) : nullptr;
    return name != nullptr ? reinterpret_cast<const char*>(name) : std::string();
}

// A renderer on a hidden window of its own, asked what it runs on. The game's
// window never gets a renderer on the window-surface path: SDL cannot give a
// window both.
PresentPath probe_present_path() {
    const WindowPtr window(SDL_CreateWindow("", 0, 0, 1, 1, SDL_WINDOW_HIDDEN));
    if (!window) {
        return PresentPath::window_surface;
    }
    // Creating an OpenGL renderer also makes its context current, which is what lets
    // current_gl_renderer read the name below. Declared after the window, it is destroyed before
    // it.
    const RendererPtr renderer(SDL_CreateRenderer(window.get(), -1, SDL_RENDERER_ACCELERATED));
    SDL_RendererInfo info{};
    if (!renderer || SDL_GetRendererInfo(renderer.get(), &info) != 0) {
        return PresentPath::window_surface;
    }
    // A renderer that is not built on OpenGL leaves the name empty, and then the accelerated flag
    // alone decides.
    return present_path_for((info.flags & SDL_RENDERER_ACCELERATED) != 0, current_gl_renderer());
}

// The pitch counts bytes and may exceed the width times 4, so the offset is added before the cast
// to 32-bit pixels.
Uint32* row(SDL_Surface& surface, int y) {
    return reinterpret_cast<Uint32*>(static_cast<Uint8*>(surface.pixels) + y * surface.pitch);
}

}  // namespace

// SDL can report a renderer as accelerated although OpenGL itself runs on the processor, so the
// name is searched as well. "LLVMpipe (128 bits)" is lowercased, contains "llvmpipe" and gives
// window_surface; an empty name matches nothing and gives renderer.
PresentPath present_path_for(bool accelerated, std::string_view gl_renderer) {
    if (!accelerated) {
        return PresentPath::window_surface;
    }
    const std::string name = lowercase(gl_renderer);
    constexpr std::array<std::string_view, 4> kSoftware{"llvmpipe", "softpipe", "swrast",
                                                        "software rasterizer"};
    for (std::string_view software : kSoftware) {
        if (name.find(software) != std::string::npos) {
            return PresentPath::window_surface;
        }
    }
    return PresentPath::renderer;
}

PresentPath preferred_present_path() {
    // Probed on the first call only, as it creates a window and a renderer; later calls return the
    // stored answer.
    static const PresentPath path = probe_present_path();
    return path;
}

// Finds the largest centred rectangle with the canvas's aspect. A 640x480 canvas in a 1920x1080
// window is scaled by 2.25 to 1440x1080 at x = 240; in a 600x800 window it is scaled by 0.9375 to
// 600x450 at y = 175. A size of zero or less gives an empty rectangle, which callers must check
// before dividing by it.
SDL_Rect letterbox(int canvas_width, int canvas_height, int window_width, int window_height) {
    if (canvas_width <= 0 || canvas_height <= 0 || window_width <= 0 || window_height <= 0) {
        return {0, 0, 0, 0};
    }
    const float want_aspect = static_cast<float>(canvas_width) / static_cast<float>(canvas_height);
    const float real_aspect = static_cast<float>(window_width) / static_cast<float>(window_height);
    // Nearly equal aspects fill the window, so that float rounding cannot leave a bar one pixel
    // wide.
    if (std::fabs(want_aspect - real_aspect) < 0.0001f) {
        return {0, 0, window_width, window_height};
    }
    if (want_aspect > real_aspect) {  // bars above and below
        const float scale = static_cast<float>(window_width) / static_cast<float>(canvas_width);
        const int height = static_cast<int>(std::floor(static_cast<float>(canvas_height) * scale));
        return {0, (window_height - height) / 2, window_width, height};
    }
    const float scale = static_cast<float>(window_height) / static_cast<float>(canvas_height);
    const int width = static_cast<int>(std::floor(static_cast<float>(canvas_width) * scale));
    return {(window_width - width) / 2, 0, width, window_height};
}

Display::Display(int width, int height, Mode mode, PresentPath path) : path_(path) {
    Uint32 flags = SDL_WINDOW_SHOWN;
    flags |= mode == Mode::fullscreen ? SDL_WINDOW_FULLSCREEN_DESKTOP : SDL_WINDOW_RESIZABLE;
    // A full-screen window is made at the screen's corner and size: where no
    // window manager enlarges it, it still covers the screen it reports.
    int position = SDL_WINDOWPOS_CENTERED;
    int window_width = width;
    int window_height = height;
    SDL_DisplayMode desktop{};
    if (mode == Mode::fullscreen && SDL_GetDesktopDisplayMode(0, &desktop) == 0 && desktop.w > 0 &&
        desktop.h > 0) {
        position = 0;
        window_width = desktop.w;
        window_height = desktop.h;
    }
    window_ = checked<WindowPtr>(
        SDL_CreateWindow("", position, position, window_width, window_height, flags),
        "SDL_CreateWindow");
    canvas_ = make_surface(width, height);
    SDL_SetSurfaceBlendMode(canvas_.get(), SDL_BLENDMODE_NONE);
    fill(*canvas_, {0, 0, 0, 255});
    if (path_ == PresentPath::window_surface) {
        // Otherwise SDL backs the window's pixels with an OpenGL texture where
        // it can, which is the software rasteriser this path avoids.
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        // SDL reads the hint when it first creates the window's surface, so the hint has to be set
        // before this call.
        if (SDL_GetWindowSurface(window_.get()) == nullptr) {
            throw_sdl_error("SDL_GetWindowSurface");
        }
        // Registered last, after everything here that can throw: a constructor that throws never
        // runs the destructor, and SDL would keep a pointer to a dead object.
        SDL_AddEventWatch(&Display::watch_window_events, this);
        return;
    }
    SDL_Renderer* renderer = SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) {
        renderer = SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE);
    }
    renderer_ = checked<RendererPtr>(renderer, "SDL_CreateRenderer");
    // SDL takes the scale quality when a texture is created, so this precedes make_texture.
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    make_texture();
}

Display::~Display() {
    if (path_ == PresentPath::window_surface) {
        // SDL finds the watch by function and pointer together, so both must match the
        // registration. The body runs before the members are destroyed, while the window the
        // callback uses still exists.
        SDL_DelEventWatch(&Display::watch_window_events, this);
    }
}

// SDL calls a watch as an event is queued, possibly on another thread, so it does no drawing and
// only raises the flag that the next present takes. SDL ignores a watch's return value.
int SDLCALL Display::watch_window_events(void* self, SDL_Event* event) {
    auto* display = static_cast<Display*>(self);
    if (event->type != SDL_WINDOWEVENT ||
        event->window.windowID != SDL_GetWindowID(display->window_.get())) {
        return 0;
    }
    switch (event->window.event) {
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_RESTORED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
            // The window's pixels on screen may no longer be what was sent.
            display->redraw_all_ = true;
            break;
        default:
            break;
    }
    return 0;
}

// Needs the renderer and the canvas to exist, and must run again whenever the canvas changes size,
// since both the texture and the logical size are taken from it.
void Display::make_texture() {
    texture_ =
        checked<TexturePtr>(SDL_CreateTexture(renderer_.get(), SDL_PIXELFORMAT_ARGB8888,
                                              SDL_TEXTUREACCESS_STREAMING, canvas_->w, canvas_->h),
                            "SDL_CreateTexture");
    // Letterboxing: the renderer keeps the canvas's aspect and centres it.
    SDL_RenderSetLogicalSize(renderer_.get(), canvas_->w, canvas_->h);
}

void Display::set_caption(const std::string& caption) {
    SDL_SetWindowTitle(window_.get(), caption.c_str());
}

void Display::set_icon(const SDL_Surface& icon) {
    SDL_SetWindowIcon(window_.get(), const_cast<SDL_Surface*>(&icon));
}

void Display::present() {
    if (path_ == PresentPath::renderer) {
        present_with_renderer();
    } else {
        present_to_window_surface();
    }
    // The observer gets the unscaled canvas on both paths, even for a frame where the window had
    // no surface to draw to.
    if (observer_) {
        observer_(*canvas_);
    }
}

void Display::present_with_renderer() {
    SDL_UpdateTexture(texture_.get(), nullptr, canvas_->pixels, canvas_->pitch);
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    // Cleared every frame because the back buffer's contents are undefined after a present, and
    // the copy does not cover the bars.
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer_.get());
}

void Display::present_to_window_surface() {
    // Asked for again every frame, since a resize makes SDL replace the surface and the old
    // pointer is then invalid.
    SDL_Surface* surface = SDL_GetWindowSurface(window_.get());
    if (surface == nullptr) {
        return;  // no pixels to show (SDL is replacing them); the next frame shows all
    }
    // Read and cleared in one step before drawing, so an event arriving during the draw marks the
    // next frame. The early return above leaves the flag set.
    bool all = redraw_all_.exchange(false);
    // The window's pixels are drawn into directly where they share the
    // canvas's layout, else through a copy in the canvas's format.
    if (surface != shown_surface_ || !target_ || target_->w != surface->w ||
        target_->h != surface->h ||
        (target_is_view_ &&
         (target_->pixels != surface->pixels || target_->pitch != surface->pitch))) {
        const SDL_PixelFormat& have = *surface->format;
        const SDL_PixelFormat& want = *canvas_->format;
        // Alpha is left out of the comparison because the window does not show it. A view borrows
        // the window's pixels and would dangle if they moved, which is why the condition above
        // also compares their address and pitch.
        target_is_view_ = have.BytesPerPixel == 4 && have.Rmask == want.Rmask &&
                          have.Gmask == want.Gmask && have.Bmask == want.Bmask;
        target_ = target_is_view_ ? checked<SurfacePtr>(SDL_CreateRGBSurfaceWithFormatFrom(
                                                            surface->pixels, surface->w, surface->h,
                                                            32, surface->pitch, want.format),
                                                        "SDL_CreateRGBSurfaceWithFormatFrom")
                                  : make_surface(surface->w, surface->h);
        SDL_SetSurfaceBlendMode(target_.get(), SDL_BLENDMODE_NONE);
        shown_surface_ = surface;
        // The new target does not hold the last frame, so there is nothing valid to compare with.
        all = true;
    }

    rects_.clear();
    const SDL_Rect view = letterbox(canvas_->w, canvas_->h, surface->w, surface->h);
    if (all) {
        // Blackens the bars too, which the copies below never touch.
        SDL_FillRect(target_.get(), nullptr, SDL_MapRGBA(target_->format, 0, 0, 0, 255));
    }
    if (view.w == canvas_->w && view.h == canvas_->h) {
        copy_changed(*canvas_, *target_, view, all);
    } else if (view.w > 0 && view.h > 0) {
        // Scaled with the renderer's linear filter, then shown whole.
        if (!scaled_ || scaled_->w != view.w || scaled_->h != view.h) {
            scaled_ = make_surface(view.w, view.h);
        }
        SDL_SoftStretchLinear(canvas_.get(), nullptr, scaled_.get(), nullptr);
        // Passing true skips the comparison and yields one rectangle covering the view. The bars
        // are sent only when everything is redrawn.
        copy_changed(*scaled_, *target_, view, true);
    }
    if (all) {
        // Replaces the rectangles found by the copy, which leave out the bars.
        rects_.assign(1, SDL_Rect{0, 0, surface->w, surface->h});
    }
    if (!target_is_view_) {
        for (SDL_Rect rect : rects_) {
            SDL_Rect to = rect;
            // This blit converts to the window's format but does no clipping of its own; the
            // rectangles come from a target of the same size as the surface.
            SDL_LowerBlit(target_.get(), &rect, surface, &to);
        }
    }
    SDL_UpdateWindowSurfaceRects(window_.get(), rects_.data(), static_cast<int>(rects_.size()));
}

// The target doubles as the record of what is on screen: it is compared with the source, then
// brought up to date. The source must have the view's size and the target's 32-bit layout. Changed
// areas are added to rects_, which the caller empties first. Forty rows are handled as bands of
// 16, 16 and 8.
void Display::copy_changed(SDL_Surface& source, SDL_Surface& target, const SDL_Rect& view,
                           bool all) {
    // The renderer shows the canvas's colours as they are, whatever its alpha
    // channel holds; so does a copy.
    const int width = source.w;
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    for (int top = 0; top < source.h; top += kBandRows) {
        const int bottom = std::min(top + kBandRows, source.h);
        // The columns [left, right] hold every difference in the band.
        int left = all ? 0 : width;
        // Without `all` the range starts empty, right being less than left, and grows with each
        // differing row.
        int right = all ? width - 1 : -1;
        for (int y = top; y < bottom && !all; ++y) {
            const Uint32* from = row(source, y);
            const Uint32* on_screen = row(target, view.y + y) + view.x;
            if (std::memcmp(from, on_screen, row_bytes) == 0) {
                continue;
            }
            int first = 0;
            // Stops at the known left edge, as a difference further in cannot widen the range. In
            // the first differing row that edge is the width, and the failed memcmp guarantees a
            // stop before it.
            while (first < left && from[first] == on_screen[first]) {
                ++first;
            }
            int last = width - 1;
            while (last > right && from[last] == on_screen[last]) {
                --last;
            }
            // If one row differs in columns 10 to 20 and another in 5 to 12, the band's range
            // becomes 5 to 20, that is 16 columns or 64 bytes a row.
            left = std::min(left, first);
            right = std::max(right, last);
        }
        if (right < left) {
            continue;
        }
        const std::size_t bytes = static_cast<std::size_t>(right - left + 1) * 4;
        // Rows that did not differ are copied too, which changes nothing in them and keeps the
        // band one rectangle.
        for (int y = top; y < bottom; ++y) {
            std::memcpy(row(target, view.y + y) + view.x + left, row(source, y) + left, bytes);
        }
        const SDL_Rect rect{view.x + left, view.y + top, right - left + 1, bottom - top};
        SDL_Rect* last = rects_.empty() ? nullptr : &rects_.back();
        if (last != nullptr && last->x == rect.x && last->w == rect.w &&
            last->y + last->h == rect.y) {
            last->h += rect.h;  // one rectangle for bands of the same columns
        } else {
            rects_.push_back(rect);
        }
    }
}

// With a renderer, SDL has already converted mouse events to the logical size. Otherwise the
// letterbox is undone: for a 640x480 canvas in a 1920x1080 window, (960, 540) becomes (720 * 640 /
// 1440, 540 * 480 / 1080) = (320, 240). Points on the bars land outside the canvas, x = 0 giving
// -106, so callers must expect that.
SDL_Point Display::canvas_point(int x, int y) {
    if (path_ == PresentPath::renderer) {
        return {x, y};
    }
    int width = 0;
    int height = 0;
    SDL_GetWindowSize(window_.get(), &width, &height);
    const SDL_Rect view = letterbox(canvas_->w, canvas_->h, width, height);
    if (view.w <= 0 || view.h <= 0) {
        return {x, y};
    }
    return {static_cast<int>(static_cast<std::int64_t>(x - view.x) * canvas_->w / view.w),
            static_cast<int>(static_cast<std::int64_t>(y - view.y) * canvas_->h / view.h)};
}

bool Display::is_fullscreen() const {
    // SDL_WINDOW_FULLSCREEN_DESKTOP contains this bit, so the test covers both kinds of full
    // screen.
    return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool Display::toggle_fullscreen() {
    const Uint32 target = is_fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (SDL_SetWindowFullscreen(window_.get(), target) != 0) {
        return false;
    }
    if (target == 0) {
        // A window created full screen has the desktop's size, so it is given the canvas's size on
        // leaving.
        SDL_SetWindowSize(window_.get(), canvas_->w, canvas_->h);
    }
    return true;
}

void Display::resize_canvas(int width, int height) {
    if (width <= 0 || height <= 0) {
        return;
    }
    canvas_ = make_surface(width, height);
    SDL_SetSurfaceBlendMode(canvas_.get(), SDL_BLENDMODE_NONE);
    fill(*canvas_, {0, 0, 0, 255});
    if (path_ == PresentPath::renderer) {
        // The upload reads as many rows and columns as the texture has, so a texture of the old
        // size could read past a smaller canvas.
        make_texture();
    } else {
        // The view may have moved or shrunk, and pixels of the old frame outside it would
        // otherwise stay on screen.
        redraw_all_ = true;
    }
}

}  // namespace pelmarino
