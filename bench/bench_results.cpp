// What the score line and the results panel add to a stage frame at 1280x720:
// the score line drawn each frame while a figure changes every few frames (as
// a dense song does), and a frame under the results once the panel is drawn
// (nothing is drawn again until it changes). The panel's own first drawing is
// timed apart: it happens once, when the song is over.
#include "conductor/results_panel.hpp"
#include "conductor/score_line.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"

#include <benchmark/benchmark.h>

#include <vector>

namespace pelmarino {
namespace {

std::vector<ChartNoteRecord> dense_chart(int notes) {
    std::vector<ChartNoteRecord> chart;
    for (int i = 0; i < notes; ++i) {
        ChartNoteRecord note;
        note.direction = DIRECTIONS[static_cast<std::size_t>(i % 4)];
        note.time = 100 + 62 * i;  // 16 notes a second
        chart.push_back(note);
    }
    return chart;
}

// A 60 fps frame's score line: the tally moves on 16.7 ms, so a note goes by
// about every fourth frame and the line is rendered again then.
void BM_ScoreLineFrame(benchmark::State& state) {
    Platform platform;
    const SurfacePtr screen = make_surface(1280, 720);
    const std::vector<ChartNoteRecord> chart = dense_chart(100'000);
    ScoreTally tally(chart);
    ScoreLine line;
    double now = 0;
    for (auto _ : state) {
        now += 1000.0 / 60;
        tally.pass(now);
        line.draw(*screen, tally, 350, 676);
    }
    state.counters["renders"] = line.renders();
}
BENCHMARK(BM_ScoreLineFrame)->Unit(benchmark::kMicrosecond);

// The results panel's one drawing over the stage, when the song is over.
void BM_ResultsPanelFirstDraw(benchmark::State& state) {
    Platform platform;
    const SurfacePtr screen = make_surface(1280, 720);
    const std::vector<ChartNoteRecord> chart = dense_chart(500);
    ScoreTally tally(chart);
    tally.pass(1e9);
    ResultsPanel panel("bench", "{}", {});
    panel.show(tally);
    for (auto _ : state) {
        panel.draw(*screen);
    }
}
BENCHMARK(BM_ResultsPanelFirstDraw)->Unit(benchmark::kMicrosecond);

// A frame under the panel: the loop asks whether it changed, and it did not.
void BM_ResultsPanelFrame(benchmark::State& state) {
    Platform platform;
    const SurfacePtr screen = make_surface(1280, 720);
    const std::vector<ChartNoteRecord> chart = dense_chart(500);
    ScoreTally tally(chart);
    tally.pass(1e9);
    ResultsPanel panel("bench", "{}", {});
    panel.show(tally);
    panel.draw(*screen);
    for (auto _ : state) {
        if (panel.needs_drawing()) {
            panel.draw(*screen);
        }
        benchmark::DoNotOptimize(panel.needs_drawing());
    }
}
BENCHMARK(BM_ResultsPanelFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmarino

BENCHMARK_MAIN();
