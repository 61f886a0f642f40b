// What every reader of another game's chart hands back.
#pragma once

#include <nlohmann/json.hpp>

#include "chart_import/import_report.hpp"

namespace pelmarino::chart_import {

struct ImportResult {
    nlohmann::ordered_json chart;  // the classic fnf chart document
    ImportReport report;
};

}  // namespace pelmarino::chart_import
