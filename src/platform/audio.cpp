#include "platform/audio.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "platform/clock.hpp"

#include <SDL_audio.h>
#include <vorbis/vorbisfile.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>

namespace pelmarino {

namespace {

[[noreturn]] void throw_load_error(const std::filesystem::path& path, const std::string& cause) {
    throw Error(path.string() + ": cannot load audio: " +
                (std::filesystem::exists(path) ? cause : std::string("file not found")));
}

void require_readable(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || in.peek() == std::ifstream::traits_type::eof()) {
        throw_load_error(path, "empty or unreadable");
    }
}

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

struct AudioStreamDeleter {
    void operator()(SDL_AudioStream* stream) const noexcept { SDL_FreeAudioStream(stream); }
};
using AudioStreamPtr = std::unique_ptr<SDL_AudioStream, AudioStreamDeleter>;

// An open Ogg Vorbis file; cleared when it goes.
struct VorbisFile {
    OggVorbis_File file{};
    VorbisFile() = default;
    VorbisFile(const VorbisFile&) = delete;
    VorbisFile& operator=(const VorbisFile&) = delete;
    ~VorbisFile() { ov_clear(&file); }
};

struct DeviceFormat {
    int freq = 0;
    SDL_AudioFormat format = AUDIO_S16SYS;
    int channels = 2;
};

// A product of two 0-100 volumes on the mixer's scale, 0 to SDL_MIX_MAXVOLUME.
int mixer_volume(int volume, int part) {
    return (volume * part * SDL_MIX_MAXVOLUME + 5000) / 10000;
}

// Enough decoded ahead for the first callbacks, so that starting costs them nothing.
constexpr int kPrerollFrames = 4096;
// Gaps in a damaged file that are skipped in a row before the track ends there.
constexpr int kMaxHoles = 64;
// How long a start waits for the device's next callback. A running device
// calls back every buffer (23 ms at 1024 frames); one that does not within
// this time starts the tracks whenever it resumes.
constexpr std::chrono::milliseconds kStartWait{1000};

// One file decoded as it plays, converted to the device's rate, sample format
// and channel count.
class Track {
  public:
    // Plays from `start_ms` into the file.
    Track(const std::filesystem::path& path, DeviceFormat device, std::int64_t start_ms = 0)
        : vorbis_(std::make_unique<VorbisFile>()) {
        // ov_fopen leaves the struct cleared when it fails: ov_clear is then harmless.
        const int opened = ov_fopen(path.c_str(), &vorbis_->file);
        if (opened != 0) {
            throw_load_error(path, vorbis_cause(opened));
        }
        const vorbis_info* info = ov_info(&vorbis_->file, -1);
        if (info == nullptr || info->channels < 1 || info->rate <= 0) {
            throw_load_error(path, "no audio stream");
        }
        channels_ = info->channels;
        rate_ = info->rate;
        if (start_ms > 0) {
            // Sample-exact; a point past the end leaves nothing to play.
            const ogg_int64_t start = start_ms * rate_ / 1000;
            const ogg_int64_t total = ov_pcm_total(&vorbis_->file, -1);
            if (total >= 0 && start >= total) {
                decoded_all_ = true;
            } else if (const int sought = ov_pcm_seek(&vorbis_->file, start); sought != 0) {
                throw_load_error(path, vorbis_cause(sought));
            }
        }
        stream_.reset(SDL_NewAudioStream(AUDIO_S16SYS, channels_, static_cast<int>(rate_),
                                         device.format, static_cast<Uint8>(device.channels),
                                         device.freq));
        if (!stream_) {
            throw_load_error(path, SDL_GetError());
        }
        const int frame_bytes =
            static_cast<int>(SDL_AUDIO_BITSIZE(device.format) / 8) * device.channels;
        mixed_.resize(static_cast<std::size_t>(kPrerollFrames * frame_bytes));
        decode_until(kPrerollFrames * frame_bytes);
    }

    // Adds the next `len` bytes of the track to `out` at `volume` (0 to
    // SDL_MIX_MAXVOLUME).
    void mix_into(Uint8* out, int len, SDL_AudioFormat format, int volume) {
        decode_until(len);
        if (mixed_.size() < static_cast<std::size_t>(len)) {
            mixed_.resize(static_cast<std::size_t>(len));
        }
        const int got = SDL_AudioStreamGet(stream_.get(), mixed_.data(), len);
        if (got > 0) {
            SDL_MixAudioFormat(out, mixed_.data(), format, static_cast<Uint32>(got), volume);
        }
    }

    bool sounding() const { return !decoded_all_ || SDL_AudioStreamAvailable(stream_.get()) > 0; }

