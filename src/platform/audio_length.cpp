/*
 * Asks the decoding libraries how long a song lasts without playing it: mpg123 for the .mp3
 * extension, libvorbisfile for anything else. Both helpers turn a failed open or an unknown length
 * into an empty result, so nothing is thrown for a bad file.
 */
#include "platform/audio_length.hpp"

#include "core/utf8_path.hpp"

#include <mpg123.h>
#include <vorbis/vorbisfile.h>

#include <memory>

namespace pelmarino {

namespace {

std::optional<std::int64_t> vorbis_length_ms(const std::filesystem::path& path) {
    OggVorbis_File file{};
    if (ov_fopen(utf8_path(path).c_str(), &file) != 0) {
        return std::nullopt;
    }
    const double seconds = ov_time_total(&file, -1);
    // Closes the file that ov_fopen opened, so it must run before either return below; a failed
    // open leaves nothing to clear.
    ov_clear(&file);
    if (seconds < 0) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(seconds * 1000.0);
}

struct Mpg123Deleter {
    void operator()(mpg123_handle* handle) const noexcept {
        mpg123_close(handle);
        mpg123_delete(handle);
    }
};

std::optional<std::int64_t> mp3_length_ms(const std::filesystem::path& path) {
    int error = MPG123_OK;
    const std::unique_ptr<mpg123_handle, Mpg123Deleter> handle(mpg123_new(nullptr, &error));
    // Quiet: a damaged frame is the song's to report when it plays, not ours.
    if (!handle || mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0) != MPG123_OK ||
        mpg123_open(handle.get(), utf8_path(path).c_str()) != MPG123_OK) {
        return std::nullopt;
    }
    long rate = 0;
    int channels = 0;
    int encoding = 0;
    // A full scan: frame headers alone, so that a file without a length tag
    // is measured too.
    if (mpg123_getformat(handle.get(), &rate, &channels, &encoding) != MPG123_OK || rate <= 0 ||
        mpg123_scan(handle.get()) != MPG123_OK) {
        return std::nullopt;
    }
    const off_t samples = mpg123_length(handle.get());
    if (samples < 0) {
        return std::nullopt;
    }
    // Samples are counted per channel, so the channel count plays no part. Multiplying first keeps
    // the fraction of a second: 66150 samples at 44100 Hz give 1500 ms, where dividing first would
    // give 1000.
    return static_cast<std::int64_t>(samples) * 1000 / rate;
}

}  // namespace

std::optional<std::int64_t> audio_length_ms(const std::filesystem::path& path) {
    if (path.extension() == ".mp3") {
        return mp3_length_ms(path);
    }
    return vorbis_length_ms(path);
}

}  // namespace pelmarino
