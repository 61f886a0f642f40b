#include "platform/display.hpp"

namespace pelmarino {

Display::Display(int width, int height, Mode mode) {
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
    SDL_Renderer* renderer = SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_ACCELERATED);
    if (renderer == nullptr) {
        renderer = SDL_CreateRenderer(window_.get(), -1, SDL_RENDERER_SOFTWARE);
    }
    renderer_ = checked<RendererPtr>(renderer, "SDL_CreateRenderer");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
    canvas_ = make_surface(width, height);
    SDL_SetSurfaceBlendMode(canvas_.get(), SDL_BLENDMODE_NONE);
    fill(*canvas_, {0, 0, 0, 255});
    make_texture();
}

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
    SDL_UpdateTexture(texture_.get(), nullptr, canvas_->pixels, canvas_->pitch);
    SDL_SetRenderDrawColor(renderer_.get(), 0, 0, 0, 255);
    SDL_RenderClear(renderer_.get());
    SDL_RenderCopy(renderer_.get(), texture_.get(), nullptr, nullptr);
    SDL_RenderPresent(renderer_.get());
    if (observer_) {
        observer_(*canvas_);
    }
}

bool Display::is_fullscreen() const {
    return (SDL_GetWindowFlags(window_.get()) & SDL_WINDOW_FULLSCREEN) != 0;
}

bool Display::toggle_fullscreen() {
    const Uint32 target = is_fullscreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP;
    if (SDL_SetWindowFullscreen(window_.get(), target) != 0) {
        return false;
    }
    if (target == 0) {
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
    make_texture();
}

}  // namespace pelmarino
