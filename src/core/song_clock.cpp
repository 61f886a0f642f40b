/*
 * Keeps song time from two inputs. report() adds the device's positions to a ring of samples and
 * refits a line through them; each reading while running advances the time played towards that
 * line, or by the monotonic clock alone when reports are absent or stale. Readings change state,
 * because the next one measures its step from the last. The playback rate and the origin are
 * applied afterwards, to the time played.
 */
#include "core/song_clock.hpp"

#include <algorithm>
#include <cmath>

#include "core/numeric.hpp"

namespace pelmarino {

SongClock::SongClock(std::int64_t start_ns, std::int64_t origin_ms, double playback_rate)
    : origin_ns_(origin_ms * 1'000'000),
      playback_rate_(playback_rate),
      last_now_ns_(start_ns),
      reports_from_ns_(start_ns) {}

void SongClock::report(const DevicePosition& position) {
    if (position.rate <= 0 || position.frames < 0 || paused_ || position.at_ns < reports_from_ns_) {
        return;
    }
    if (has_report_) {
        if (position.at_ns <= last_report_.at_ns) {
            return;
        }
        // A device that stopped for a while, or started over, begins a new line;
        // its rate is remembered.
        if (position.at_ns - last_report_.at_ns > kStallNs ||
            position.frames < last_report_.frames || position.rate != last_report_.rate) {
            // first_ can stay where it is, since the window is read relative to it. The one sample
            // added next spans no time, so fit() keeps the old rate.
            count_ = 0;
        }
    }
    const double song_ns = static_cast<double>(position.frames) * 1e9 / position.rate;
    if (count_ == kWindow) {
        // Dropping the oldest sample of a full ring frees the slot that the new one is written to.
        first_ = (first_ + 1) % kWindow;
        --count_;
    }
    samples_[(first_ + count_) % kWindow] = Sample{position.at_ns, song_ns};
    ++count_;
    has_report_ = true;
    last_report_ = position;
    fit();
}

void SongClock::fit() {
    // Least squares over the window: callbacks come a little early or late, the
    // line through many of them does not.
    const Sample& first = samples_[first_];
    const Sample& last = samples_[(first_ + count_ - 1) % kWindow];
    double mean_x = 0;
    double mean_y = 0;
    for (std::size_t i = 0; i < count_; ++i) {
        const Sample& s = samples_[(first_ + i) % kWindow];
        // Times are taken relative to the first sample, which keeps the numbers small enough for
        // precise sums.
        mean_x += static_cast<double>(s.at_ns - first.at_ns);
        mean_y += s.song_ns;
    }
    mean_x /= static_cast<double>(count_);
    mean_y /= static_cast<double>(count_);
    // Over a short span, early or late callbacks would distort the slope. The test also keeps sxx
    // above zero for the division.
    if (last.at_ns - first.at_ns >= kMinFitSpanNs) {
        double sxy = 0;
        double sxx = 0;
        for (std::size_t i = 0; i < count_; ++i) {
            const Sample& s = samples_[(first_ + i) % kWindow];
            const double dx = static_cast<double>(s.at_ns - first.at_ns) - mean_x;
            sxy += dx * (s.song_ns - mean_y);
            sxx += dx * dx;
        }
        rate_ = std::clamp(sxy / sxx, kMinRate, kMaxRate);
    }
    fit_at_ns_ = first.at_ns;
    // The line passes through both means, so this is its value at the first sample, where x is 0.
    fit_song_ns_ = mean_y - mean_x * rate_;
}

double SongClock::device_song_ns(std::int64_t now_ns) const {
    return fit_song_ns_ + static_cast<double>(now_ns - fit_at_ns_) * rate_;
}

std::int64_t SongClock::played_ns(std::int64_t now_ns) {
    // A reading earlier than the last one counts as the same moment, so dt is never negative and
    // the clamp bounds below stay in order.
    now_ns = std::max(now_ns, last_now_ns_);
    const std::int64_t dt = now_ns - last_now_ns_;
    last_now_ns_ = now_ns;
    following_device_ = has_report_ && now_ns - last_report_.at_ns <= kStallNs;
    if (!following_device_) {
        played_ns_ += dt;
        return played_ns_;
    }
    const double predicted = static_cast<double>(played_ns_) + static_cast<double>(dt) * rate_;
    // For a dt of 16 ms the limit is 1.92 ms: at rate 1, with the device 5 ms ahead of the
    // prediction, the time played moves on by 17.92 ms.
    const double limit = static_cast<double>(dt) * kMaxSlew;
    const double next = predicted + std::clamp(device_song_ns(now_ns) - predicted, -limit, limit);
    played_ns_ = std::max(played_ns_, static_cast<std::int64_t>(std::llround(next)));
    return played_ns_;
}

std::int64_t SongClock::song_ns_of(std::int64_t played) const {
    // Exact at rate 1: a double holds every whole ns of a song.
    return origin_ns_ +
           static_cast<std::int64_t>(std::llround(static_cast<double>(played) * playback_rate_));
}

std::int64_t SongClock::song_time_ns(std::int64_t now_ns) {
    return song_ns_of(paused_ ? played_ns_ : played_ns(now_ns));
}

void SongClock::pause(std::int64_t now_ns) {
    if (!paused_) {
        // Called for its effect: it brings played_ns_ up to now, and readings during the pause
        // return that value.
        played_ns(now_ns);
        paused_ = true;
    }
}

void SongClock::resume(std::int64_t now_ns) {
    if (!paused_) {
        return;
    }
    paused_ = false;
    // The next step is measured from here, so the length of the pause is not counted as played.
    last_now_ns_ = std::max(now_ns, last_now_ns_);
    reports_from_ns_ = last_now_ns_;
    // Until the resumed device reports, the monotonic clock carries the time;
    // its rate is kept.
    has_report_ = false;
    count_ = 0;
    first_ = 0;
    following_device_ = false;
}

std::int64_t SongClock::song_time_ms(std::int64_t now_ns) {
    return floor_div(song_time_ns(now_ns), 1'000'000);
}

}  // namespace pelmarino
