// present_probe: an LD_PRELOAD library that notes every frame a program shows,
// seen from outside it. It stands in for SDL's present calls of both paths
// (SDL_RenderPresent, SDL_UpdateWindowSurface, SDL_UpdateWindowSurfaceRects)
// and forwards each to SDL. Two records, each asked for by its variable:
//   PRESENT_COUNT_FILE  a 64-bit count of the frames shown, in shared memory,
//                       so that a reader sees it live;
//   PRESENT_PROBE_LOG   one line a frame, "MONOTONIC_NS R G B": the time the
//                       present returned and the colour of the pixel at
//                       PRESENT_PROBE_PIXEL ("x,y", 0,0 when unset), read from
//                       the frame just before it was shown.
// The pixel is read only when the log is asked for, so counting alone costs
// the program nothing it would notice.
#include <SDL.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {

std::atomic<std::uint64_t>* open_counter() {
    const char* path = std::getenv("PRESENT_COUNT_FILE");
    if (path == nullptr) {
        return nullptr;
    }
    const int fd = open(path, O_RDWR | O_CREAT, 0644);
    if (fd < 0) {
        return nullptr;
    }
    void* memory = MAP_FAILED;
    if (ftruncate(fd, sizeof(std::uint64_t)) == 0) {
        memory = mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    }
    close(fd);
    return memory == MAP_FAILED ? nullptr : static_cast<std::atomic<std::uint64_t>*>(memory);
}

FILE* probe_log() {
    static FILE* const out = [] {
        const char* path = std::getenv("PRESENT_PROBE_LOG");
        return path != nullptr ? std::fopen(path, "a") : nullptr;
    }();
    return out;
}

SDL_Point probe_point() {
    SDL_Point point = {0, 0};
    if (const char* text = std::getenv("PRESENT_PROBE_PIXEL")) {
        std::sscanf(text, "%d,%d", &point.x, &point.y);
    }
    return point;
}

// Called after each present, with the probed pixel when the log is on.
void note(Uint32 argb) {
    static std::atomic<std::uint64_t>* const counter = open_counter();
    if (counter != nullptr) {
        counter->fetch_add(1, std::memory_order_relaxed);
    }
    FILE* out = probe_log();
    if (out == nullptr) {
        return;
    }
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    std::fprintf(out, "%lld %u %u %u\n",
                 static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec,
                 (argb >> 16) & 0xFFu, (argb >> 8) & 0xFFu, argb & 0xFFu);
    std::fflush(out);
}

Uint32 surface_pixel(SDL_Window* window) {
    if (probe_log() == nullptr) {
        return 0;
    }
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

Uint32 renderer_pixel(SDL_Renderer* renderer) {
    Uint32 argb = 0;
    if (probe_log() != nullptr) {
        const SDL_Point p = probe_point();
        const SDL_Rect rect = {p.x, p.y, 1, 1};
        SDL_RenderReadPixels(renderer, &rect, SDL_PIXELFORMAT_ARGB8888, &argb, 4);
    }
    return argb;
}

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto forward = real<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    const Uint32 argb = renderer_pixel(renderer);
    forward(renderer);
    note(argb);
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
    static const auto forward = real<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    const Uint32 argb = surface_pixel(window);
    const int result = forward(window);
    note(argb);
    return result;
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static const auto forward =
        real<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    const Uint32 argb = surface_pixel(window);
    const int result = forward(window, rects, count);
    note(argb);
    return result;
}
}
