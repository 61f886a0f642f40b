#include "platform/platform.hpp"

#include "core/error.hpp"
#include "platform/font_fallback.hpp"
#include "platform/input_names.hpp"
#include "platform/quiet_libraries.hpp"
#include "platform/sdl_ptrs.hpp"

#include <SDL_cpuinfo.h>
#include <SDL_image.h>

#include <csignal>
#include <string>

namespace pelmarino {

void throw_sdl_error(std::string_view what) {
    throw Error(std::string(what) + ": " + SDL_GetError());
}

Platform::Platform(const std::filesystem::path& pad_mappings) {
    quiet_libraries();
    if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_TIMER | SDL_INIT_EVENTS | SDL_INIT_GAMECONTROLLER) !=
        0) {
        throw_sdl_error("SDL_Init");
    }
    if (!pad_mappings.empty()) {
        add_pad_mappings(pad_mappings);
    }
    // SDL works out the CPU's features the first time anyone asks, without a
    // lock, and a thread that asks meanwhile is told there are none. Its audio
    // converters are then left unset, and a song track that needs converting
    // (a mono Voices.ogg) fails to open with "No conversion from source format
    // to float available". Asked here, before any other thread runs.
    SDL_HasSSE2();
#ifndef _WIN32  // where nothing blocks signals
    // SDL now turns SIGINT and SIGTERM into quit requests; one that arrived
    // while they were blocked (before start-up finished) is delivered now.
    sigset_t quit_signals;
    sigemptyset(&quit_signals);
    sigaddset(&quit_signals, SIGINT);
    sigaddset(&quit_signals, SIGTERM);
    pthread_sigmask(SIG_UNBLOCK, &quit_signals, nullptr);
#endif
    // Audio is optional: the audio service opens it and runs silent without it.
    if ((IMG_Init(IMG_INIT_PNG) & IMG_INIT_PNG) == 0) {
        std::string cause = IMG_GetError();
        SDL_Quit();
        throw Error("IMG_Init: " + cause);
    }
    if (TTF_Init() != 0) {
        std::string cause = TTF_GetError();
        IMG_Quit();
        SDL_Quit();
        throw Error("TTF_Init: " + cause);
    }
}

Platform::~Platform() {
    TTF_Quit();
    IMG_Quit();
    SDL_Quit();
}

}  // namespace pelmarino
