// Any text given as an fnf chart of a newer engine imports into a chart the
// game plays, or fails with one error line. Input with a NUL byte is a split
// chart: the chart file before it, the metadata after it.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chart_import/fnf.hpp"
#include "fuzz_import_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto split = text.find('\0');
    pelmarino::fuzz::check_import([&] {
        if (split == std::string_view::npos) {
            return pelmarino::chart_import::import_fnf(text, "fuzz");
        }
        return pelmarino::chart_import::import_fnf_split(text.substr(0, split), "fuzz-chart",
                                                         text.substr(split + 1), "fuzz-metadata",
                                                         std::nullopt);
    });
    return 0;
}
