// Any text given as a beatmap imports into a chart the game plays, or fails
// with one error line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chart_import/osu.hpp"
#include "fuzz_import_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    pelmarino::fuzz::check_import(
        [&] { return pelmarino::chart_import::import_osu(text, "fuzz", std::nullopt); });
    return 0;
}
