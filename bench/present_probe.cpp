// present_probe: an LD_PRELOAD library that notes every frame a program shows.
// Wraps SDL_RenderPresent, SDL_UpdateWindowSurface and
// SDL_UpdateWindowSurfaceRects (whichever path the program presents by). For
// each frame it appends one line to the file named by PRESENT_PROBE_LOG:
//   MONOTONIC_NS R G B
// the time the present returned (CLOCK_MONOTONIC) and the colour of the pixel
// at PRESENT_PROBE_PIXEL ("x,y", in the frame's own coordinates; 0,0 when
// unset), read from the frame just before it was shown.
#include <SDL.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

FILE* probe_log(void) {
    static FILE* out;
    static int tried;
    if (!tried) {
        tried = 1;
        const char* path = getenv("PRESENT_PROBE_LOG");
        out = path ? std::fopen(path, "a") : nullptr;
    }
    return out;
}

SDL_Point probe_point(void) {
    SDL_Point point = {0, 0};
    const char* text = getenv("PRESENT_PROBE_PIXEL");
    if (text) {
        sscanf(text, "%d,%d", &point.x, &point.y);
    }
    return point;
}

void note(Uint32 argb) {
    FILE* out = probe_log();
    if (!out) {
        return;
    }
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    fprintf(out, "%lld %u %u %u\n", static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
            (argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu, argb & 0xFFu);
    fflush(out);
}

Uint32 surface_pixel(SDL_Window* window) {
    SDL_Surface* surface = SDL_GetWindowSurface(window);
    const SDL_Point p = probe_point();
    Uint32 argb = 0;
    if (surface && p.x >= 0 && p.y >= 0 && p.x < surface->w && p.y < surface->h &&
        surface->format->BytesPerPixel == 4) {
        Uint8 r, g, b;
        Uint32 raw = 0;
        SDL_memcpy(&raw,
                   static_cast<const Uint8*>(surface->pixels) + p.y * surface->pitch + p.x * 4, 4);
        SDL_GetRGB(raw, surface->format, &r, &g, &b);
        argb = (Uint32{r} << 16) | (Uint32{g} << 8) | b;
    }
    return argb;
}

}  // namespace

extern "C" void SDL_RenderPresent(SDL_Renderer* renderer) {
    static void (*real)(SDL_Renderer*);
    if (!real) {
        real = reinterpret_cast<void (*)(SDL_Renderer*)>(dlsym(RTLD_NEXT, "SDL_RenderPresent"));
    }
    const SDL_Point p = probe_point();
    const SDL_Rect rect = {p.x, p.y, 1, 1};
    Uint32 argb = 0;
    SDL_RenderReadPixels(renderer, &rect, SDL_PIXELFORMAT_ARGB8888, &argb, 4);
    real(renderer);
    note(argb);
}

extern "C" int SDL_UpdateWindowSurface(SDL_Window* window) {
    static int (*real)(SDL_Window*);
    if (!real) {
        real = reinterpret_cast<int (*)(SDL_Window*)>(dlsym(RTLD_NEXT, "SDL_UpdateWindowSurface"));
    }
    const Uint32 argb = surface_pixel(window);
    const int result = real(window);
    note(argb);
    return result;
}

extern "C" int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static int (*real)(SDL_Window*, const SDL_Rect*, int);
    if (!real) {
        real = reinterpret_cast<int (*)(SDL_Window*, const SDL_Rect*, int)>(
            dlsym(RTLD_NEXT, "SDL_UpdateWindowSurfaceRects"));
    }
    const Uint32 argb = surface_pixel(window);
    const int result = real(window, rects, count);
    note(argb);
    return result;
}
