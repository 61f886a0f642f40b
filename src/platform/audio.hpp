// The one audio service: a streamed music track, and tracks that start
// together (a song's instrumental and vocals) mixed over it. Without an audio
// device it says so once and runs silent, still checking that every file it
// is asked to play can be read.
#pragma once

#include "platform/sdl_ptrs.hpp"

#include <filesystem>
#include <memory>
#include <vector>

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

    // Plays Ogg Vorbis files together, each once, over the music stream: all
    // of them start in the same audio callback at its first sample, and this
    // returns once they have started. They are decoded as they play, never
    // held whole. Replaces the tracks started before; the music stream is
    // left alone. Throws Error "{path}: {cause}" before anything starts when
    // a file cannot be opened.
    void play_together(const std::vector<std::filesystem::path>& paths);
    // Whether any track of the last play_together still sounds.
    bool tracks_playing() const;

    static constexpr int kChannels = 8;

  private:
    class TrackMix;

    bool open_ = false;
    MusicPtr music_;
    std::unique_ptr<TrackMix> tracks_;
};

}  // namespace pelmarino