  private:
    // Decodes until `bytes` of converted sound wait, or the file ends.
    void decode_until(int bytes) {
        char pcm[8192];
        int holes = 0;
        while (!decoded_all_ && SDL_AudioStreamAvailable(stream_.get()) < bytes) {
            int link = 0;
            const long got = ov_read(&vorbis_->file, pcm, sizeof pcm,
                                     SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0, 2, 1, &link);
            if (got == OV_HOLE && ++holes <= kMaxHoles) {
                continue;  // a gap in a damaged file: play on after it
            }
            const vorbis_info* info = got > 0 ? ov_info(&vorbis_->file, link) : nullptr;
            // The end, an error, or a chained file's next part in another layout.
            if (info == nullptr || info->channels != channels_ || info->rate != rate_ ||
                SDL_AudioStreamPut(stream_.get(), pcm, static_cast<int>(got)) != 0) {
                decoded_all_ = true;
                SDL_AudioStreamFlush(stream_.get());
                return;
            }
            holes = 0;
        }
    }

    std::unique_ptr<VorbisFile> vorbis_;
    AudioStreamPtr stream_;
    int channels_ = 0;
    long rate_ = 0;
    bool decoded_all_ = false;
    std::vector<Uint8> mixed_;
};

}  // namespace

// The tracks of play_together, mixed over everything else the mixer plays by
// its post-mix hook, which runs in the audio callback. The same hook counts the
// frames of the song started last as they go to the device.
class Audio::TrackMix {
  public:
    TrackMix(DeviceFormat device, Clock* callback_clock)
        : device_(device),
          frame_bytes_(static_cast<int>(SDL_AUDIO_BITSIZE(device.format) / 8) * device.channels),
          callback_clock_(callback_clock) {
        Mix_SetPostMix(&TrackMix::postmix, this);
    }
    ~TrackMix() {
        // Taken under the mixer's lock: no callback runs into a freed mix.
        Mix_SetPostMix(nullptr, nullptr);
    }
    TrackMix(const TrackMix&) = delete;
    TrackMix& operator=(const TrackMix&) = delete;

    DeviceFormat device() const { return device_; }

    // The first track's volume and the others'.
    void set_volumes(int first, int others) {
        first_volume_ = first;
        other_volume_ = others;
    }

    void play(std::vector<Track> tracks) {
        std::vector<Track> replaced;
        {
            std::unique_lock lock(mutex_);
            paused_ = false;
            replaced = std::exchange(tracks_, std::move(tracks));
            arm(SongStart::tracks);
            started_.wait_for(lock, kStartWait, [this] { return start_ == SongStart::none; });
        }
    }

    // The music stream's next track is the song: call before it is played,
    // then wait_for_music.
    void arm_music() {
        std::lock_guard lock(mutex_);
        paused_ = false;
        arm(SongStart::music);
    }

    // Taken between two callbacks: every track stops, or goes on, at the
    // same sample.
    void set_paused(bool paused) {
        std::lock_guard lock(mutex_);
        paused_ = paused;
    }

    void stop_tracks() {
        std::vector<Track> stopped;
        std::lock_guard lock(mutex_);
        stopped = std::exchange(tracks_, {});
    }
    void wait_for_music() {
        std::unique_lock lock(mutex_);
        started_.wait_for(lock, kStartWait, [this] { return start_ == SongStart::none; });
    }

    std::optional<DevicePosition> song_position() const {
        std::lock_guard lock(position_mutex_);
        return position_;
    }

    bool playing() const {
        std::lock_guard lock(mutex_);
        for (const Track& track : tracks_) {
            if (track.sounding()) {
                return true;
            }
        }
        return false;
    }

  private:
    static void SDLCALL postmix(void* self, Uint8* stream, int len) {
        static_cast<TrackMix*>(self)->mix(stream, len);
    }

    enum class SongStart { none, tracks, music };

    // Under mutex_.
    void arm(SongStart start) {
        start_ = start;
        song_on_music_ = start == SongStart::music;
        song_started_ = false;
        std::lock_guard lock(position_mutex_);
        position_.reset();
    }

    void mix(Uint8* out, int len) {
        const std::int64_t at_ns = callback_clock_ != nullptr ? callback_clock_->now_ns() : 0;
        std::lock_guard lock(mutex_);
        // The music stream mixed the new track's first buffer before this hook
        // runs; the mixer's lock, held around this callback, is re-entrant.
        if (start_ == SongStart::tracks || (start_ == SongStart::music && Mix_PlayingMusic())) {
            // The song starts here, at the first sample of this buffer.
            start_ = SongStart::none;
            song_started_ = true;
            song_frames_ = 0;
            started_.notify_all();
        }
        // A song on the music stream pauses there, maybe a callback before
        // set_paused: it is not counted on.
        if (paused_ || (song_on_music_ && Mix_PausedMusic() != 0)) {
            return;
        }
        const int first = first_volume_;
        const int others = other_volume_;
        for (std::size_t i = 0; i < tracks_.size(); ++i) {
            tracks_[i].mix_into(out, len, device_.format, i == 0 ? first : others);
        }
        if (song_started_ && callback_clock_ != nullptr) {
            std::lock_guard position_lock(position_mutex_);
            position_ = DevicePosition{song_frames_, at_ns, device_.freq};
        }
        song_frames_ += len / frame_bytes_;
    }

