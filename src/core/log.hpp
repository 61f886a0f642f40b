// The game's log lines: plain text on standard output, flushed at once so that
// a reader sees every line even when the program ends abruptly.
#pragma once

#include <string_view>

namespace pelmarino {

void log_line(std::string_view line);

}  // namespace pelmarino
