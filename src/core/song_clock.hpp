// The song clock: song time follows what the audio device has played, not the
// wall clock. The device reports, at each of its callbacks, how many sample
// frames of the song it has been handed and when (on the monotonic clock);
// between reports the clock runs on the monotonic clock at the device's
// measured rate. It never goes back, and it closes any gap to the device
// gradually (a slew of at most 2 ms per 60 fps frame, 12 % of the time
// between readings) instead of jumping.
// Without reports, or when they stop (a stalled device, or none at all), song
// time is the monotonic time since the start.
// A song may start part-way in (practice from a point of it) and play faster
// or slower than written (practice at another rate): song time is then the
// starting point plus the rate times the time played. A paused clock stands
// still until it resumes, where it stopped. No SDL in here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace pelmarino {

// Where the audio device is in the song: `frames` sample frames of it had
// been handed to the device when the callback at `at_ns` began (0 at the
// callback that played its first sample), at `rate` frames a second.
struct DevicePosition {
    std::int64_t frames = 0;
    std::int64_t at_ns = 0;
    int rate = 0;
    bool operator==(const DevicePosition&) const = default;
};

class SongClock {
  public:
    // A gap between the device's reports longer than this is a stall: the clock
    // runs on the monotonic clock until reports come again.
    static constexpr std::int64_t kStallNs = 500'000'000;
    // The most one reading moves the clock away from its run at the device's
    // rate, as a share of the time since the last reading: 2 ms per 60 fps
    // frame. A slow frame may correct more, in proportion.
    static constexpr double kMaxSlew = 0.12;
    // Rates measured outside these bounds are taken as these.
    static constexpr double kMinRate = 0.75;
    static constexpr double kMaxRate = 1.25;

    // Song time `origin_ms` is at `start_ns` on the monotonic clock, where
    // the device's first reported frame plays; from there `playback_rate` ms
    // of the song pass for each ms played.
    explicit SongClock(std::int64_t start_ns, std::int64_t origin_ms = 0,
                       double playback_rate = 1.0);

    // A report from the device. Reports older than the last one, or taken
    // before the last resume, or while paused, are ignored.
    void report(const DevicePosition& position);
    // Song time in ns at `now_ns` on the monotonic clock: never less than the
    // last answer.
    std::int64_t song_time_ns(std::int64_t now_ns);
    // The same in whole ms, rounded down: with a device that keeps time (or
    // none), the monotonic clock's ms at `now_ns` minus its ms at the start.
    std::int64_t song_time_ms(std::int64_t now_ns);

    // Stops the clock at its song time at `now_ns`: every reading until the
    // resume gives exactly that time.
    void pause(std::int64_t now_ns);
    // Runs on from the song time it stopped at, as of `now_ns`. The device's
    // reports start a new line: those from before the pause say nothing of
    // where the resumed sound is.
    void resume(std::int64_t now_ns);
    bool paused() const { return paused_; }
    double playback_rate() const { return playback_rate_; }

    // Whether the last reading followed the device (false: the monotonic clock).
    bool following_device() const { return following_device_; }
    // The device's rate against the monotonic clock (1: keeps time).
    double device_rate() const { return rate_; }

  private:
    static constexpr std::size_t kWindow = 128;
    // The reports behind a rate are at least this far apart; fewer give the last rate.
    static constexpr std::int64_t kMinFitSpanNs = 500'000'000;

    struct Sample {
        std::int64_t at_ns;
        double song_ns;  // the device's song time at at_ns
    };

    void fit();
    double device_song_ns(std::int64_t now_ns) const;
    // The time played at `now_ns`: the device's time, carried on and slewed.
    std::int64_t played_ns(std::int64_t now_ns);
    std::int64_t song_ns_of(std::int64_t played) const;

    std::array<Sample, kWindow> samples_{};
    std::size_t first_ = 0;
    std::size_t count_ = 0;
    bool has_report_ = false;
    DevicePosition last_report_{};

    // The line through the window's reports: song_ns = fit_song_ns_ + (t - fit_at_ns_) * rate_.
    double rate_ = 1.0;
    std::int64_t fit_at_ns_ = 0;
    double fit_song_ns_ = 0.0;

    std::int64_t origin_ns_;
    double playback_rate_;
    std::int64_t last_now_ns_;
    std::int64_t played_ns_ = 0;
    bool following_device_ = false;
    bool paused_ = false;
    // Reports timestamped before this (the last resume) are stale.
    std::int64_t reports_from_ns_;
};

}  // namespace pelmarino
