// What practice at another rate costs while a song plays: both tracks of a
// four-minute song (44.1 kHz stereo) through the time-stretcher, as the audio
// thread feeds it. The label gives the share of one core the stretching takes,
// the CPU time over the song's length at that rate.
#include "platform/time_stretch.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

constexpr int kRate = 44100;
constexpr int kChannels = 2;
constexpr int kSongSeconds = 240;
constexpr int kTracks = 2;
constexpr int kChunkFrames = 2048;  // a decoder's read

std::vector<std::int16_t> chunk_of_music() {
    std::vector<std::int16_t> chunk(static_cast<std::size_t>(kChunkFrames * kChannels));
    for (int i = 0; i < kChunkFrames; ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double s = 0.3 * std::sin(2 * std::numbers::pi * 220 * t) +
                         0.2 * std::sin(2 * std::numbers::pi * 330 * t) +
                         0.1 * std::sin(2 * std::numbers::pi * 1760 * t);
        chunk[static_cast<std::size_t>(2 * i)] = static_cast<std::int16_t>(s * 20000);
        chunk[static_cast<std::size_t>(2 * i + 1)] = static_cast<std::int16_t>(s * 18000);
    }
    return chunk;
}

void BM_StretchTwoTrackSong(benchmark::State& state) {
    const double rate = static_cast<double>(state.range(0)) / 100.0;
    const std::vector<std::int16_t> chunk = chunk_of_music();
    std::vector<std::int16_t> out(static_cast<std::size_t>(kChunkFrames * kChannels));
    const int chunks = kSongSeconds * kRate / kChunkFrames;
    for (auto _ : state) {
        for (int track = 0; track < kTracks; ++track) {
            TimeStretch stretch(kRate, kChannels, rate);
            for (int i = 0; i < chunks; ++i) {
                stretch.put(chunk.data(), kChunkFrames);
                while (stretch.take(out.data(), kChunkFrames) > 0) {
                }
            }
            stretch.finish();
            while (stretch.take(out.data(), kChunkFrames) > 0) {
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Played over kSongSeconds / rate seconds of real time.
    state.counters["core_share"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (kSongSeconds / rate),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel("budget:stretch (core_share under 0.15)");
}
BENCHMARK(BM_StretchTwoTrackSong)
    ->Arg(50)
    ->Arg(75)
    ->Arg(150)
    ->Arg(200)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

}  // namespace
}  // namespace pelmarino

BENCHMARK_MAIN();
