// Practice on the stage: a song from a point of it, slower or faster with the
// pitch kept, or one passage again and again. The readers of the options and
// the part of the song each attempt plays. No SDL in here.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmarino {

inline constexpr double MIN_RATE = 0.5;
inline constexpr double MAX_RATE = 2.0;
// What the pause menu's rate row moves by.
inline constexpr double RATE_STEP = 0.05;
// A looped passage starts this long before its first note, to catch the beat.
inline constexpr std::int64_t LOOP_LEAD_IN_MS = 1000;

// Which part of the song a stage plays, and how fast.
struct SongPlay {
    // The sound and the song clock start here.
    std::int64_t from_ms = 0;
    // Notes and timed events before this are passed over, neither played nor missed.
    std::int64_t notes_from_ms = 0;
    // And those after this: the end of a looped passage, where its pass ends.
    std::optional<std::int64_t> notes_until_ms{};
    // Song ms played in one ms of real time.
    double rate = 1.0;
    bool operator==(const SongPlay&) const = default;
};

struct LoopSpan {
    std::int64_t from_ms = 0;
    std::int64_t to_ms = 0;
    bool operator==(const LoopSpan&) const = default;
};

// What the command line asks for.
struct Practice {
    std::int64_t from_ms = 0;
    double rate = 1.0;
    std::optional<LoopSpan> loop{};
    bool operator==(const Practice&) const = default;
};

// A point of a song as seconds ("90", "12.5") or minutes and seconds ("1:30",
// "1:30.25"), in whole ms. Throws Error "{option} {text}: {cause}".
std::int64_t parse_song_time(std::string_view text, std::string_view option);
// A rate from 0.5 to 2.0 ("0.75", "1.5").
double parse_rate(std::string_view text);
// A passage "A-B", each a point as parse_song_time reads it, A before B.
LoopSpan parse_loop(std::string_view text);
// The options --from, --rate and --loop, each absent when not given. --from
// and --loop together are refused: a loop says where it starts.
Practice read_practice(const std::optional<std::string>& from,
                       const std::optional<std::string>& rate,
                       const std::optional<std::string>& loop);

// The part of the song the first attempt plays, and every restart.
SongPlay practice_play(const Practice& practice);
// A passage played again and again: from a lead-in before A to B.
SongPlay loop_play(const LoopSpan& loop, double rate);

// A rate moved by `steps` of RATE_STEP, kept within MIN_RATE and MAX_RATE.
double step_rate(double rate, int steps);

// "1:30.250": a point of a song as the stage shows it.
std::string format_song_time(std::int64_t ms);
// "0.75x"
std::string format_rate(double rate);

}  // namespace pelmarino
