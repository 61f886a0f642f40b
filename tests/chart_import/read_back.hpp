// Imported charts read back with the game's own chart reader, as the stage
// reads them.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "captured_log.hpp"
#include "chart_import/chart_writer.hpp"
#include "chart_import/import_result.hpp"
#include "core/error.hpp"
#include "core/numeric.hpp"
#include "tools/loader.hpp"

namespace pelmarino::chart_import::testing_support {

// One note as the game plays it.
struct Played {
    std::int64_t time;
    std::string direction;
    double sustain;
    double bpm;

    friend bool operator==(const Played&, const Played&) = default;
    friend std::ostream& operator<<(std::ostream& out, const Played& note) {
        return out << "{" << note.time << " ms, " << note.direction << ", sustain "
                   << format_real(note.sustain) << ", bpm " << format_real(note.bpm) << "}";
    }
};

inline std::vector<Played> played(const std::vector<ChartNoteRecord>& records) {
    std::vector<Played> notes;
    for (const auto& record : records) {
        notes.push_back(Played{record.time, std::string(direction_name(record.direction)),
                               record.sustain, record.bpm});
    }
    return notes;
}

// The written chart through the game's reader (its section lines kept out of
// the test's output).
inline Chart read_back(const ImportResult& result) {
    Chart chart;
    pelmarino::testing_support::log_of(
        [&] { chart = load_fnf_chart_from_text(chart_text(result.chart), "imported.json"); });
    return chart;
}

// The one-line error an import gives, or "no error".
inline std::string error_of(const std::function<void()>& step) {
    try {
        step();
    } catch (const Error& error) {
        return error.what();
    }
    return "no error";
}

}  // namespace pelmarino::chart_import::testing_support
