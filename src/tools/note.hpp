// One live note of a side and the arithmetic that turns the song time into its
// screen row. A note due later lies lower; it rises through the hit line
// (`hit_y`) at its own `time_ms`.
#pragma once

#include <concepts>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/direction.hpp"
#include "tools/judgement.hpp"
#include "tools/loader.hpp"

namespace pelmarino {

// Pixels per millisecond at a tempo and a speed factor, in the order the rows
// have always been computed (the order shows in the last bits of a row).
double scroll_rate(double bpm, double speed_factor, double base_pixels_per_beat);

struct NotePosition {
    int x;
    int y;
};

struct Note {
    Note(Direction direction, std::int64_t time_ms, double bpm, double song_speed,
         double sustain_ms = 0.0)
        : direction(direction),
          time_ms(time_ms),
          sustain_ms(sustain_ms),
          bpm(bpm),
          song_speed(song_speed) {}

    Direction direction;
    std::int64_t time_ms;
    double sustain_ms;
    bool hit = false;
    bool missed = false;
    bool held = false;
    bool released_early = false;
    // When a held hold note was let go (song ms), where the release was timed.
    std::optional<double> released_at;
    std::optional<Judgement> judgement;
    std::optional<Judgement> hold_judgement;
    double bpm;  // never 0: charts with a zero tempo are refused when loaded
    double song_speed;

    double get_screen_y(std::int64_t song_time, double hit_y,
                        double base_pixels_per_beat = 100.0) const;
    double get_tail_time() const { return static_cast<double>(time_ms) + sustain_ms; }
    double get_tail_screen_y(std::int64_t song_time, double hit_y,
                             double base_pixels_per_beat = 100.0) const;
    bool is_hold() const { return sustain_ms > 0.0; }

    // Where the head's centre goes, both coordinates truncated toward zero;
    // nothing for a note that was hit or missed. Rows far beyond any screen are
    // clamped so that a caller's pixel arithmetic cannot overflow.
    std::optional<NotePosition> head_position(std::int64_t song_time, double hit_y, double centre_x,
                                              double base_pixels_per_beat = 250.0) const;

    // Draws the head through `blit_centred(x, y)`, which the caller binds to its
    // target image and head image. This keeps the note free of any platform code.
    template <std::invocable<int, int> BlitCentred>
    void draw(std::int64_t song_time, double hit_y, double centre_x, BlitCentred&& blit_centred,
              double base_pixels_per_beat = 250.0) const {
        if (auto position = head_position(song_time, hit_y, centre_x, base_pixels_per_beat)) {
            blit_centred(position->x, position->y);
        }
    }
};

// A note made from a chart record, as the spawner makes them.
Note make_note(const ChartNoteRecord& record);

// Section-aware row: the rate of the section that holds `song_time` (the first
// one when none does), carried on past its end at the next section's rate.
// The table must not be empty (a chart without sections has no notes to place).
double get_screen_y_fnf(std::int64_t note_time, std::int64_t song_time, double hit_y,
                        const std::vector<SectionRecord>& section_list,
                        double base_pixels_per_beat = 100.0);

}  // namespace pelmarino
