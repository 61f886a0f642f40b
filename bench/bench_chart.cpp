// Chart loading and section-aware rows at the size of a long, dense song.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tools/loader.hpp"
#include "tools/note.hpp"

namespace {

constexpr int kSections = 400;
constexpr int kNotesPerSection = 250;  // 100,000 notes in all

// A chart shaped like real ones: fractional times, both lane groups, some
// holds, tempo and speed changes, and the usual ignored keys.
std::string make_chart_text() {
    std::string text = R"({"song": {"song": "Bench", "needsVoices": true, "player1": "bf",
        "player2": "dad", "validScore": true, "bpm": 150, "speed": 2.4, "notes": [)";
    double time = 0.0;
    for (int s = 0; s < kSections; ++s) {
        text += s ? ",\n{" : "\n{";
        text += R"("lengthInSteps": 16, "typeOfSection": 0, "altAnim": false, )";
        text += s % 2 ? R"("mustHitSection": true, )" : R"("mustHitSection": false, )";
        if (s % 50 == 25) {
            text += R"("changeBPM": true, "bpm": 150, "scrollSpeed": 2.2, )";
        }
        text += R"("sectionNotes": [)";
        for (int n = 0; n < kNotesPerSection; ++n) {
            time += 6.4;
            const int lane = (s * 7 + n * 3) % 8;
            const double sustain = n % 10 == 0 ? 240.0 : 0.0;
            text += n ? ", [" : "[";
            text += std::to_string(time) + ", " + std::to_string(lane) + ", " +
                    std::to_string(sustain) + "]";
        }
        text += "]}";
    }
    text += R"(], "events": [[0, [["Change Scroll Speed", "1.5", ""]]]]}})";
    return text;
}

const std::string& chart_text() {
    static const std::string text = make_chart_text();
    return text;
}

// Section log lines go to /dev/null while the timed loop runs, so the report
// stays readable and the terminal's speed does not enter the figures.
class QuietStdout {
  public:
    QuietStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        if (std::FILE* null = std::fopen("/dev/null", "w")) {
            dup2(fileno(null), STDOUT_FILENO);
            std::fclose(null);
        }
    }
    ~QuietStdout() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

  private:
    int saved_ = -1;
};

void BM_LoadChartFromMemory(benchmark::State& state) {
    const std::string& text = chart_text();
    QuietStdout quiet;
    for (auto _ : state) {
        auto chart = pelmarino::load_fnf_chart_from_text(text, "bench.json");
        benchmark::DoNotOptimize(chart.player_notes.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(text.size()));
    state.counters["notes"] = kSections * kNotesPerSection;
}
BENCHMARK(BM_LoadChartFromMemory)->Unit(benchmark::kMillisecond);

void BM_LoadChartFromFile(benchmark::State& state) {
    const auto path = std::filesystem::temp_directory_path() / "pelmarino_bench_chart.json";
    {
        std::ofstream file(path, std::ios::binary);
        file << chart_text();
    }
    {
        QuietStdout quiet;
        for (auto _ : state) {
            auto chart = pelmarino::load_chart(path, "fnf");
            benchmark::DoNotOptimize(chart->player_notes.data());
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_LoadChartFromFile)->Unit(benchmark::kMillisecond);

void BM_SectionAwareRows(benchmark::State& state) {
    std::vector<pelmarino::SectionRecord> table;
    QuietStdout quiet;
    {
        auto chart = pelmarino::load_fnf_chart_from_text(chart_text(), "bench.json");
        table = std::move(chart.section_list);
    }
    const std::int64_t song_end = table.back().end_time;
    std::int64_t song_time = 0;
    for (auto _ : state) {
        // One frame's worth of rows: the song time walks the whole song, so the
        // section lookup sees early and late sections alike.
        song_time = (song_time + 997) % song_end;
        double sum = 0.0;
        for (std::int64_t ahead = 0; ahead < 2500; ahead += 100) {
            sum += pelmarino::get_screen_y_fnf(song_time + ahead, song_time, 100.0, table, 250.0);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * 25);
}
BENCHMARK(BM_SectionAwareRows);

// The JSON reader alone on the same text: the floor under chart loading.
void BM_JsonReaderBaseline(benchmark::State& state) {
    const std::string& text = chart_text();
    for (auto _ : state) {
        auto document = pelmarino::ordered_json::parse(text);
        benchmark::DoNotOptimize(document.size());
    }
}
BENCHMARK(BM_JsonReaderBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
