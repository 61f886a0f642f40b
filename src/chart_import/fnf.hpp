// fnf charts of newer engines, brought back to the classic form.
//
// - The classic form with typed notes ([time, lane, sustain, type]) and an
//   "events" list: notes whose type only changes an animation ("Alt
//   Animation", "Hey!", "GF Sing", "No Animation", or no type) stay plain
//   notes; notes of any other type are dropped and counted by type. Event
//   notes ([time, -1, name, first, second]) join the events list; events the
//   game cannot read are dropped and counted. Sections keep their sides and
//   tempo; "sectionBeats" becomes "lengthInSteps".
// - The split form: NAME-chart.json ("notes" and "scrollSpeed" per
//   difficulty; notes {"t": ms, "d": direction, "l": length, "k": kind},
//   directions 0-3 the player's and 4-7 the opponent's) with NAME-metadata.json
//   beside it ("timeChanges" with "t" and "bpm"; "playData" "difficulties").
//   The difficulty is the one asked for, else the first the metadata lists.
//   Its events (camera focus and the like) are dropped and counted.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chart_import/import_result.hpp"

namespace pelmarino::chart_import {

ImportResult import_fnf(std::string_view text, std::string_view source);

ImportResult import_fnf_split(std::string_view chart_text, std::string_view chart_source,
                              std::string_view metadata_text, std::string_view metadata_source,
                              const std::optional<std::string>& difficulty);

// Whether a note type only changes how a character animates.
bool animation_only(std::string_view type);

}  // namespace pelmarino::chart_import
