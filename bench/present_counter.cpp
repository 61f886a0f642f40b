// Counts the frames a program shows, seen from outside it. Loaded with
// LD_PRELOAD into an unchanged executable, it stands in for SDL's present
// calls of both paths (the renderer's and the window surface's), adds one to
// a 64-bit counter in the file named by PRESENT_COUNT_FILE (shared memory, so
// a reader sees it live) and forwards the call to SDL.
#include <SDL.h>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>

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

void count_present() {
    static std::atomic<std::uint64_t>* const counter = open_counter();
    if (counter != nullptr) {
        counter->fetch_add(1, std::memory_order_relaxed);
    }
}

template <typename Function>
Function real(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {

void SDL_RenderPresent(SDL_Renderer* renderer) {
    static const auto forward = real<void (*)(SDL_Renderer*)>("SDL_RenderPresent");
    count_present();
    forward(renderer);
}

int SDL_UpdateWindowSurface(SDL_Window* window) {
    static const auto forward = real<int (*)(SDL_Window*)>("SDL_UpdateWindowSurface");
    count_present();
    return forward(window);
}

int SDL_UpdateWindowSurfaceRects(SDL_Window* window, const SDL_Rect* rects, int count) {
    static const auto forward =
        real<int (*)(SDL_Window*, const SDL_Rect*, int)>("SDL_UpdateWindowSurfaceRects");
    count_present();
    return forward(window, rects, count);
}
}
