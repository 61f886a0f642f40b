// How evenly the frame limiter paces a 60 fps loop on the real clock: ten
// seconds of frames that each do about as much work as a stage frame may
// (2 ms of CPU), and the distribution of the time between one tick's return
// and the next against the 16.67 ms period. Runs once, whatever repetitions
// are asked for: the sample is the 600 frames.
#include "frame_samples.hpp"
#include "platform/clock.hpp"
#include "platform/platform.hpp"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <ctime>
#include <vector>

namespace pelmarino {
namespace {

constexpr int kFps = 60;
constexpr std::int64_t kSeconds = 10;
constexpr std::int64_t kWorkNs = 2'000'000;

std::int64_t cpu_ns() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

// Burns CPU time, not wall time, so that a busy machine stretches the frame as
// it would stretch real work.
void work(std::int64_t ns) {
    const std::int64_t until = cpu_ns() + ns;
    volatile std::uint64_t sink = 0;
    while (cpu_ns() < until) {
        for (int i = 0; i < 1000; ++i) {
            sink = sink + static_cast<std::uint64_t>(i);
        }
    }
}

void BM_FramePacing(benchmark::State& state) {
    Platform platform;
    RealClock clock;
    const double period_ns = 1e9 / kFps;
    std::vector<std::int64_t> errors;
    std::int64_t worst_late = 0;
    std::int64_t deltas_ms = 0;
    for (auto _ : state) {
        FrameLimiter limiter(clock);
        std::int64_t last = clock.now_ns();
        const std::int64_t end = last + kSeconds * 1'000'000'000;
        while (clock.now_ns() < end) {
            work(kWorkNs);
            deltas_ms += limiter.tick(kFps);
            const std::int64_t now = clock.now_ns();
            const double off = static_cast<double>(now - last) - period_ns;
            errors.push_back(static_cast<std::int64_t>(std::llround(std::abs(off))));
            worst_late = std::max(worst_late, static_cast<std::int64_t>(off));
            last = now;
        }
    }
    state.counters["frames"] = static_cast<double>(errors.size());
    state.counters["p50_err_ms"] = bench::FrameSamples::percentile_ms(errors, 50);
    state.counters["p99_err_ms"] = bench::FrameSamples::percentile_ms(errors, 99);
    state.counters["max_err_ms"] = bench::FrameSamples::percentile_ms(errors, 100);
    state.counters["worst_late_ms"] = static_cast<double>(worst_late) / 1e6;
    // The deltas the loop was handed, per frame: 16.67 when nothing drifted.
    state.counters["mean_dt_ms"] =
        static_cast<double>(deltas_ms) / static_cast<double>(errors.size());
    state.SetLabel("pacing");
}
BENCHMARK(BM_FramePacing)
    ->Iterations(1)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace pelmarino

BENCHMARK_MAIN();
