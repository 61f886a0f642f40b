// A short sound made in memory (a metronome's click), converted once to the
// audio device's format and played through the mixer's channels over the
// music and the tracks. Without an audio device it plays nothing.
#pragma once

#include "platform/audio.hpp"
#include "platform/sdl_ptrs.hpp"

#include <cstdint>
#include <vector>

namespace pelmarino {

class GeneratedSound {
  public:
    // `samples`: mono signed 16-bit at `rate` frames a second. Throws Error
    // when the device's format cannot be reached.
    GeneratedSound(const Audio& audio, const std::vector<std::int16_t>& samples, int rate);
    ~GeneratedSound();
    GeneratedSound(const GeneratedSound&) = delete;
    GeneratedSound& operator=(const GeneratedSound&) = delete;

    // Starts it now on a free channel; returns at once.
    void play();

  private:
    std::vector<Uint8> bytes_;  // in the device's format; the chunk reads them
    ChunkPtr chunk_;
};

}  // namespace pelmarino
