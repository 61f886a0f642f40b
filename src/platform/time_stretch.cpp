/*
 * Feeds 16-bit samples to SoundTouch as floats and turns what it gives back into 16-bit again. put
 * and take share one scratch buffer, so the two must not run at once. finish comes after the last
 * put, and take then drains what is left.
 */
#include "platform/time_stretch.hpp"

#include <SoundTouch.h>

#include <algorithm>
#include <cmath>

namespace pelmarino {

TimeStretch::TimeStretch(int sample_rate, int channels, double rate)
    : stretcher_(std::make_unique<soundtouch::SoundTouch>()), channels_(channels), rate_(rate) {
    stretcher_->setSampleRate(static_cast<unsigned>(sample_rate));
    stretcher_->setChannels(static_cast<unsigned>(channels));
    stretcher_->setTempo(rate);
}

TimeStretch::~TimeStretch() = default;

void TimeStretch::put(const std::int16_t* samples, int frames) {
    const auto count = static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_);
    scratch_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        // Full scale becomes -1 up to just under 1: -32768 gives -1.0, 16384 gives 0.5.
        scratch_[i] = static_cast<float>(samples[i]) * (1.0f / 32768.0f);
    }
    stretcher_->putSamples(scratch_.data(), static_cast<unsigned>(frames));
}

void TimeStretch::finish() {
    stretcher_->flush();
}

int TimeStretch::available() const {
    return static_cast<int>(stretcher_->numSamples());
}

int TimeStretch::take(std::int16_t* out, int frames) {
    scratch_.resize(static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels_));
    const auto got = static_cast<int>(
        stretcher_->receiveSamples(scratch_.data(), static_cast<unsigned>(frames)));
    const auto count = static_cast<std::size_t>(got) * static_cast<std::size_t>(channels_);
    for (std::size_t i = 0; i < count; ++i) {
        const float scaled = std::round(scratch_[i] * 32768.0f);
        // A stretched 1.0 scales to 32768, one past the largest sample, so the clamp must come
        // before the cast.
        out[i] = static_cast<std::int16_t>(std::clamp(scaled, -32768.0f, 32767.0f));
    }
    return got;
}

}  // namespace pelmarino
