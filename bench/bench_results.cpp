// What the score line and the results panel add to a stage frame at 1280x720:
// the score line drawn each frame while a figure changes every few frames (as
// a dense song does), and a frame under the results once the panel is drawn
// (nothing is drawn again until it changes). The panel's own first drawing is
// timed apart: it happens once, when the song is over.
#include "conductor/results_panel.hpp"
#include "conductor/score_line.hpp"
#include "core/atomic_file.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"
#include "records/records.hpp"

#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <string_view>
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

// Saving the record of a long play (2,000 presses) once the song is over: the
// text made and written atomically to the disk. The stage runs it on a
// background thread, so no frame waits for it; this is what that thread does.
void BM_RecordSave(benchmark::State& state) {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / "pelmarino-bench-records";
    std::filesystem::remove_all(folder);
    records::Play play;
    play.date = "2026-12-18T00:00:00Z";
    for (int i = 0; i < 2000; ++i) {
        play.presses.push_back({DIRECTIONS[static_cast<std::size_t>(i % 4)], 100 + 62 * i,
                                100 + 62 * i + 3.25, Judgement::sick});
    }
    play.counts[0] = 2000;
    play.score = 700'000;
    play.accuracy = 1;
    for (auto _ : state) {
        records::RecordBook book(
            folder, "bench", "{}",
            [](const std::filesystem::path& path, std::string_view text) {
                write_file_atomically(path, text);
            },
            [](const std::string&) {});
        benchmark::DoNotOptimize(book.save(play));
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_RecordSave)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace pelmarino

BENCHMARK_MAIN();
