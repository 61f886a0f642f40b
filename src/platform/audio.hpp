// The one audio service: a streamed music track, and tracks that start
// together (a song's instrumental and vocals) mixed over it. Without an audio
// device it says so once and runs silent, still checking that every file it
// is asked to play can be read.
#pragma once

#include "platform/sdl_ptrs.hpp"
#include "settings/settings.hpp"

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

    // The player's volumes, 0-100 each, applied at once to what plays: the
    // music stream at master x music (a song's one track at master x
    // instrumental), the first track of play_together at master x
    // instrumental and the others at master x voices. All 100 by default.
    void set_volume(const settings::Volume& volume);

    // What the music stream plays: the title music, or a song's one track.
    enum class Stream { music, song };
    // Streams a WAV, OGG or MP3 file; `loops` repeats after the first play
    // (0 plays once). Replaces the track playing before. Throws Error
    // "{path}: {cause}" when the file cannot be loaded.
    void play_music(const std::filesystem::path& path, int loops, Stream stream = Stream::music);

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

    void apply_music_volume() const;

    bool open_ = false;
    settings::Volume volume_;
    Stream stream_ = Stream::music;
    MusicPtr music_;
    std::unique_ptr<TrackMix> tracks_;
};

}  // namespace pelmarino
