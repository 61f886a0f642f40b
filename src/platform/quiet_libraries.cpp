#include "platform/quiet_libraries.hpp"

#include <SDL_log.h>
#include <alsa/asoundlib.h>

namespace {

void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}

void ignore_sdl_log(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

namespace pelmarino {

void quiet_libraries() {
    snd_lib_error_set_handler(&ignore_alsa_error);
    SDL_LogSetOutputFunction(&ignore_sdl_log, nullptr);
}

}  // namespace pelmarino
