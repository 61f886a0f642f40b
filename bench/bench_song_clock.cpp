// What the song clock costs a stage frame: one reading as the stage takes it
// (the device's latest report, then the song time), against the reading it
// replaces (the clock's ms minus the start's), and the device's report read
// from an open audio device.
#include "platform/audio.hpp"
#include "platform/clock.hpp"
#include "platform/platform.hpp"
#include "core/song_clock.hpp"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace pelmarino {
namespace {

constexpr std::int64_t kFrameNs = 16'666'667;
constexpr std::int64_t kCallbackNs = 23'219'955;  // 1024 frames at 44.1 kHz

// The old reading: the tick counter minus the start tick.
void BM_TickReading(benchmark::State& state) {
    std::int64_t now = 0;
    const std::int64_t start_ms = 0;
    for (auto _ : state) {
        now += kFrameNs;
        benchmark::DoNotOptimize(now / 1'000'000 - start_ms);
    }
}
BENCHMARK(BM_TickReading);

// A frame's reading of the song clock fed by a device that reports every
// callback: a new report most frames, so the fit over the window is redone.
void BM_SongClockReading(benchmark::State& state) {
    SongClock clock(0);
    std::int64_t now = 0;
    std::int64_t next_callback = 0;
    std::int64_t frames = 0;
    for (auto _ : state) {
        now += kFrameNs;
        while (next_callback <= now) {
            clock.report({frames, next_callback, 44100});
            frames += 1024;
            next_callback += kCallbackNs;
        }
        benchmark::DoNotOptimize(clock.song_time_ms(now));
    }
}
BENCHMARK(BM_SongClockReading);

// The stage's read of the device's report: a short lock shared with the audio thread.
void BM_DevicePositionRead(benchmark::State& state) {
    Platform platform;
    RealClock clock;
    Audio audio(clock);
    for (auto _ : state) {
        benchmark::DoNotOptimize(audio.song_position());
    }
}
BENCHMARK(BM_DevicePositionRead);

}  // namespace
}  // namespace pelmarino

BENCHMARK_MAIN();
