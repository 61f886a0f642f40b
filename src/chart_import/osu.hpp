// osu!mania beatmaps (.osu, mode 3) with 4 keys.
//
// A hit object's column is floor(x * 4 / 512) (kept within 0-3); hit circles
// are taps, hold notes (type bit 128) end at the time before the first ':' of
// their extras. Times are milliseconds from the start of the audio, as in the
// chart. The first uninherited timing point gives the tempo, later ones change
// it; inherited points (scroll velocity) are dropped and counted, as are
// sliders and spinners.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "chart_import/import_result.hpp"

namespace pelmarino::chart_import {

ImportResult import_osu(std::string_view text, std::string_view source,
                        const std::optional<std::string>& difficulty);

}  // namespace pelmarino::chart_import
