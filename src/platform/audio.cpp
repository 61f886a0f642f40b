#include "platform/audio.hpp"

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/utf8_path.hpp"
#include "platform/clock.hpp"
#include "platform/sound_file.hpp"
#include "platform/time_stretch.hpp"

#include <SDL_audio.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace pelmarino {

namespace {

void require_readable(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || in.peek() == std::ifstream::traits_type::eof()) {
        throw_audio_load_error(path, "empty or unreadable");
    }
}

struct AudioStreamDeleter {
    void operator()(SDL_AudioStream* stream) const noexcept { SDL_FreeAudioStream(stream); }
};
using AudioStreamPtr = std::unique_ptr<SDL_AudioStream, AudioStreamDeleter>;

struct DeviceFormat {
    int freq = 0;
    SDL_AudioFormat format = AUDIO_S16SYS;
    int channels = 2;
};

// A gain on the mixer's scale, 0 to SDL_MIX_MAXVOLUME.
int mixer_volume(double gain) {
    return static_cast<int>(std::lround(std::clamp(gain, 0.0, 1.0) * SDL_MIX_MAXVOLUME));
}

// Enough decoded ahead for the first callbacks, so that starting costs them nothing.
constexpr int kPrerollFrames = 4096;
// How long a start waits for the device's next callback. A running device
// calls back every buffer (23 ms at 1024 frames); one that does not within
// this time starts the tracks whenever it resumes.
constexpr std::chrono::milliseconds kStartWait{1000};

// One file decoded as it plays, converted to the device's rate, sample format
// and channel count; played `plays` times over without a gap, the first from
// `start_ms` into the file, `rate` times as fast with its pitch kept.
class Track {
  public:
    Track(const std::filesystem::path& path, std::unique_ptr<SoundFile> file, DeviceFormat device,
          int plays = 1, std::int64_t start_ms = 0, double rate = 1.0)
        : file_(std::move(file)), plays_left_(plays) {
        if (start_ms > 0 && !file_->seek_ms(start_ms)) {
            decoded_all_ = true;  // a start past the end: nothing of it plays
        }
        if (rate != 1.0) {
            stretch_ = std::make_unique<TimeStretch>(static_cast<int>(file_->rate()),
                                                     file_->channels(), rate);
        }
        stream_.reset(SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(file_->channels()),
                                         static_cast<int>(file_->rate()), device.format,
                                         static_cast<Uint8>(device.channels), device.freq));
        if (!stream_) {
            throw_audio_load_error(path, SDL_GetError());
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
    // Decodes until `bytes` of converted sound wait, or the last play ends.
    void decode_until(int bytes) {
        std::int16_t pcm[4096];
        while (!decoded_all_ && SDL_AudioStreamAvailable(stream_.get()) < bytes) {
            const std::size_t got = file_->read(reinterpret_cast<char*>(pcm), sizeof pcm);
            if (got == 0 && --plays_left_ > 0 && file_->rewind()) {
                continue;  // played again from its first sample
            }
            if (got == 0) {
                if (stretch_) {
                    stretch_->finish();  // what the stretcher still holds
                    put_stretched();
                }
                end_of_sound();
                return;
            }
            const bool put = stretch_ ? put_stretched(pcm, got) : put_plain(pcm, got);
            if (!put) {
                end_of_sound();
                return;
            }
        }
    }

    bool put_plain(const std::int16_t* pcm, std::size_t bytes) {
        return SDL_AudioStreamPut(stream_.get(), pcm, static_cast<int>(bytes)) == 0;
    }

    // Through the stretcher; what it has ready goes on to the converter.
    bool put_stretched(const std::int16_t* pcm = nullptr, std::size_t bytes = 0) {
        const int channels = file_->channels();
        if (pcm != nullptr) {
            stretch_->put(pcm, static_cast<int>(bytes / (2 * static_cast<std::size_t>(channels))));
        }
        std::int16_t out[4096];
        const int frames = static_cast<int>(std::size(out)) / channels;
        while (stretch_->available() > 0) {
            const int got = stretch_->take(out, frames);
            if (got <= 0) {
                break;
            }
            if (!put_plain(out, static_cast<std::size_t>(got * channels) * 2)) {
                return false;
            }
        }
        return true;
    }

    void end_of_sound() {
        decoded_all_ = true;
        SDL_AudioStreamFlush(stream_.get());
    }

    std::unique_ptr<SoundFile> file_;
    std::unique_ptr<TimeStretch> stretch_;  // at a rate other than 1
    AudioStreamPtr stream_;
    int plays_left_;
    bool decoded_all_ = false;
    std::vector<Uint8> mixed_;
};

}  // namespace

