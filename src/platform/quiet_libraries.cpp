/*
 * Replaces ALSA's error handler and SDL's log output with functions that drop what they are given.
 */
#include "platform/quiet_libraries.hpp"

#include <SDL_log.h>
#ifndef _WIN32  // no ALSA on Windows
#include <alsa/asoundlib.h>
#endif

namespace {

#ifndef _WIN32
// The parameters, variadic tail included, must match ALSA's handler type.
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}
#endif

void ignore_sdl_log(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

namespace pelmarino {

void quiet_libraries() {
#ifndef _WIN32
    snd_lib_error_set_handler(&ignore_alsa_error);
#endif
    SDL_LogSetOutputFunction(&ignore_sdl_log, nullptr);
}

}  // namespace pelmarino
