#include "platform/quiet_libraries.hpp"

#include <SDL_log.h>
#ifndef _WIN32  // no ALSA on Windows, and a DLL's functions cannot be stood in for
#include <alsa/asoundlib.h>
#include <dlfcn.h>
#include <mpg123.h>
#endif

namespace {

#ifndef _WIN32
void ignore_alsa_error(const char*, int, const char*, int, const char*, ...) {}
#endif

void ignore_sdl_log(void*, int, SDL_LogPriority, const char*) {}

}  // namespace

#ifndef _WIN32
// The mixer makes its MP3 decoders itself and never asks them to be quiet, so
// every decoder made in this process is made through this definition, which
// the programs export (see CMakeLists.txt) so that it stands in for the
// library's own: it makes the decoder as the library does and turns its
// messages off.
extern "C" mpg123_handle* mpg123_new(const char* decoder, int* error) {
    using Make = mpg123_handle* (*)(const char*, int*);
    static const auto make = reinterpret_cast<Make>(dlsym(RTLD_NEXT, "mpg123_new"));
    if (make == nullptr) {
        if (error != nullptr) {
            *error = MPG123_ERR;
        }
        return nullptr;
    }
    mpg123_handle* handle = make(decoder, error);
    if (handle != nullptr) {
        mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    }
    return handle;
}
#endif

namespace pelmarino {

void quiet_libraries() {
#ifndef _WIN32
    snd_lib_error_set_handler(&ignore_alsa_error);
#endif
    SDL_LogSetOutputFunction(&ignore_sdl_log, nullptr);
}

}  // namespace pelmarino