    DeviceFormat device_;
    int frame_bytes_;
    Clock* callback_clock_;  // none: positions are not reported
    mutable std::mutex mutex_;
    std::condition_variable started_;
    SongStart start_ = SongStart::none;
    bool song_on_music_ = false;
    bool paused_ = false;
    bool song_started_ = false;
    std::int64_t song_frames_ = 0;
    std::vector<Track> tracks_;
    // Apart from mutex_, which is held while tracks decode: reading the
    // position never waits for that.
    mutable std::mutex position_mutex_;
    std::optional<DevicePosition> position_;
    std::atomic<int> first_volume_{SDL_MIX_MAXVOLUME};
    std::atomic<int> other_volume_{SDL_MIX_MAXVOLUME};
};

Audio::Audio() : Audio(nullptr) {}

Audio::Audio(Clock& callback_clock) : Audio(&callback_clock) {}

Audio::Audio(Clock* callback_clock) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_line(std::string("Audio unavailable, running silent: ") + SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log_line(std::string("Audio unavailable, running silent: ") + Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(kChannels);
    DeviceFormat device;
    Uint16 format = 0;
    Mix_QuerySpec(&device.freq, &format, &device.channels);
    device.format = format;
    tracks_ = std::make_unique<TrackMix>(device, callback_clock);
    open_ = true;
}

Audio::~Audio() {
    if (!open_) {
        return;
    }
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
    music_.reset();
    tracks_.reset();
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Audio::set_volume(const settings::Volume& volume) {
    volume_ = volume;
    if (!open_) {
        return;
    }
    tracks_->set_volumes(mixer_volume(volume.master, volume.instrumental),
                         mixer_volume(volume.master, volume.voices));
    apply_music_volume();
}

void Audio::apply_music_volume() const {
    Mix_VolumeMusic(mixer_volume(volume_.master,
                                 stream_ == Stream::music ? volume_.music : volume_.instrumental));
}

void Audio::play_music(const std::filesystem::path& path, int loops, Stream stream,
                       std::int64_t start_ms) {
    song_paused_ = false;
    if (!open_) {
        require_readable(path);
        return;
    }
    MusicPtr music(Mix_LoadMUS(path.string().c_str()));
    if (!music) {
        throw_load_error(path, Mix_GetError());
    }
    Mix_HaltMusic();
    music_ = std::move(music);
    stream_ = stream;
    apply_music_volume();
    tracks_->arm_music();
    // The mixer counts plays, not repeats: -1 would loop forever.
    if (Mix_FadeInMusicPos(music_.get(), loops + 1, 0, static_cast<double>(start_ms) / 1000.0) !=
        0) {
        throw_load_error(path, Mix_GetError());
    }
    tracks_->wait_for_music();
}

void Audio::play_together(const std::vector<std::filesystem::path>& paths, std::int64_t start_ms) {
    song_paused_ = false;
    if (!open_) {
        for (const auto& path : paths) {
            require_readable(path);
        }
        return;
    }
    // Every file is opened and its first buffers decoded before any starts.
    std::vector<Track> tracks;
    tracks.reserve(paths.size());
    for (const auto& path : paths) {
        tracks.emplace_back(path, tracks_->device(), start_ms);
    }
    tracks_->play(std::move(tracks));
}

void Audio::pause_song() {
    if (song_paused_) {
        return;
    }
    song_paused_ = true;
    if (!open_) {
        return;
    }
    if (stream_ == Stream::song) {
        Mix_PauseMusic();
    }
    tracks_->set_paused(true);
}

void Audio::resume_song() {
    if (!song_paused_) {
        return;
    }
    song_paused_ = false;
    if (!open_) {
        return;
    }
    tracks_->set_paused(false);
    if (stream_ == Stream::song) {
        Mix_ResumeMusic();
    }
}

void Audio::stop_song() {
    song_paused_ = false;
    if (!open_) {
        return;
    }
    tracks_->stop_tracks();
    if (stream_ == Stream::song) {
        Mix_HaltMusic();
    }
    tracks_->set_paused(false);
}

bool Audio::tracks_playing() const {
    return open_ && tracks_->playing();
}

std::optional<DevicePosition> Audio::song_position() const {
    if (!open_) {
        return std::nullopt;
    }
    return tracks_->song_position();
}

}  // namespace pelmarino
