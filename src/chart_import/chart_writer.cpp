/*
 * Lays notes and tempo points out as the classic chart's sections, and counts or filters what the
 * game can use of a chart. write_timed_chart sorts its input, cuts the time line into sections,
 * wraps them with song_document and has count_chart fill the report from the finished document.
 * Those counts come from the game's own section splitter, so the report says what the game will
 * see and not what the source claimed. playable_events works on event lists separately, and
 * chart_text is the last step from document to file.
 */
#include "chart_import/chart_writer.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/error.hpp"
#include "tools/event_handler.hpp"
#include "tools/loader.hpp"

namespace pelmarino::chart_import {

// 120.0 becomes 120 and 187.5 stays as it is. The limit also keeps the cast within the integer's
// range; infinities and NaN fail the test and stay reals.
ordered_json json_number(double value) {
    constexpr double kWholeLimit = 9007199254740992.0;  // 2^53: every integer below is exact
    if (std::trunc(value) == value && std::fabs(value) < kWholeLimit) {
        return static_cast<std::int64_t>(value);
    }
    return value;
}

namespace {

// The tempo in force at `time`: the last point at or before it, the first
// point before all of them. A point a millionth of a millisecond late still
// counts as on time (sums of beat lengths are not exact in binary).
double tempo_at(const std::vector<TempoPoint>& tempo, double time) {
    // With points at 0 ms (120) and 4000 ms (150), a section start summed to 3999.9999995 still
    // gets 150. The list must be sorted and not empty.
    constexpr double kSlack = 1e-6;
    double bpm = tempo.front().bpm;
    for (const auto& point : tempo) {
        if (point.time_ms > time + kSlack) {
            break;
        }
        bpm = point.bpm;
    }
    return bpm;
}

}  // namespace

// The keys appear in the file in the order they are set here, because ordered_json keeps insertion
// order.
ordered_json song_document(const std::string& title, const ordered_json& bpm,
                           const ordered_json& speed, ordered_json sections, ordered_json events) {
    ordered_json song = ordered_json::object();
    song["song"] = title;
    song["bpm"] = bpm;
    song["speed"] = speed;
    song["needsVoices"] = false;
    song["notes"] = std::move(sections);
    song["events"] = std::move(events);
    ordered_json document = ordered_json::object();
    document["song"] = std::move(song);
    return document;
}

ordered_json write_timed_chart(TimedSong song, ImportReport& report, const std::string& source) {
    // Stable, so of two points at the same time the one later in the source stays later, and
    // tempo_at lets it win.
    std::stable_sort(
        song.tempo.begin(), song.tempo.end(),
        [](const TempoPoint& a, const TempoPoint& b) { return a.time_ms < b.time_ms; });
    std::stable_sort(song.notes.begin(), song.notes.end(),
                     [](const PlacedNote& a, const PlacedNote& b) {
                         return a.time_ms != b.time_ms ? a.time_ms < b.time_ms : a.lane < b.lane;
                     });
    // The end of the last note or hold decides how many sections are written. A negative sustain
    // counts as none, so it cannot pull the end back before its own note.
    double last = 0.0;
    for (const auto& note : song.notes) {
        if (!std::isfinite(note.time_ms) || !std::isfinite(note.sustain_ms)) {
            throw Error(source + ": a note's time is out of range");
        }
        last = std::max(last, note.time_ms + std::max(note.sustain_ms, 0.0));
    }

    // Sections follow one another the way the game's section table adds them
    // up, so that a note lies in the section the game places it in.
    ordered_json sections = ordered_json::array();
    auto next_note = song.notes.begin();
    double start = 0.0;
    double previous_bpm = song.tempo.front().bpm;
    // The body runs at least once, so a song without notes still gets one section.
    do {
        // Checked before adding, so exactly MAX_SECTIONS sections are still accepted.
        if (sections.size() == MAX_SECTIONS) {
            throw Error(source + ": the chart would need more than " +
                        std::to_string(MAX_SECTIONS) + " sections of 16 steps");
        }
        const double bpm = tempo_at(song.tempo, start);
        // Sixteen steps are four beats: at 120 that is 4 × 500 = 2000 ms. If 150 begins at 1000
        // ms, the first section still runs to 2000 at 120 and the next one, 1600 ms long, ends at
        // 3600.
        const double end = start + (16 / 4.0) * (60000.0 / bpm);
        ordered_json section = ordered_json::object();
        section["lengthInSteps"] = 16;
        section["mustHitSection"] = true;
        section["changeBPM"] = bpm != previous_bpm;
        section["bpm"] = json_number(bpm);
        ordered_json notes = ordered_json::array();
        // Notes before the start of the song belong to the first section.
        for (; next_note != song.notes.end() && next_note->time_ms < end; ++next_note) {
            notes.push_back(ordered_json::array({json_number(next_note->time_ms), next_note->lane,
                                                 json_number(next_note->sustain_ms)}));
        }
        section["sectionNotes"] = std::move(notes);
        sections.push_back(std::move(section));
        previous_bpm = bpm;
        // A note exactly on a boundary belongs to the section that starts there, hence <= below:
        // with the last note at 2000 ms and sections of 2000 ms, a second section is made to hold
        // it.
        start = end;
    } while (start <= last);
    auto document =
        song_document(song.title, json_number(song.tempo.front().bpm), ordered_json(song.speed),
                      std::move(sections), std::move(song.events));
    count_chart(document, report, source);
    // What the source read, even where a change does not last to a section start.
    report.tempo_changes = 0;
    // Replaces count_chart's figure. With 120 at 0 ms, 180 at 500 and 120 again at 1000, no
    // section start sees the 180, yet two changes are reported. Points that repeat the tempo
    // before them do not count.
    for (std::size_t i = 1; i < song.tempo.size(); ++i) {
        if (song.tempo[i].bpm != song.tempo[i - 1].bpm) {
            ++report.tempo_changes;
        }
    }
    return document;
}

void count_chart(const ordered_json& document, ImportReport& report, const std::string& source) {
    const auto& song = document.at("song");
    // A tempo or speed that cannot be read as a number falls back to 120 and 1.0, but the keys
    // themselves must be there, as at() throws without them.
    const auto bpm = ChartNumber::from_json(song.at("bpm")).value_or(ChartNumber(120));
    const auto speed = ChartNumber::from_json(song.at("speed")).value_or(ChartNumber(1.0));
    const auto split =
        split_fnf_chart_sections_with_bpm_speed(song.at("notes"), bpm, speed, source);
    report.player_notes = split.player.size();
    report.opponent_notes = split.opponent.size();
    report.holds = 0;
    for (const auto* side : {&split.player, &split.opponent}) {
        for (const auto& record : *side) {
            if (record.sustain > 0.0) {
                ++report.holds;
            }
        }
    }
    report.bpm = bpm.value();
    report.tempo_changes = 0;
    double previous = bpm.value();
    // A section without a numeric "bpm" counts as being at the song's tempo: with a song at 120,
    // sections of 120, 150 and none give two changes, up and back. "changeBPM" is not consulted.
    for (const auto& section : song.at("notes")) {
        const auto it = section.find("bpm");
        const double tempo =
            it != section.end() && it->is_number() ? it->get<double>() : bpm.value();
        if (tempo != previous) {
            ++report.tempo_changes;
        }
        previous = tempo;
    }
    report.sections = song.at("notes").size();
    report.events = song.at("events").size();
}

std::string chart_text(const ordered_json& document) {
    // One line without indentation, non-ASCII letters written as they are. The default error
    // handler would throw on invalid UTF-8 instead of replacing it.
    return document.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

bool playable_event(const ordered_json& event) {
    if (!event.is_array() || event.empty()) {
        return false;
    }
    const auto& type = event[0];
    // Sizes are tested before the parameters are indexed, because reading past the end of a const
    // JSON array is undefined.
    if (type == "Change Scroll Speed") {
        return event.size() >= 3 && parse_event_speed(event[1]) &&
               (is_empty_parameter(event[2]) || parse_event_side(event[2]));
    }
    if (type == "vid") {
        return event.size() >= 2 && (is_empty_parameter(event[1]) || event[1].is_string());
    }
    // Other event types are kept without looking at their parameters.
    return true;
}

ordered_json playable_events(const ordered_json& events, ImportReport& report,
                             const std::string& source) {
    if (!events.is_array()) {
        throw Error(source + ": \"events\" is not a list");
    }
    ordered_json kept = ordered_json::array();
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& entry = events[i];
        // A malformed entry stops the import, while a well-formed entry with an unplayable event
        // only loses that event.
        if (!entry.is_array() || entry.size() != 2 || !entry[0].is_number() ||
            !entry[1].is_array()) {
            throw Error(source + ": event entry " + std::to_string(i) +
                        " is not [time, [event, ...]]");
        }
        ordered_json playable = ordered_json::array();
        for (const auto& event : entry[1]) {
            if (playable_event(event)) {
                playable.push_back(event);
                continue;
            }
            // Getting a string from any other JSON value throws, so events without a text name are
            // reported as "unnamed".
            const bool named = event.is_array() && !event.empty() && event[0].is_string();
            report.drop("event the game cannot read (" +
                        (named ? event[0].get<std::string>() : std::string("unnamed")) + ")");
        }
        // An entry whose events were all left out goes too, so no empty entry reaches the chart or
        // its event count.
        if (!playable.empty()) {
            kept.push_back(ordered_json::array({entry[0], std::move(playable)}));
        }
    }
    return kept;
}

}  // namespace pelmarino::chart_import
