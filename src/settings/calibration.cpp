/*
 * Turns the times of a player's taps into one timing offset, measured against a metronome's beat
 * grid. Each tap past the warm-up becomes a signed error from its nearest beat, negative when
 * early. When the set is full, its spread decides whether the median becomes the result or the run
 * starts over. Once there is a result, the object no longer changes.
 */
#include "settings/calibration.hpp"

#include "settings/settings.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pelmarino::settings {

namespace {

// Offsets are whole milliseconds, within what the settings file takes.
int whole_offset_ms(double ms) {
    // The clamp comes before the rounding, so the cast to int always gets a value in range. Halves
    // round away from zero: 12.5 gives 13 and -12.5 gives -13.
    return static_cast<int>(std::lround(std::clamp(ms, -1.0 * kMaxOffsetMs, 1.0 * kMaxOffsetMs)));
}

}  // namespace

std::int64_t BeatGrid::nearest_index(std::int64_t time_ns) const {
    if (time_ns <= first_ns) {
        return 0;
    }
    const std::int64_t since = time_ns - first_ns;
    // Half a period is added so that the truncating division rounds to the nearest beat. With 600
    // ms beats, 290 ms gives beat 0 and 310 ms beat 1; exactly halfway goes to the later beat.
    return (since + period_ns / 2) / period_ns;
}

std::int64_t BeatGrid::next_index(std::int64_t time_ns) const {
    if (time_ns <= first_ns) {
        return 0;
    }
    // Division rounded up: a time exactly on a beat gives that beat, one nanosecond later gives
    // the next.
    return (time_ns - first_ns + period_ns - 1) / period_ns;
}

double tap_error_ms(const BeatGrid& beats, std::int64_t tap_ns) {
    const std::int64_t beat = beats.beat_ns(beats.nearest_index(tap_ns));
    return static_cast<double>(tap_ns - beat) / 1e6;
}

double median(std::vector<double> values) {
    if (values.empty()) {
        return 0.0;
    }
    const std::size_t middle = values.size() / 2;
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle),
                     values.end());
    const double upper = values[middle];
    if (values.size() % 2 == 1) {
        return upper;
    }
    // nth_element left the smaller half unsorted before `middle`, so its largest value is the
    // other middle one.
    const double lower =
        *std::max_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + upper) / 2.0;
}

double median_absolute_deviation(const std::vector<double>& values) {
    const double centre = median(values);
    std::vector<double> distances;
    distances.reserve(values.size());
    for (const double value : values) {
        distances.push_back(std::fabs(value - centre));
    }
    return median(std::move(distances));
}

TapCalibration::Outcome TapCalibration::tap(std::int64_t time_ns) {
    if (result_ms_) {
        return Outcome::done;  // finished: later taps change nothing
    }
    if (ignored_ < kIgnoredTaps) {
        ++ignored_;
        return Outcome::ignored;
    }
    errors_ms_.push_back(tap_error_ms(beats_, time_ns));
    if (counted() < kCountedTaps) {
        return Outcome::counted;
    }
    const double deviation = median_absolute_deviation(errors_ms_);
    last_deviation_ms_ = deviation;
    if (deviation > kMaxDeviationMs) {
        // The warm-up taps are asked for again too, while last_deviation_ms_ stays to show why the
        // set was refused.
        ignored_ = 0;
        errors_ms_.clear();
        return Outcome::too_uneven;
    }
    result_ms_ = whole_offset_ms(median(errors_ms_));
    return Outcome::done;
}

std::optional<int> TapCalibration::running_offset_ms() const {
    if (errors_ms_.empty()) {
        return std::nullopt;
    }
    return whole_offset_ms(median(errors_ms_));
}

std::vector<std::int16_t> metronome_click(int rate) {
    // 25 ms of a 1.5 kHz tone falling off fast: a sharp onset the ear places
    // well, with no click of its own at the end.
    const int length = std::max(1, rate / 40);
    std::vector<std::int16_t> samples(static_cast<std::size_t>(length));
    const double step = 2.0 * std::numbers::pi * 1500.0 / rate;
    for (int i = 0; i < length; ++i) {
        const double decay = std::exp(-6.0 * i / length);
        const double fade_out = static_cast<double>(length - i) / length;
        samples[static_cast<std::size_t>(i)] =
            static_cast<std::int16_t>(std::lround(20000.0 * decay * fade_out * std::sin(step * i)));
    }
    return samples;
}

}  // namespace pelmarino::settings
