/*
 * Converts mono samples to the mixer's format once, in the constructor, and keeps them in bytes_,
 * which the chunk points into and play() starts.
 */
#include "platform/generated_sound.hpp"

#include "core/error.hpp"

#include <SDL_mixer.h>

#include <cstring>
#include <string>

namespace pelmarino {

GeneratedSound::GeneratedSound(const Audio& audio, const std::vector<std::int16_t>& samples,
                               int rate) {
    if (audio.silent() || samples.empty()) {
        return;
    }
    int freq = 0;
    Uint16 format = 0;
    int channels = 0;
    // Returns 0 when no device is open; the sound then stays without a chunk and play() does
    // nothing.
    if (Mix_QuerySpec(&freq, &format, &channels) == 0) {
        return;
    }
    SDL_AudioCVT cvt;
    if (SDL_BuildAudioCVT(&cvt, AUDIO_S16SYS, 1, rate, format, static_cast<Uint8>(channels), freq) <
        0) {
        throw Error(std::string("generated sound: cannot convert to the device's format: ") +
                    SDL_GetError());
    }
    const std::size_t source_bytes = samples.size() * sizeof(std::int16_t);
    cvt.len = static_cast<int>(source_bytes);
    // The conversion works in place and may grow the data, so the buffer needs len_mult times the
    // source size from the start.
    bytes_.resize(source_bytes * static_cast<std::size_t>(cvt.len_mult));
    std::memcpy(bytes_.data(), samples.data(), source_bytes);
    cvt.buf = bytes_.data();
    if (SDL_ConvertAudio(&cvt) != 0) {
        throw Error(std::string("generated sound: cannot convert to the device's format: ") +
                    SDL_GetError());
    }
    bytes_.resize(static_cast<std::size_t>(cvt.len_cvt));
    // The mixer reads bytes_ without copying, so the vector must not be resized after this.
    chunk_.reset(Mix_QuickLoad_RAW(bytes_.data(), static_cast<Uint32>(bytes_.size())));
    if (!chunk_) {
        throw Error(std::string("generated sound: ") + Mix_GetError());
    }
}

GeneratedSound::~GeneratedSound() {
    // Freeing the chunk halts every channel that plays it, before its bytes go.
    chunk_.reset();
}

void GeneratedSound::play() {
    if (chunk_) {
        // -1 takes the first free channel; with none free the sound is dropped.
        Mix_PlayChannel(-1, chunk_.get(), 0);
    }
}

}  // namespace pelmarino
