// A test song's track: quiet noise, so that it is coded like music, with one
// loud click whose place in what reaches the speakers can be found to the sample.
#pragma once

#include "generator/audio.hpp"

#include <cmath>
#include <cstddef>
#include <cstdint>

namespace pelmarino::testing_support {

// A track of quiet noise (so that it is coded like music) with one loud
// click, a 3 ms burst of 1 kHz, starting at `click_at` seconds.
inline pelmarino::demo::Buffer click_track(double seconds, double click_at) {
    pelmarino::demo::Buffer track(seconds);
    std::uint32_t seed = 12345;
    for (std::size_t i = 0; i < track.frames(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = 0.01f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
        track.left[i] = noise;
        track.right[i] = noise;
    }
    const auto first = static_cast<std::size_t>(click_at * pelmarino::demo::kSampleRate);
    for (std::size_t i = 0; i < pelmarino::demo::kSampleRate * 3 / 1000; ++i) {
        const float click = 0.9f * static_cast<float>(std::sin(2 * 3.14159265358979 * 1000.0 *
                                                               static_cast<double>(i) /
                                                               pelmarino::demo::kSampleRate));
        track.left[first + i] = click;
        track.right[first + i] = click;
    }
    return track;
}

}  // namespace pelmarino::testing_support
