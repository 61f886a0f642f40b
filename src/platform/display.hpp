// The window and the canvas every frame is drawn into. The game draws a fixed
// 1280×720 canvas that the window shows scaled to fit, letterboxed; the
// stage test entry's resizable window has a canvas that follows its size.
//
// A frame reaches the window one of two ways. With a GPU, the canvas is
// uploaded to a texture and drawn by SDL's renderer. Without one (a virtual
// machine, software OpenGL), the renderer would rasterise that texture on the
// CPU; the canvas is then copied into the window's own pixels instead, only
// the rows that changed when it is shown unscaled.
#pragma once

#include "platform/image.hpp"
#include "platform/sdl_ptrs.hpp"

#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmarino {

enum class PresentPath {
    renderer,        // a texture drawn by SDL's renderer (GPU)
    window_surface,  // the window's own pixels, written on the CPU
};

// The path for a renderer SDL reports: a renderer that is not accelerated, or
// an OpenGL one whose GL_RENDERER names a software rasteriser, is the CPU.
PresentPath present_path_for(bool accelerated, std::string_view gl_renderer);

// The path for this machine, asked once per process of a hidden window's
// renderer (the video subsystem must be up).
PresentPath preferred_present_path();

// Where a canvas shows in a window: scaled to fit with its aspect kept and
// centred, black bars around (the arithmetic of SDL's logical size).
SDL_Rect letterbox(int canvas_width, int canvas_height, int window_width, int window_height);

class Display {
  public:
    enum class Mode { fullscreen, resizable_window };

    Display(int width, int height, Mode mode, PresentPath path = preferred_present_path());
    ~Display();
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    SDL_Surface& canvas() { return *canvas_; }
    const SDL_Surface& canvas() const { return *canvas_; }
    PresentPath present_path() const { return path_; }
    SDL_Window& window() { return *window_; }

    void set_caption(const std::string& caption);
    void set_icon(const SDL_Surface& icon);
    // Shows the canvas in the window.
    void present();
    // Between full screen and a window of the canvas size; false if refused.
    bool toggle_fullscreen();
    bool is_fullscreen() const;
    // Called with the canvas every time a frame is shown (recording, previews).
    void set_present_observer(std::function<void(const SDL_Surface&)> observer) {
        observer_ = std::move(observer);
    }
    // The canvas pixel under a mouse event's position. SDL's renderer already
    // reports positions on the canvas; the window's own pixels show it
    // letterboxed.
    SDL_Point canvas_point(int x, int y);
    // A new canvas of the given size (contents cleared); the window keeps its size.
    void resize_canvas(int width, int height);

  private:
    void make_texture();
    void present_with_renderer();
    void present_to_window_surface();
    // Copies the rows of `source` (the canvas, or it scaled) that differ from
    // what `target` holds at `view`, every row when `all`, and adds the
    // rectangles written to rects_.
    void copy_changed(SDL_Surface& source, SDL_Surface& target, const SDL_Rect& view, bool all);
    static int SDLCALL watch_window_events(void* self, SDL_Event* event);

    PresentPath path_;
    WindowPtr window_;
    RendererPtr renderer_;
    TexturePtr texture_;
    SurfacePtr canvas_;
    std::function<void(const SDL_Surface&)> observer_;

    // Window-surface path: what the window shows, and whether it can be trusted.
    SDL_Surface* shown_surface_ = nullptr;  // owned by SDL; replaced on a resize
    SurfacePtr target_;                     // the window's pixels in the canvas's format
    bool target_is_view_ = false;           // target_ is the window's memory itself
    std::atomic<bool> redraw_all_{true};    // a resize, an expose or a new canvas
    SurfacePtr scaled_;                     // the canvas at the window's scale
    std::vector<SDL_Rect> rects_;
};

}  // namespace pelmarino
