// The one audio service: a streamed music track, and tracks that start
// together (a song's instrumental and vocals) mixed over it. Without an audio
// device it says so once and runs silent, still checking that every file it
// is asked to play can be read. It counts the sample frames of the song it
// started last as it hands them to the device, for the song clock. Song
// tracks (Ogg Vorbis together, MP3 on the music stream) are decoded by the
// game itself (platform/sound_file.hpp); the mixer decodes the rest.
#pragma once

#include "core/song_clock.hpp"
#include "platform/sdl_ptrs.hpp"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

namespace pelmarino {

class Clock;

// How loud each part of what plays is, from 0 (silent) to 1 (as the file holds it).
struct AudioGains {
    double music = 1.0;   // the music stream playing the title music
    double song = 1.0;    // a song: its one track, or the first of its tracks together
    double voices = 1.0;  // the other tracks of a song played together
    bool operator==(const AudioGains&) const = default;
};

class SoundFile;

class Audio {
  public:
    // Opens the device; on failure logs one line and stays silent. The song's
    // position is not reported: song time runs by the stage's clock (the
    // scenario runner's manual clock, which the audio thread must not read).
    Audio();
    // The same, and every callback is timestamped by `callback_clock`, read on
    // the audio thread: a RealClock, the one the stage reads.
    explicit Audio(Clock& callback_clock);
    ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    bool silent() const { return !open_; }

    // Applied at once to what plays: the music stream at `music` (at `song`
    // while it plays a song's one track), the first track of play_together at
    // `song` and the others at `voices`. All 1 by default.
    void set_gains(const AudioGains& gains);

    // What the music stream plays: the title music, or a song's one track.
    enum class Stream { music, song };
    // Streams a WAV, OGG or MP3 file from `start_ms` into it; `loops` repeats
    // after the first play (0 plays once). At a `rate` other than 1 (an OGG or
    // MP3 file) it plays that many times as fast with its pitch kept. Replaces
    // the track playing before, and returns once the device has begun playing
    // it. Throws Error "{path}: {cause}" when the file cannot be loaded.
    void play_music(const std::filesystem::path& path, int loops, Stream stream = Stream::music,
                    std::int64_t start_ms = 0, double rate = 1.0);

    // Plays Ogg Vorbis files together, each once from `start_ms` into it, over
    // the music stream: all of them start in the same audio callback at its
    // first sample, and this returns once they have started. They are decoded
    // as they play, never held whole. Replaces the tracks started before; the
    // music stream is left alone. Throws Error "{path}: {cause}" before
    // anything starts when a file cannot be opened. A start past a file's end
    // leaves that file silent. At a `rate` other than 1 they play that many
    // times as fast with their pitch kept.
    void play_together(const std::vector<std::filesystem::path>& paths, std::int64_t start_ms = 0,
                       double rate = 1.0);
    // Whether any track of the last play_together still sounds.
    bool tracks_playing() const;

    // Plays a sound made by the game as the song, alone on the tracks, as
    // play_together plays a song's files: its position is counted from its
    // first sample. Nothing without an audio device.
    void play_generated_song(std::unique_ptr<SoundFile> sound);
    // When the song started last began: the moment its first sample was handed
    // to the device, on the callback clock. Absent when running silent,
    // without a callback clock, or before the song's first callback.
    std::optional<std::int64_t> song_started_ns() const;

    // Stops the song started last where it is: the tracks of play_together
    // all at the end of the same audio buffer, or a song on the music stream.
    // Title music under the tracks plays on. Its position stops too.
    void pause_song();
    // Plays the paused song on from the sample after the last one it played.
    void resume_song();
    bool song_paused() const { return song_paused_; }
    // Ends the song started last: its tracks, or a song on the music stream.
    void stop_song();

    // How far the device has got in the song started last (by play_music or
    // play_together), as of its latest callback. Absent when running silent,
    // without a callback clock, or before the song's first callback.
    std::optional<DevicePosition> song_position() const;

    static constexpr int kChannels = 8;

  private:
    class TrackMix;

    explicit Audio(Clock* callback_clock);
    void apply_music_volume() const;

    bool open_ = false;
    bool song_paused_ = false;
    AudioGains gains_;
    Stream stream_ = Stream::music;
    MusicPtr music_;
    std::unique_ptr<TrackMix> tracks_;
};

}  // namespace pelmarino
