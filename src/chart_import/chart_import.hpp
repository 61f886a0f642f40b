// The converter: a chart file of another rhythm game in, the classic fnf chart
// the game reads out, and a report of what came along and what did not.
#pragma once

#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <vector>

#include "chart_import/import_result.hpp"

namespace pelmarino::chart_import {

// Reads `input` by its name: .sm and .ssc (StepMania), .osu (osu!mania),
// NAME-chart.json with NAME-metadata.json beside it (and the other way
// round), any other .json as a classic fnf chart. Throws an Error naming the
// file (and line) on anything it cannot read.
ImportResult import_chart_file(const std::filesystem::path& input,
                               const std::optional<std::string>& difficulty);

// Writes the chart document; an Error names the file when it cannot.
void write_chart_file(const nlohmann::ordered_json& chart, const std::filesystem::path& output);

// `pelmarino-chart` with its arguments (without the program name): the report
// on `out`, one error line on `err`; returns the exit status (0 done, 1 bad
// input, 2 bad usage). `import INPUT OUTPUT.json` writes the chart alone;
// `import INPUT --into CONTENT_DIR` makes the song `assets/minigame/songs/NAME/`
// there, chart and audio (NAME from --song, else from the title), and replaces
// an existing one only with --force.
int run_chart_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

inline constexpr const char* CHART_USAGE =
    "usage: pelmarino-chart import INPUT (OUTPUT.json | --into CONTENT_DIR [--song NAME] "
    "[--force]) [--difficulty NAME]";

}  // namespace pelmarino::chart_import
