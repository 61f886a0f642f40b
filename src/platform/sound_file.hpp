// Song audio the game decodes itself, a little at a time as it plays: Ogg
// Vorbis through vorbisfile, MP3 through libmpg123 on a decoder made here and
// told to be quiet, so that a damaged frame is skipped without a word on
// standard error. Both give 16-bit samples in the machine's byte order,
// channels interleaved, at the file's own rate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace pelmarino {

class SoundFile {
  public:
    virtual ~SoundFile() = default;

    int channels() const { return channels_; }
    long rate() const { return rate_; }

    // Up to `size` bytes of the next samples, whole frames; 0 at the end of the
    // file, or where it can be decoded no further (damage the decoder cannot
    // play on after, or a part in another rate or channel count).
    virtual std::size_t read(char* out, std::size_t size) = 0;
    // Back to the first sample, for a track played again; false when the file
    // cannot go back.
    virtual bool rewind() = 0;
    // To the sample at `ms` into the file, exactly; false when the file cannot
    // go there (past its end, or a stream that cannot seek).
    virtual bool seek_ms(std::int64_t ms) = 0;

  protected:
    SoundFile(int channels, long rate) : channels_(channels), rate_(rate) {}

  private:
    int channels_;
    long rate_;
};

// Each throws Error "{path}: cannot load audio: {cause}" when the file cannot
// be read as its kind or holds no sound.
std::unique_ptr<SoundFile> open_ogg_vorbis(const std::filesystem::path& path);
std::unique_ptr<SoundFile> open_mp3(const std::filesystem::path& path);

// A metronome made in memory, endless: silence for `lead_in_frames`, then
// `click` (mono samples at `rate`) at the start of every `period_frames`.
std::unique_ptr<SoundFile> metronome_sound(std::vector<std::int16_t> click, long rate,
                                           std::int64_t lead_in_frames, std::int64_t period_frames);

// Whether the mixer would take the file for an MP3 by its name (.mp3, .mpg,
// .mpeg, .mad in any case), so that the game decodes it instead.
bool is_mp3_name(const std::filesystem::path& path);

// Error "{path}: cannot load audio: {cause}", or "file not found" as the cause
// when there is no such file.
[[noreturn]] void throw_audio_load_error(const std::filesystem::path& path,
                                         const std::string& cause);

}  // namespace pelmarino
