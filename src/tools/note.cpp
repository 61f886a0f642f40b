/*
 * Turns times into screen rows: the hit line plus the milliseconds between a note and the song
 * time, multiplied by a rate in pixels per millisecond. Live notes take that rate from their own
 * tempo and speed, the section-aware variant from the section table. Nothing here keeps state or
 * changes a note.
 */
#include "tools/note.hpp"

#include <algorithm>

#include "core/error.hpp"
#include "core/numeric.hpp"

namespace pelmarino {

// At 120 bpm a beat lasts 500 ms, so 100 pixels per beat at speed 1 give 0.2 pixels per
// millisecond: a note 1000 ms ahead lies 200 pixels below the hit line.
double scroll_rate(double bpm, double speed_factor, double base_pixels_per_beat) {
    const double ms_per_beat = 60000.0 / bpm;
    const double pixels_per_beat = base_pixels_per_beat * speed_factor;
    return pixels_per_beat / ms_per_beat;
}

namespace {

// Times are subtracted as reals: chart times may sit at the ends of the 64-bit
// range, where a whole-number difference would overflow.
double ms_between(std::int64_t later, std::int64_t earlier) {
    return static_cast<double>(later) - static_cast<double>(earlier);
}

}  // namespace

double Note::get_screen_y(std::int64_t song_time, double hit_y, double base_pixels_per_beat) const {
    const double rate = scroll_rate(bpm, song_speed, base_pixels_per_beat);
    return hit_y + ms_between(time_ms, song_time) * rate;
}

double Note::get_tail_screen_y(std::int64_t song_time, double hit_y,
                               double base_pixels_per_beat) const {
    const double rate = scroll_rate(bpm, song_speed, base_pixels_per_beat);
    return hit_y +
           (static_cast<double>(time_ms) + sustain_ms - static_cast<double>(song_time)) * rate;
}

std::optional<NotePosition> Note::head_position(std::int64_t song_time, double hit_y,
                                                double centre_x,
                                                double base_pixels_per_beat) const {
    // Only the head disappears: the row methods ignore these flags, so the trail of a hit hold can
    // still be placed.
    if (hit || missed) {
        return std::nullopt;
    }
    const double row = get_screen_y(song_time, hit_y, base_pixels_per_beat);
    return NotePosition{to_pixel(centre_x), to_pixel(row)};
}

Note make_note(const ChartNoteRecord& record) {
    return Note(record.direction, record.time, record.bpm, record.song_speed, record.sustain);
}

double get_screen_y_fnf(std::int64_t note_time, std::int64_t song_time, double hit_y,
                        const std::vector<SectionRecord>& section_list,
                        double base_pixels_per_beat) {
    if (section_list.empty()) {
        throw Error("get_screen_y_fnf: the section table is empty");
    }
    // If no section holds `song_time`, these defaults stand and the first section's rate covers
    // the whole distance.
    auto current = section_list.begin();
    auto next = section_list.end();
    for (auto it = section_list.begin(); it != section_list.end(); ++it) {
        if (it->start_time <= song_time && song_time < it->end_time) {
            current = it;
            next = std::next(it);
            break;
        }
    }
    const double current_rate =
        scroll_rate(current->bpm.value(), current->scroll_speed.value(), base_pixels_per_beat);
    if (note_time <= current->end_time || next == section_list.end()) {
        return hit_y + ms_between(note_time, song_time) * current_rate;
    }
    const double next_rate =
        scroll_rate(next->bpm.value(), next->scroll_speed.value(), base_pixels_per_beat);
    // With the song at 800, a section end at 1000, a note at 1500 and rates 0.2 and 0.4, the
    // offset is 200 * 0.2 + 500 * 0.4 = 240 pixels.
    return hit_y + ms_between(current->end_time, song_time) * current_rate +
           ms_between(note_time, current->end_time) * next_rate;
}

}  // namespace pelmarino
