/*
 * Gives Ogg Vorbis files, MP3 files and a generated metronome one shape: a stream of signed 16-bit
 * samples that can be read, rewound and moved to a time. The opening functions learn the channels
 * and rate before they build the object, and that layout then holds for its whole life: a file
 * that changes it midway ends there. A read may give fewer bytes than asked for, and gives 0 where
 * the track ends or cannot go on. Reading and seeking move the same position. Failures while
 * opening throw; later ones come back as 0 or false.
 */
#include "platform/sound_file.hpp"

#include "core/error.hpp"
#include "core/utf8_path.hpp"

#include <SDL_endian.h>
#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstring>
#include <string>

namespace pelmarino {

namespace {

// Gaps in a damaged file that are skipped in a row before the track ends there.
constexpr int kMaxHoles = 64;
// Reads in a row that give neither sound nor an end before the track ends there.
constexpr int kMaxEmptyReads = 64;

std::string vorbis_cause(int code) {
    switch (code) {
        case OV_EREAD:
            return "read error";
        case OV_ENOTVORBIS:
            return "not an Ogg Vorbis file";
        case OV_EVERSION:
            return "unsupported Vorbis version";
        case OV_EBADHEADER:
            return "bad Vorbis header";
        default:
            return "cannot decode (Vorbis error " + std::to_string(code) + ")";
    }
}

class OggVorbisFile final : public SoundFile {
  public:
    // Takes an opened file; clears it when it goes.
    OggVorbisFile(std::unique_ptr<OggVorbis_File> file, int channels, long rate)
        : SoundFile(channels, rate), file_(std::move(file)) {}
    // Runs before file_ frees the struct; ov_clear releases what the library hangs on it and
    // closes the file.
    ~OggVorbisFile() override { ov_clear(file_.get()); }
    OggVorbisFile(const OggVorbisFile&) = delete;
    OggVorbisFile& operator=(const OggVorbisFile&) = delete;

    std::size_t read(char* out, std::size_t size) override {
        // Local to the call: any sound returns at once, so only gaps with no sound between them
        // add up.
        int holes = 0;
        while (true) {
            // Set by ov_read to the part of a chained file the samples came from, whose layout is
            // checked below. The size is capped at 1 << 20 so that it fits the int ov_read takes;
            // the 2 and 1 ask for two-byte signed samples, in the machine's own byte order.
            int link = 0;
            const long got =
                ov_read(file_.get(), out, static_cast<int>(std::min<std::size_t>(size, 1 << 20)),
                        SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0, 2, 1, &link);
            // The 65th gap in a row fails this test; its negative result then leaves info null and
            // ends the track.
            if (got == OV_HOLE && ++holes <= kMaxHoles) {
                continue;  // a gap in a damaged file: play on after it
            }
            const vorbis_info* info = got > 0 ? ov_info(file_.get(), link) : nullptr;
            // The end, an error, or a chained file's next part in another layout.
            if (info == nullptr || info->channels != channels() || info->rate != rate()) {
                return 0;
            }
            return static_cast<std::size_t>(got);
        }
    }

    bool rewind() override {
        return ov_seekable(file_.get()) != 0 && ov_raw_seek(file_.get(), 0) == 0;
    }

    // At 44100 Hz, 1500 ms is sample 66150. A time at or past the end is refused before the seek,
    // so the position stays where it was.
    bool seek_ms(std::int64_t ms) override {
        const ogg_int64_t sample = ms * rate() / 1000;
        const ogg_int64_t total = ov_pcm_total(file_.get(), -1);
        return ov_seekable(file_.get()) != 0 && total >= 0 && sample < total &&
               ov_pcm_seek(file_.get(), sample) == 0;
    }

