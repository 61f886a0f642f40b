// The classic fnf chart the game reads, written from notes on a time line:
// sections of 16 steps from 0 ms at the tempo in force where each starts.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "chart_import/import_report.hpp"

namespace pelmarino::chart_import {

using ordered_json = nlohmann::ordered_json;

// From this time on (ms from the start of the song audio) the tempo is `bpm`.
struct TempoPoint {
    double time_ms;
    double bpm;
};

// Lanes 0-3 are the player's left, down, up, right and 4-7 the opponent's.
struct PlacedNote {
    double time_ms;
    int lane;
    double sustain_ms;
};

struct TimedSong {
    std::string title;
    double speed = 1.0;
    std::vector<TempoPoint> tempo;  // at least one; the first holds from the start
    std::vector<PlacedNote> notes;
    ordered_json events = ordered_json::array();
};

// More sections than any song needs; a chart that asks for more (a tempo of
// millions of beats a minute, notes hours apart) is refused.
inline constexpr std::size_t MAX_SECTIONS = 20000;

// A whole value as an integer (120, not 120.0), any other as a real.
ordered_json json_number(double value);

// The chart document {"song": {...}}; counts notes, holds, tempo changes and
// sections into `report`. Throws an Error naming `source` when the song needs
// more than MAX_SECTIONS sections.
ordered_json write_timed_chart(TimedSong song, ImportReport& report, const std::string& source);

// Counts what the game will read from `document` into `report`: each side's
// notes as the game's chart reader splits them, holds, tempo changes from
// section to section, sections and event entries.
void count_chart(const ordered_json& document, ImportReport& report, const std::string& source);

// The song object of the classic format around its sections and events.
ordered_json song_document(const std::string& title, const ordered_json& bpm,
                           const ordered_json& speed, ordered_json sections, ordered_json events);

// The document as the file's text. Titles read from text files may be in any
// encoding: bytes that are not UTF-8 become U+FFFD.
std::string chart_text(const ordered_json& document);

// Whether the game's timed events can play `event` ([type, first, second]):
// "Change Scroll Speed" needs a speed and a side it can read, "vid" a path.
bool playable_event(const ordered_json& event);

// Keeps the entries [time, [event, ...]] of `events` that the game can play,
// counting what it leaves out into `report` by event type. Throws an Error
// naming `source` when the list is not a list of such entries.
ordered_json playable_events(const ordered_json& events, ImportReport& report,
                             const std::string& source);

}  // namespace pelmarino::chart_import
