// Reading the player's settings at start-up: the whole file as the programs
// read it (SDL's names checked), and one with a fault in every setting.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "gui/player_settings.hpp"
#include "settings/settings.hpp"

namespace {

namespace fs = std::filesystem;

// Every setting away from its default, and keys another version would know.
constexpr const char* kFullFile = R"({
  "keys": {"left": ["J", "Keypad 4"], "down": ["K", "Down"], "up": ["I", "Up"], "right": ["L", "Right"]},
  "pad": {"left": ["dpleft", "x"], "down": ["dpdown", "a"], "up": ["dpup", "y"], "right": ["dpright", "b"]},
  "volume": {"master": 80, "music": 40, "instrumental": 90, "voices": 70},
  "typing_speed": 1.5,
  "reduce_flashing": true,
  "downscroll": true,
  "audio_offset_ms": 42,
  "visual_offset_ms": -8,
  "theme": {"name": "night", "accent": [12, 34, 56]}
}
)";

// Well-formed JSON throughout, so parsing succeeds and the faults lie in the keys and values:
// misspelt names such as "lfet" and "mastr", words where the full file has numbers or booleans,
// and numbers such as 300 and -1.
constexpr const char* kFaultyFile = R"({
  "keys": {"left": ["J", "K", "L"], "down": ["Nope"], "lfet": ["A"]},
  "pad": {"left": ["dpleftt"], "down": 3},
  "volume": {"master": 300, "music": "loud", "mastr": 5},
  "typing_speed": -1,
  "reduce_flashing": "yes",
  "downscrol": true,
  "audio_offset_ms": 5000,
  "visual_offset_ms": 1.5
}
)";

// The process id in the name keeps two runs at once from overwriting each other's file. Within one
// process the same name gives the same path, and the file is written anew.
fs::path write_file(const char* name, const char* text) {
    const fs::path path = fs::temp_directory_path() /
                          (std::string(name) + "-" + std::to_string(::getpid()) + ".json");
    // The unnamed stream is destroyed at the end of this statement, so the text is flushed and the
    // file closed before the path is handed out.
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

// The bind names are made once, before the loop, so the timing covers only the reads. Each
// iteration loads the file again from the path.
void load(benchmark::State& state, const char* text) {
    const fs::path path = write_file("bench-settings", text);
    const pelmarino::settings::BindNames names = pelmarino::gui::sdl_bind_names();
    int warnings = 0;
    for (auto _ : state) {
        const auto settings = pelmarino::settings::load_settings(
            path, [&](const std::string&) { ++warnings; }, names);
        benchmark::DoNotOptimize(settings);
    }
    // The count runs over all iterations and kAvgIterations divides it by them: 5,000 warnings in
    // 1,000 reads show as 5.
    state.counters["warnings_per_read"] =
        benchmark::Counter(warnings, benchmark::Counter::kAvgIterations);
    fs::remove(path);
}

void BM_ReadSettingsFile(benchmark::State& state) {
    load(state, kFullFile);
}
BENCHMARK(BM_ReadSettingsFile)->Unit(benchmark::kMicrosecond);

void BM_ReadSettingsFileWithAFaultInEverySetting(benchmark::State& state) {
    load(state, kFaultyFile);
}
BENCHMARK(BM_ReadSettingsFileWithAFaultInEverySetting)->Unit(benchmark::kMicrosecond);

void BM_WriteSettingsText(benchmark::State& state) {
    const pelmarino::settings::Settings settings;
    for (auto _ : state) {
        benchmark::DoNotOptimize(pelmarino::settings::to_json_text(settings));
    }
}
BENCHMARK(BM_WriteSettingsText)->Unit(benchmark::kMicrosecond);

}  // namespace
