// Any text given as a simfile imports into a chart the game plays, or fails
// with one error line.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "chart_import/stepmania.hpp"
#include "fuzz_import_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    using pelmarino::chart_import::SimfileKind;
    // The length picks the dialect so that both readers see every input shape.
    pelmarino::fuzz::check_import([&] {
        return pelmarino::chart_import::import_stepmania(
            text, "fuzz", size % 2 ? SimfileKind::ssc : SimfileKind::sm, std::nullopt);
    });
    return 0;
}
