// The one audio service: a streamed music track and mixing channels for
// sound files. Without an audio device it says so once and runs silent, still
// checking that every file it is asked to play can be read.
#pragma once

#include "platform/sdl_ptrs.hpp"

#include <array>
#include <filesystem>

namespace pelmarino {

class Audio {
  public:
    // Opens the device; on failure logs one line and stays silent.
    Audio();
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    bool silent() const { return !open_; }

    // Streams a WAV, OGG or MP3 file; `loops` repeats after the first play
    // (0 plays once). Replaces the track playing before. Throws Error
    // "{path}: {cause}" when the file cannot be loaded.
    void play_music(const std::filesystem::path& path, int loops);
    // Plays a whole sound file on a mixing channel, replacing what it played.
    void play_on_channel(int channel, const std::filesystem::path& path);

    static constexpr int kChannels = 8;

  private:
    bool open_ = false;
    MusicPtr music_;
    std::array<ChunkPtr, kChannels> chunks_;
};

}  // namespace pelmarino