// The tracks of play_together, and the music stream's track when the game
// decodes it (an MP3), mixed over everything else the mixer plays by its
// post-mix hook, which runs in the audio callback. The same hook counts the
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
    void set_music_volume(int volume) { music_volume_ = volume; }

    void play(std::vector<Track> tracks) {
        std::vector<Track> replaced;
        {
            std::unique_lock lock(mutex_);
            paused_ = false;
            music_is_song_ = false;
            replaced = std::exchange(tracks_, std::move(tracks));
            arm(SongStart::here);
            started_.wait_for(lock, kStartWait, [this] { return start_ == SongStart::none; });
        }
    }

    // The music stream's track decoded here, starting in the next callback;
    // returns once it has. Empty: none, as when the mixer plays the music.
    void play_music(std::optional<Track> music, bool is_song) {
        std::optional<Track> replaced;
        std::unique_lock lock(mutex_);
        replaced = std::exchange(music_, std::move(music));
        if (music_) {
            paused_ = false;
            music_is_song_ = is_song;
            arm(SongStart::here);
            started_.wait_for(lock, kStartWait, [this] { return start_ == SongStart::none; });
        }
    }

    // The music stream's next track is the song: call before it is played,
    // then wait_for_music.
    void arm_music() {
        std::lock_guard lock(mutex_);
        paused_ = false;
        arm(SongStart::mixer_music);
    }

    // Taken between two callbacks: every track of the song stops, or goes on,
    // at the same sample.
    void set_paused(bool paused) {
        std::lock_guard lock(mutex_);
        paused_ = paused;
    }

    // Ends the tracks, and the music decoded here when it is the song.
    void stop_song() {
        std::vector<Track> stopped;
        std::optional<Track> stopped_music;
        std::lock_guard lock(mutex_);
        stopped = std::exchange(tracks_, {});
        if (music_is_song_) {
            stopped_music = std::exchange(music_, std::nullopt);
        }
        paused_ = false;
    }
    void wait_for_music() {
        std::unique_lock lock(mutex_);
        started_.wait_for(lock, kStartWait, [this] { return start_ == SongStart::none; });
    }

    std::optional<DevicePosition> song_position() const {
        std::lock_guard lock(position_mutex_);
        return position_;
    }
    std::optional<std::int64_t> song_started_ns() const {
        std::lock_guard lock(position_mutex_);
        return started_at_ns_;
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

    // Where the song started last begins: in the next callback (tracks and
    // music decoded here), or once the mixer plays its music.
    enum class SongStart { none, here, mixer_music };

    // Under mutex_.
    void arm(SongStart start) {
        start_ = start;
        song_on_mixer_ = start == SongStart::mixer_music;
        song_started_ = false;
        std::lock_guard lock(position_mutex_);
        position_.reset();
        started_at_ns_.reset();
    }

    void mix(Uint8* out, int len) {
        const std::int64_t at_ns = callback_clock_ != nullptr ? callback_clock_->now_ns() : 0;
        std::lock_guard lock(mutex_);
        // The music stream mixed the new track's first buffer before this hook
        // runs; the mixer's lock, held around this callback, is re-entrant.
        if (start_ == SongStart::here || (start_ == SongStart::mixer_music && Mix_PlayingMusic())) {
            // The song starts here, at the first sample of this buffer.
            start_ = SongStart::none;
            song_started_ = true;
            if (callback_clock_ != nullptr) {
                std::lock_guard position_lock(position_mutex_);
                started_at_ns_ = at_ns;
            }
            song_frames_ = 0;
            started_.notify_all();
        }
        // A song the mixer plays pauses there, maybe a callback before
        // set_paused: it is not counted on.
        const bool paused =
            paused_ || (start_ == SongStart::none && song_on_mixer_ && Mix_PausedMusic() != 0);
        if (music_ && !(paused && music_is_song_)) {
            music_->mix_into(out, len, device_.format, music_volume_);
        }
        if (paused) {
            return;  // the song's tracks and its count wait where they are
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
    bool song_on_mixer_ = false;  // the song started last is the mixer's music
    bool music_is_song_ = false;  // music_ is the song, not the title music
    bool paused_ = false;
    bool song_started_ = false;
    std::int64_t song_frames_ = 0;
    std::vector<Track> tracks_;
    std::optional<Track> music_;
    // Apart from mutex_, which is held while tracks decode: reading the
    // position never waits for that.
    mutable std::mutex position_mutex_;
    std::optional<DevicePosition> position_;
    std::optional<std::int64_t> started_at_ns_;
    std::atomic<int> first_volume_{SDL_MIX_MAXVOLUME};
    std::atomic<int> other_volume_{SDL_MIX_MAXVOLUME};
    std::atomic<int> music_volume_{SDL_MIX_MAXVOLUME};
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

void Audio::set_gains(const AudioGains& gains) {
    gains_ = gains;
    if (!open_) {
        return;
    }
    tracks_->set_volumes(mixer_volume(gains.song), mixer_volume(gains.voices));
    apply_music_volume();
}

void Audio::apply_music_volume() const {
    const int volume = mixer_volume(stream_ == Stream::music ? gains_.music : gains_.song);
    Mix_VolumeMusic(volume);
    tracks_->set_music_volume(volume);
}

void Audio::play_music(const std::filesystem::path& path, int loops, Stream stream,
                       std::int64_t start_ms, double rate) {
    song_paused_ = false;
    if (!open_) {
        require_readable(path);
        return;
    }
    if (is_mp3_name(path) || rate != 1.0) {
        // Decoded by the game, as the songs' Ogg tracks are: the mixer's own
        // MP3 decoder would print its complaints about damaged frames, and a
        // track at another rate goes through the stretcher.
        Track music(path, is_mp3_name(path) ? open_mp3(path) : open_ogg_vorbis(path),
                    tracks_->device(), loops + 1, start_ms, rate);
        Mix_HaltMusic();
        music_.reset();
        stream_ = stream;
        apply_music_volume();
        tracks_->play_music(std::move(music), stream == Stream::song);
        return;
    }
    MusicPtr music(Mix_LoadMUS(utf8_path(path).c_str()));
    if (!music) {
        throw_audio_load_error(path, Mix_GetError());
    }
    tracks_->play_music(std::nullopt, false);
    Mix_HaltMusic();
    music_ = std::move(music);
    stream_ = stream;
    apply_music_volume();
    tracks_->arm_music();
    // The mixer counts plays, not repeats: -1 would loop forever.
    if (Mix_FadeInMusicPos(music_.get(), loops + 1, 0, static_cast<double>(start_ms) / 1000.0) !=
        0) {
        throw_audio_load_error(path, Mix_GetError());
    }
    tracks_->wait_for_music();
}

void Audio::play_together(const std::vector<std::filesystem::path>& paths, std::int64_t start_ms,
                          double rate) {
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
        tracks.emplace_back(path, open_ogg_vorbis(path), tracks_->device(), 1, start_ms, rate);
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
    tracks_->stop_song();
    if (stream_ == Stream::song) {
        Mix_HaltMusic();
    }
}

void Audio::play_generated_song(std::unique_ptr<SoundFile> sound) {
    song_paused_ = false;
    if (!open_) {
        return;
    }
    std::vector<Track> tracks;
    tracks.emplace_back("a generated sound", std::move(sound), tracks_->device());
    tracks_->play(std::move(tracks));
}

std::optional<std::int64_t> Audio::song_started_ns() const {
    if (!open_) {
        return std::nullopt;
    }
    return tracks_->song_started_ns();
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
