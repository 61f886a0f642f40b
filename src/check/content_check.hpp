// The content checker: reads everything the game would read from a content
// folder (the story, every game page's song with its chart, audio and videos,
// the stage's atlases, the shell's fonts, images and music) without a window
// or an audio device, and gives every finding at once with its place. The
// rules are the game's own readers, run with a sink that collects instead of
// stopping at the first fault.
#pragma once

#include "core/closest_word.hpp"
#include "core/fault_sink.hpp"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace pelmarino::check {

struct Finding {
    std::string file;  // relative to the content folder, with forward slashes
    int line = 1;
    int column = 1;  // in characters
    Severity severity = Severity::error;
    std::string message;

    friend bool operator==(const Finding&, const Finding&) = default;
};

// Every finding of the folder, sorted by file, line and column, each once.
// Needs no platform of the caller's: files are decoded on SDL's dummy drivers.
std::vector<Finding> check_content(const std::filesystem::path& content_dir);

// The findings of a story script or a chart from their text alone, without
// the files they name: for fuzzing and for tests of the rules.
std::vector<Finding> check_story_text(std::string_view text);
std::vector<Finding> check_chart_text(std::string_view text, const std::string& file);

// "FILE:LINE:COL: error|warning: MESSAGE", one line each.
std::string format_findings(const std::vector<Finding>& findings);
// The same as a JSON array of {"file", "line", "column", "severity", "message"}.
nlohmann::ordered_json findings_to_json(const std::vector<Finding>& findings);
std::vector<Finding> findings_from_json(const nlohmann::ordered_json& array);
// "N errors, M warnings in DIR" (singular where it is one).
std::string summary_line(const std::vector<Finding>& findings, std::string_view dir);

// The checker names the closest known key of a misspelt one.
using pelmarino::closest_word;

}  // namespace pelmarino::check
