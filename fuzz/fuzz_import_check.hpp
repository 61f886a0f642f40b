// What every chart the converter writes must be: a chart the game's reader
// accepts whose events the game can play.
#pragma once

#include <cstdint>

#include "chart_import/chart_writer.hpp"
#include "chart_import/import_result.hpp"
#include "fuzz_check.hpp"
#include "core/error.hpp"
#include "tools/event_handler.hpp"
#include "tools/loader.hpp"

namespace pelmarino::fuzz {

inline void check_imported(const chart_import::ImportResult& result) {
    try {
        const Chart chart =
            load_fnf_chart_from_text(chart_import::chart_text(result.chart), "imported");
        EventHandler events(chart.events);
        events.update(std::int64_t{1} << 50);
        check(chart.player_notes.size() == result.report.player_notes);
        check(chart.opponent_notes.size() == result.report.opponent_notes);
    } catch (const Error&) {
        // The game would refuse what the converter wrote.
        __builtin_trap();
    }
}

// Runs an import: it either gives a chart the game plays or one error line.
template <typename Import>
void check_import(Import&& import) {
    try {
        check_imported(import());
    } catch (const Error& error) {
        check_one_line(error);
    }
}

}  // namespace pelmarino::fuzz
