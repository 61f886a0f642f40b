/*
 * Sorts one side's chart records once, then on each update hands those that have come within reach
 * of the song time to the note handler.
 */
#include "tools/chart_handler.hpp"

#include <algorithm>
#include <limits>

#include "tools/note.hpp"
#include "tools/note_handler.hpp"

namespace pelmarino {

ChartHandler::ChartHandler(std::vector<ChartNoteRecord> chart) : chart_(std::move(chart)) {
    std::stable_sort(
        chart_.begin(), chart_.end(),
        [](const ChartNoteRecord& a, const ChartNoteRecord& b) { return a.time < b.time; });
}

void ChartHandler::update(std::int64_t song_time, NoteHandler& note_handler,
                          std::int64_t prebuffer) {
    // Saturated: a song time near the end of the 64-bit range must not wrap.
    std::int64_t horizon = 0;
    if (__builtin_add_overflow(song_time, prebuffer, &horizon)) {
        horizon = prebuffer > 0 ? std::numeric_limits<std::int64_t>::max()
                                : std::numeric_limits<std::int64_t>::min();
    }
    // The sort lets the loop stop at the first record beyond the horizon. At song time 5000 with a
    // prebuffer of 1000, a record at 6000 spawns and one at 6001 waits.
    while (index_ < chart_.size()) {
        const ChartNoteRecord& record = chart_[index_];
        if (record.time > horizon) {
            break;
        }
        note_handler.add_note(make_note(record));
        ++index_;
    }
}

}  // namespace pelmarino
