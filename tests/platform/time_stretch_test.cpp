// The time-stretcher on a steady tone: at every practice rate the tone keeps
// its pitch and lasts as much longer or shorter as the rate says.
#include "platform/time_stretch.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace pelmarino {
namespace {

constexpr int kRate = 44100;

// `seconds` of a stereo sine at `hz`, half the full scale.
std::vector<std::int16_t> tone(double hz, double seconds) {
    const auto frames = static_cast<std::size_t>(seconds * kRate);
    std::vector<std::int16_t> out(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        const double v =
            16000 * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / kRate);
        out[2 * i] = out[2 * i + 1] = static_cast<std::int16_t>(std::lround(v));
    }
    return out;
}

// The left channel's frequency from its rising zero crossings, between the
// first and the last, away from the ends.
double frequency(const std::vector<std::int16_t>& stereo) {
    const std::size_t frames = stereo.size() / 2;
    std::vector<std::size_t> rising;
    for (std::size_t i = frames / 10 + 1; i < frames - frames / 10; ++i) {
        if (stereo[2 * (i - 1)] < 0 && stereo[2 * i] >= 0) {
            rising.push_back(i);
        }
    }
    if (rising.size() < 2) {
        return 0;
    }
    return static_cast<double>(rising.size() - 1) * kRate /
           static_cast<double>(rising.back() - rising.front());
}

class TimeStretchTest : public ::testing::TestWithParam<double> {};

TEST_P(TimeStretchTest, ASteadyToneKeepsItsPitchAndLastsByTheRate) {
    const double rate = GetParam();
    const std::vector<std::int16_t> in = tone(440, 3.0);
    TimeStretch stretch(kRate, 2, rate);
    EXPECT_EQ(stretch.rate(), rate);
    std::vector<std::int16_t> out;
    std::vector<std::int16_t> block(1024 * 2);
    // Fed in buffers as the audio callback decodes them, taken as it plays.
    for (std::size_t at = 0; at < in.size(); at += block.size()) {
        const auto frames = static_cast<int>(std::min(block.size(), in.size() - at) / 2);
        stretch.put(in.data() + at, frames);
        while (stretch.available() > 0) {
            const int got = stretch.take(block.data(), 1024);
            out.insert(out.end(), block.begin(), block.begin() + 2 * got);
        }
    }
    stretch.finish();
    while (stretch.available() > 0) {
        const int got = stretch.take(block.data(), 1024);
        out.insert(out.end(), block.begin(), block.begin() + 2 * got);
    }
    const double seconds = static_cast<double>(out.size() / 2) / kRate;
    EXPECT_NEAR(seconds, 3.0 / rate, 0.05) << rate;
    EXPECT_NEAR(frequency(out), 440.0, 4.4) << rate;
}

INSTANTIATE_TEST_SUITE_P(Rates, TimeStretchTest, ::testing::Values(0.5, 0.75, 1.5, 2.0));

}  // namespace
}  // namespace pelmarino