  private:
    std::unique_ptr<OggVorbis_File> file_;
};

struct Mpg123Deleter {
    void operator()(mpg123_handle* handle) const noexcept { mpg123_delete(handle); }
};
using Mpg123Ptr = std::unique_ptr<mpg123_handle, Mpg123Deleter>;

struct Mpg123ParsDeleter {
    void operator()(mpg123_pars* pars) const noexcept { mpg123_delete_pars(pars); }
};

// A decoder that prints nothing, from its first byte on: the library would
// otherwise tell standard error about every damaged frame it skips. It gives
// 16-bit samples at any rate the file has.
Mpg123Ptr quiet_mp3_decoder(std::string& cause) {
    int error = MPG123_OK;
    const std::unique_ptr<mpg123_pars, Mpg123ParsDeleter> pars(mpg123_new_pars(&error));
    // The quiet flag goes into the parameters because a handle made first could print before it
    // was told not to. The formats are emptied so that only those added below are allowed.
    if (!pars || mpg123_par(pars.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0) != MPG123_OK ||
        mpg123_fmt_none(pars.get()) != MPG123_OK) {
        cause = mpg123_plain_strerror(error);
        return nullptr;
    }
    const long* rates = nullptr;
    std::size_t count = 0;
    mpg123_rates(&rates, &count);
    for (std::size_t i = 0; i < count; ++i) {
        // With 16-bit as the only encoding allowed, read can count on two bytes a sample.
        mpg123_fmt(pars.get(), rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
    }
    Mpg123Ptr handle(mpg123_parnew(pars.get(), nullptr, &error));
    if (!handle) {
        cause = mpg123_plain_strerror(error);
    }
    return handle;
}

class Mp3File final : public SoundFile {
  public:
    Mp3File(Mpg123Ptr handle, int channels, long rate)
        : SoundFile(channels, rate), handle_(std::move(handle)) {}

    std::size_t read(char* out, std::size_t size) override {
        const std::size_t frame_bytes = 2 * static_cast<std::size_t>(channels());
        // Keeps to whole frames, one sample for each channel: in stereo a frame is 4 bytes, so
        // 4099 becomes 4096.
        size -= size % frame_bytes;
        for (int tries = 0; tries < kMaxEmptyReads; ++tries) {
            std::size_t done = 0;
            const int result = mpg123_read(handle_.get(), out, size, &done);
            // The decoder may report a format that is the same as before; only a real difference
            // ends the track, otherwise the loop goes on.
            if (result == MPG123_NEW_FORMAT) {
                long rate = 0;
                int channels = 0;
                int encoding = 0;
                mpg123_getformat(handle_.get(), &rate, &channels, &encoding);
                if (rate != this->rate() || channels != this->channels()) {
                    return 0;  // a part in another layout: the track ends here
                }
            }
            // Tested before the result, because the last samples can arrive together with the end
            // or an error; the next call then reports it.
            if (done > 0) {
                return done;
            }
            if (result != MPG123_OK && result != MPG123_NEW_FORMAT) {
                return 0;  // the end, or damage the decoder cannot play on after
            }
        }
        return 0;
    }

    // mpg123_seek gives the new position, or a negative number when it fails.
    bool rewind() override { return mpg123_seek(handle_.get(), 0, SEEK_SET) >= 0; }

    bool seek_ms(std::int64_t ms) override {
        const auto sample = static_cast<off_t>(ms * rate() / 1000);
        // A negative length means it is not known. The seek is then tried anyway, where the Ogg
        // reader refuses.
        const off_t total = mpg123_length(handle_.get());
        return (total < 0 || sample < total) && mpg123_seek(handle_.get(), sample, SEEK_SET) >= 0;
    }

  private:
    Mpg123Ptr handle_;
};

// Makes its sound as it is read: silence for the lead-in, then the click at the start of each
// period with silence after it. It has no end, so reads fill every whole sample asked for. A click
// longer than the period is cut off by the next one.
class MetronomeSound final : public SoundFile {
  public:
    MetronomeSound(std::vector<std::int16_t> click, long rate, std::int64_t lead_in_frames,
                   std::int64_t period_frames)
        : SoundFile(1, rate),
          click_(std::move(click)),
          lead_in_(lead_in_frames),
          period_(std::max<std::int64_t>(1, period_frames)) {}

    std::size_t read(char* out, std::size_t size) override {
        const std::size_t frames = size / sizeof(std::int16_t);
        // position_ carries on from call to call, so the beat does not depend on how the reads are
        // sized.
        for (std::size_t i = 0; i < frames; ++i, ++position_) {
            std::int16_t sample = 0;
            if (const std::int64_t since = position_ - lead_in_; since >= 0) {
                // With a lead-in of 100, a period of 50 and a click of 10 samples, position 155 is
                // 55 after the lead-in and 5 into its period, so click_[5] sounds; position 165 is
                // 15 in, past the click, and is silent.
                const auto within = static_cast<std::size_t>(since % period_);
                sample = within < click_.size() ? click_[within] : std::int16_t{0};
            }
            // Copied as bytes because out need not be aligned for 16-bit values.
            std::memcpy(out + i * sizeof sample, &sample, sizeof sample);
        }
        return frames * sizeof(std::int16_t);
    }

    bool rewind() override {
        position_ = 0;
        return true;
    }

    // There is no end to run past, so any time is accepted.
    bool seek_ms(std::int64_t ms) override {
        position_ = ms * rate() / 1000;
        return true;
    }

  private:
    std::vector<std::int16_t> click_;
    std::int64_t lead_in_;
    std::int64_t period_;
    // The next frame to make, counted from the start of the lead-in.
    std::int64_t position_ = 0;
};

}  // namespace

std::unique_ptr<SoundFile> metronome_sound(std::vector<std::int16_t> click, long rate,
                                           std::int64_t lead_in_frames,
                                           std::int64_t period_frames) {
    return std::make_unique<MetronomeSound>(std::move(click), rate, lead_in_frames, period_frames);
}

// Always throws, and the openers rely on that to go no further. A missing file is reported as such
// in place of the decoder's own cause.
void throw_audio_load_error(const std::filesystem::path& path, const std::string& cause) {
    std::error_code ec;
    throw Error(path_text(path) + ": cannot load audio: " +
                (std::filesystem::exists(path, ec) ? cause : std::string("file not found")));
}

std::unique_ptr<SoundFile> open_ogg_vorbis(const std::filesystem::path& path) {
    auto file = std::make_unique<OggVorbis_File>();
    // ov_fopen leaves the struct cleared when it fails: nothing to clear then.
    if (const int opened = ov_fopen(utf8_path(path).c_str(), file.get()); opened != 0) {
        throw_audio_load_error(path, vorbis_cause(opened));
    }
    const vorbis_info* info = ov_info(file.get(), -1);
    const int channels = info != nullptr ? info->channels : 0;
    const long rate = info != nullptr ? info->rate : 0;
    // Made before the layout is checked, so that the throw below destroys it and the opened file
    // is closed.
    auto sound = std::make_unique<OggVorbisFile>(std::move(file), channels, rate);
    if (channels < 1 || rate <= 0) {
        throw_audio_load_error(path, "no audio stream");
    }
    return sound;
}

std::unique_ptr<SoundFile> open_mp3(const std::filesystem::path& path) {
    std::string cause;
    Mpg123Ptr handle = quiet_mp3_decoder(cause);
    if (!handle) {
        throw_audio_load_error(path, "cannot make an MP3 decoder: " + cause);
    }
    if (mpg123_open(handle.get(), utf8_path(path).c_str()) != MPG123_OK) {
        throw_audio_load_error(path, mpg123_strerror(handle.get()));
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // Has the decoder look for the first frame, so a file that opens but holds no MPEG audio is
    // caught here and not at the first read.
    const int format = mpg123_getformat(handle.get(), &rate, &channels, &encoding);
    if (format == MPG123_DONE) {
        throw_audio_load_error(path, "no MPEG audio frame in the file");
    }
    if (format != MPG123_OK) {
        throw_audio_load_error(path, mpg123_strerror(handle.get()));
    }
    if (channels < 1 || rate <= 0) {
        throw_audio_load_error(path, "no audio stream");
    }
    return std::make_unique<Mp3File>(std::move(handle), channels, rate);
}

// Judges by the name alone: "Song.MP3" matches as ".mp3", and a name without an extension does not
// match.
bool is_mp3_name(const std::filesystem::path& path) {
    std::string extension = path_text(path.extension());
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    static constexpr std::array<std::string_view, 4> kNames{".mp3", ".mpg", ".mpeg", ".mad"};
    return std::find(kNames.begin(), kNames.end(), extension) != kNames.end();
}

}  // namespace pelmarino
