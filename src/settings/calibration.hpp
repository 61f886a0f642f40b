// The maths of calibrating the two timing offsets: a metronome's beats on a
// fixed grid, the player's taps against them, and the offset they come to.
// The player taps on every beat; the first taps are ignored while the player
// finds the beat, then each tap's error is its time minus the time of its
// nearest beat. The offset is the median of the errors, accepted only when the
// taps agree: their median absolute deviation at most kMaxDeviationMs.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace pelmarino::settings {

inline constexpr std::int64_t kBeatPeriodNs = 600'000'000;  // 100 beats a minute
inline constexpr int kIgnoredTaps = 4;
inline constexpr int kCountedTaps = 28;
inline constexpr double kMaxDeviationMs = 30.0;

// Beat k sounds (or shows) at first_ns + k × period_ns, k = 0, 1, 2 ...
struct BeatGrid {
    std::int64_t first_ns = 0;
    std::int64_t period_ns = kBeatPeriodNs;

    std::int64_t beat_ns(std::int64_t index) const { return first_ns + index * period_ns; }
    // The index of the beat nearest to `time_ns` (beat 0 for any time before it).
    std::int64_t nearest_index(std::int64_t time_ns) const;
    // The first beat at or after `time_ns`.
    std::int64_t next_index(std::int64_t time_ns) const;
};

// A tap's time minus its nearest beat's time, in milliseconds.
double tap_error_ms(const BeatGrid& beats, std::int64_t tap_ns);

// The middle value (the mean of the two middle ones for an even count); 0 for none.
double median(std::vector<double> values);
// The median of the distances from the median.
double median_absolute_deviation(const std::vector<double>& values);

// One run of taps to one offset.
class TapCalibration {
  public:
    enum class Outcome {
        ignored,     // one of the first taps, not counted
        counted,     // counted; more are needed
        done,        // the last one needed: result() holds the offset
        too_uneven,  // the last one needed, but the taps disagree: counting starts again
    };

    explicit TapCalibration(BeatGrid beats) : beats_(beats) {}

    Outcome tap(std::int64_t time_ns);

    int ignored() const { return ignored_; }
    int counted() const { return static_cast<int>(errors_ms_.size()); }
    // The median of the errors counted so far, in whole milliseconds.
    std::optional<int> running_offset_ms() const;
    // The offset, once kCountedTaps taps agreed.
    std::optional<int> result_ms() const { return result_ms_; }
    // The deviation of the last full set of taps, accepted or not.
    std::optional<double> last_deviation_ms() const { return last_deviation_ms_; }
    const BeatGrid& beats() const { return beats_; }

  private:
    BeatGrid beats_;
    int ignored_ = 0;
    std::vector<double> errors_ms_;
    std::optional<int> result_ms_;
    std::optional<double> last_deviation_ms_;
};

// The metronome's click: a short decaying tone, mono signed 16-bit at `rate`.
std::vector<std::int16_t> metronome_click(int rate);

}  // namespace pelmarino::settings
