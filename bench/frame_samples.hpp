// Per-frame times of a benchmark loop. Google Benchmark reports the average of
// the iterations of a repetition, which hides the slow frames that a frame
// budget is about; this keeps each frame's CPU time on the thread that draws
// it (the machine is shared, so wall time says more about the neighbours than
// about us; work the game hands to other threads, reading ahead or decoding
// video, runs beside the frame) and its wall time, and reports their median
// and 99th percentile as counters in ms.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace pelmarino::bench {

class FrameSamples {
  public:
    void start() {
        cpu_start_ = now(CLOCK_THREAD_CPUTIME_ID);
        wall_start_ = now(CLOCK_MONOTONIC);
    }
    void stop() {
        cpu_.push_back(now(CLOCK_THREAD_CPUTIME_ID) - cpu_start_);
        wall_.push_back(now(CLOCK_MONOTONIC) - wall_start_);
    }

    // Counters p50_cpu_ms, p99_cpu_ms, p50_real_ms and p99_real_ms, each name
    // after `prefix`.
    void report(benchmark::State& state, const std::string& prefix = "") {
        if (cpu_.empty()) {
            return;
        }
        state.counters[prefix + "p50_cpu_ms"] = percentile_ms(cpu_, 50);
        state.counters[prefix + "p99_cpu_ms"] = percentile_ms(cpu_, 99);
        state.counters[prefix + "p50_real_ms"] = percentile_ms(wall_, 50);
        state.counters[prefix + "p99_real_ms"] = percentile_ms(wall_, 99);
    }

    // Nearest-rank percentile.
    static double percentile_ms(std::vector<std::int64_t> ns, int percent) {
        std::sort(ns.begin(), ns.end());
        const std::size_t rank = (ns.size() * static_cast<std::size_t>(percent) + 99) / 100;
        return static_cast<double>(ns[std::max<std::size_t>(rank, 1) - 1]) / 1e6;
    }

  private:
    static std::int64_t now(clockid_t id) {
        timespec t{};
        clock_gettime(id, &t);
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    }

    std::int64_t cpu_start_ = 0;
    std::int64_t wall_start_ = 0;
    std::vector<std::int64_t> cpu_;
    std::vector<std::int64_t> wall_;
};

}  // namespace pelmarino::bench
