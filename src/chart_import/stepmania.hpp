// StepMania simfiles (.sm and .ssc): the dance-single chart chosen by its
// difficulty name (the hardest one by default) on the song's time line.
//
// Timing, in rows of 1/48 beat (a measure of any row count is spread over its
// 192 rows, rounded to the nearest row):
// - beat 0 lies at minus #OFFSET seconds; #BPMS gives the tempo from each beat
//   on (the first one from the start);
// - #STOPS: at the beat, time runs on without the chart for the given seconds;
//   a note on that beat comes before the stop;
// - #DELAYS: the same pause, but a note on that beat comes after it;
// - #WARPS (.ssc): the beats from the warp's beat for its length pass in no
//   time; notes on them cannot be hit and are dropped;
// - #FAKES (.ssc): notes in the span cannot be hit and are dropped;
// - a .ssc chart with timing tags of its own plays on its own timing: its
//   #BPMS and #OFFSET, else the song's, and only its own stops, delays, warps
//   and fakes.
// Notes: taps 1; hold 2 and roll 4 heads ended by 3 in the same column (rolls
// become holds); mines M, lifts L, fakes F and keysounds K are dropped and
// counted. Note times are rounded to the nearest millisecond.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chart_import/import_result.hpp"

namespace pelmarino::chart_import {

enum class SimfileKind { sm, ssc };

// `source` names the file in error messages ("{source}:{line}: {cause}").
ImportResult import_stepmania(std::string_view text, std::string_view source, SimfileKind kind,
                              const std::optional<std::string>& difficulty);

}  // namespace pelmarino::chart_import
