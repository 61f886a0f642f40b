// Any text given as a chart must load or fail with an Error: never crash.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "check/content_check.hpp"
#include "fuzz_check.hpp"
#include "core/error.hpp"
#include "tools/event_handler.hpp"
#include "tools/loader.hpp"
#include "tools/note.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // The checker's reading of an "fnf" chart: the reader's first fault, if
    // any, is among its findings.
    {
        std::string refusal;
        try {
            (void)pelmarino::load_fnf_chart_from_text(text, "chart.json");
        } catch (const pelmarino::Error& error) {
            refusal = error.what();
        }
        const auto findings = pelmarino::check::check_chart_text(text, "chart.json");
        pelmarino::fuzz::check_findings(findings, text, !refusal.empty());
        if (!refusal.empty()) {
            bool found = false;
            for (const auto& finding : findings) {
                const std::string shown = "chart.json: " + finding.message;
                const bool after_line =
                    refusal.starts_with("chart.json: line ") && refusal.ends_with(finding.message);
                found = found || shown == refusal || after_line;
            }
            pelmarino::fuzz::check(found);
        }
    }
    try {
        // The length picks the format so that both readers see every input shape.
        auto chart = pelmarino::load_chart_from_text(text, size % 2 ? "fnf" : "default", "fuzz");
        if (!chart) {
            return 0;
        }
        for (const auto& record : chart->player_notes) {
            const auto note = pelmarino::make_note(record);
            (void)note.head_position(0, 100.0, 0.0);
            if (!chart->section_list.empty()) {
                (void)pelmarino::get_screen_y_fnf(record.time, 1000, 100.0, chart->section_list);
            }
        }
        pelmarino::EventHandler events(chart->events);
        events.update(0);
        events.update(std::int64_t{1} << 40);
    } catch (const pelmarino::Error& error) {
        pelmarino::fuzz::check_one_line(error);
    }
    return 0;
}
