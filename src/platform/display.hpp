// The window and the canvas every frame is drawn into. The game draws a fixed
// 1280×720 canvas that the window shows scaled to fit, letterboxed; the
// stage test entry's resizable window has a canvas that follows its size.
#pragma once

#include "platform/image.hpp"
#include "platform/sdl_ptrs.hpp"

#include <filesystem>
#include <functional>
#include <string>

namespace pelmarino {

class Display {
  public:
    enum class Mode { fullscreen, resizable_window };

    Display(int width, int height, Mode mode);

    SDL_Surface& canvas() { return *canvas_; }
    const SDL_Surface& canvas() const { return *canvas_; }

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
    // A new canvas of the given size (contents cleared); the window keeps its size.
    void resize_canvas(int width, int height);

  private:
    void make_texture();

    WindowPtr window_;
    RendererPtr renderer_;
    TexturePtr texture_;
    SurfacePtr canvas_;
    std::function<void(const SDL_Surface&)> observer_;
};

}  // namespace pelmarino
