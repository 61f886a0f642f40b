/*
 * Turns two JSON chart forms into the classic chart document, together with a report of what was
 * read and dropped. Both importers parse with parse_json, look fields up through find and stop at
 * the first malformed value by throwing through fail, so a caller gets a whole result or none.
 * import_fnf rebuilds the source section by section and copies numbers as written.
 * import_fnf_split has no sections to follow, so it gathers tempo points and notes in a TimedSong
 * and hands that to write_timed_chart. animation_only decides in both which typed notes survive.
 */
#include "chart_import/fnf.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "chart_import/chart_writer.hpp"
#include "chart_import/text_lines.hpp"
#include "core/error.hpp"
#include "core/numeric.hpp"

namespace pelmarino::chart_import {
namespace {

[[noreturn]] void fail(std::string_view source, const std::string& cause) {
    fail_at(source, 0, cause);
}

// Error messages quote the offending value, and a wrong value can be a whole nested object, so its
// text is cut after 40 bytes and marked with "...".
std::string shown(const ordered_json& value) {
    std::string text = value.dump();
    constexpr std::size_t kLimit = 40;
    return text.size() > kLimit ? text.substr(0, kLimit) + "..." : text;
}

ordered_json parse_json(std::string_view text, std::string_view source) {
    ordered_json document;
    try {
        document = ordered_json::parse(text);
    } catch (const ordered_json::exception& e) {
        // The parser's message may span lines; line breaks become spaces so that the error stays
        // on one line.
        std::string cause = e.what();
        for (char& c : cause) {
            if (c == '\n' || c == '\r') {
                c = ' ';
            }
        }
        fail(source, "not valid JSON: " + cause);
    }
    if (!document.is_object()) {
        fail(source, "the top level is not a JSON object");
    }
    return document;
}

// Gives nullptr both for a missing key and for a value that is not an object, so callers can probe
// an unchecked value. The pointer leads into `object` and is valid only as long as that document
// lives. A key holding null is still found.
const ordered_json* find(const ordered_json& object, std::string_view key) {
    if (!object.is_object()) {
        return nullptr;
    }
    const auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

// The fallback stands in for a missing key only. A key that is present with another type, null
// included, is an error, so a typing mistake in the source is not silently replaced. import_fnf
// also calls this just for the check and ignores the returned number.
double number_or(const ordered_json& object, std::string_view key, double fallback,
                 std::string_view source, const std::string& place) {
    const auto* value = find(object, key);
    if (!value) {
        return fallback;
    }
    if (!value->is_number()) {
        fail(source, place + "\"" + std::string(key) + "\" is not a number: " + shown(*value));
    }
    return value->get<double>();
}

double tempo_of(const ordered_json& value, std::string_view source, const std::string& place) {
    // A value that is not a number becomes 0, which the test below refuses, so one message covers
    // wrong type, zero and negative. Writing the test as !(bpm > 0.0) also catches NaN, which a
    // test for bpm <= 0.0 would let through.
    const double bpm = value.is_number() ? value.get<double>() : 0.0;
    if (!(bpm > 0.0) || !std::isfinite(bpm)) {
        fail(source, place + "bpm " + shown(value) + " is not a positive number");
    }
    return bpm;
}

// A lane or direction: a whole number from 0 to 7.
int lane_of(const ordered_json& value, std::string_view source, const std::string& place) {
    // A value of another type becomes -1 and fails the range test. 3.0 passes as lane 3, while 2.5
    // is refused because trunc gives 2. The range is checked before the cast to int, which is
    // undefined for doubles an int cannot hold.
    const double lane = value.is_number() ? value.get<double>() : -1.0;
    if (!(lane >= 0.0 && lane <= 7.0) || std::trunc(lane) != lane) {
        fail(source, place + "lane " + shown(value) + " is outside 0-7: not a 4-lane chart");
    }
    return static_cast<int>(lane);
}

// A string comes back without its JSON quotes, since callers add their own; another type comes
// back as JSON text, so the number 3 gives 3.
std::string type_name(const ordered_json& type) {
    return type.is_string() ? type.get<std::string>() : type.dump();
}

// The song object: "song" of the document, or the document itself when the
// sections stand at its top level.
const ordered_json& song_of(const ordered_json& document, std::string_view source) {
    // "song" may also be the title string of a document whose sections stand at the top level, so
    // it counts as the song object only when it is an object.
    if (const auto* song = find(document, "song"); song && song->is_object()) {
        return *song;
    }
    if (find(document, "notes")) {
        return document;
    }
    fail(source, "no \"song\" object and no \"notes\" at the top level");
}

}  // namespace

bool animation_only(std::string_view type) {
    // The entries must be in lower case, because the type is lowered before it is compared with
    // them.
    static const std::array<std::string_view, 6> TYPES{"",     "normal",  "alt animation",
                                                       "hey!", "gf sing", "no animation"};
    const std::string lower = lowered(type);
    return std::find(TYPES.begin(), TYPES.end(), lower) != TYPES.end();
}

// Checks and copies the song field by field. Notes leave either as plain [time, lane, sustain]
// entries, as events or as counts in the report, while sections are kept even when they end up
// empty, so their number and order match the source.
ImportResult import_fnf(std::string_view text, std::string_view source) {
    ImportResult result;
    ImportReport& report = result.report;
    report.format = "fnf chart";
    // `song` and `sections` below point into this document, so it has to stay alive and unchanged
    // until the function returns.
    const ordered_json document = parse_json(text, source);
    const ordered_json& song = song_of(document, source);
    if (const auto* title = find(song, "song"); title && title->is_string()) {
        report.title = title->get<std::string>();
    }
    // A song without a tempo gets 120. The JSON value is copied instead of a double, so an integer
    // stays an integer in the output.
    const ordered_json bpm = find(song, "bpm") ? song.at("bpm") : ordered_json(120);
    // Called for its check alone; the returned double is not needed.
    tempo_of(bpm, source, "");
    // The speed as written ("speed", else "songSpeed"), so that it reads back the same.
    ordered_json speed = 1.0;
    // The later key overwrites the earlier one, so with both present "speed" wins, yet a malformed
    // "songSpeed" still stops the import. Swapping the two names would change which one counts.
    for (const char* key : {"songSpeed", "speed"}) {
        if (find(song, key)) {
            number_or(song, key, 1.0, source, "");
            speed = song.at(key);
        }
    }
    const auto* sections = find(song, "notes");
    if (!sections) {
        fail(source, "no \"notes\" in the song");
    }
    if (!sections->is_array()) {
        fail(source, "\"notes\" is not a list of sections");
    }

    // Listed events come first; events found among the notes are appended while the sections are
    // walked, so at this stage the list need not be in time order.
    ordered_json events = ordered_json::array();
    if (const auto* listed = find(song, "events")) {
        events = playable_events(*listed, report, std::string(source));
    }
    ordered_json out_sections = ordered_json::array();
    for (std::size_t s = 0; s < sections->size(); ++s) {
        const auto& section = (*sections)[s];
        const std::string place = "section " + std::to_string(s) + ": ";
        if (!section.is_object()) {
            fail(source, place + "not an object: " + shown(section));
        }
        ordered_json out = ordered_json::object();
        // Explicit steps win over beats. A beat has 4 steps, so "sectionBeats" 3 gives 12 steps,
        // and a section with neither field gets 16, the same as 4 beats.
        if (find(section, "lengthInSteps")) {
            number_or(section, "lengthInSteps", 16, source, place);
            out["lengthInSteps"] = section.at("lengthInSteps");
        } else if (find(section, "sectionBeats")) {
            out["lengthInSteps"] =
                json_number(4 * number_or(section, "sectionBeats", 4, source, place));
        } else {
            out["lengthInSteps"] = 16;
        }
        // Sides and tempo changes are read by the game's own rules, as written.
        for (const char* key : {"mustHitSection", "changeBPM"}) {
            const auto* flag = find(section, key);
            out[key] = flag ? *flag : ordered_json(false);
        }
        // The tempo is checked even when "changeBPM" is false, so a section holding bpm 0 stops
        // the import although its tempo may not be in use.
        if (const auto* section_bpm = find(section, "bpm")) {
            tempo_of(*section_bpm, source, place);
            out["bpm"] = *section_bpm;
        }
        if (find(section, "scrollSpeed")) {
            number_or(section, "scrollSpeed", 1.0, source, place);
            out["scrollSpeed"] = section.at("scrollSpeed");
        }
        // A section without "sectionNotes" still writes an empty list, so the output has the field
        // for each section.
        ordered_json notes = ordered_json::array();
        if (const auto* entries = find(section, "sectionNotes")) {
            if (!entries->is_array()) {
                fail(source, place + "\"sectionNotes\" is not a list");
            }
            for (std::size_t n = 0; n < entries->size(); ++n) {
                const auto& entry = (*entries)[n];
                const std::string note_place = place + "note " + std::to_string(n) + ": ";
                // At least three elements are needed, which makes the accesses to entry[0],
                // entry[1] and entry[2] below valid. Further elements are optional and are tested
                // by size first.
                if (!entry.is_array() || entry.size() < 3) {
                    fail(source, note_place + "not [time, lane, sustain]: " + shown(entry));
                }
                if (!entry[0].is_number()) {
                    fail(source, note_place + "time " + shown(entry[0]) + " is not a number");
                }
                // This has to come before lane_of, which refuses -1. An entry with lane -1 whose
                // third element is not a string falls through and is refused there.
                if (entry[1] == -1 && entry[2].is_string()) {
                    // An event written among the notes: [time, -1, name, first, second].
                    ordered_json event =
                        ordered_json::array({entry[2], entry.size() > 3 ? entry[3] : "",
                                             entry.size() > 4 ? entry[4] : ""});
                    // Missing values were filled with empty strings. [1200, -1, "X", "a"] thus
                    // becomes [1200, [["X", "a", ""]]], a time with a list of events, which is the
                    // shape the events list uses.
                    if (playable_event(event)) {
                        events.push_back(ordered_json::array(
                            {entry[0], ordered_json::array({std::move(event)})}));
                    } else {
                        report.drop("event the game cannot read (" + entry[2].get<std::string>() +
                                    ")");
                    }
                    continue;
                }
                // Lane and sustain are checked before the type is looked at, so a malformed note
                // stops the import even if its type would have had it dropped.
                const int lane = lane_of(entry[1], source, note_place);
                if (!entry[2].is_number()) {
                    fail(source, note_place + "sustain " + shown(entry[2]) + " is not a number");
                }
                // Just a string in fourth place counts as a type. [500, 2, 0, true] is kept as a
                // plain note, unlike in import_fnf_split, where a kind that is neither a string
                // nor null drops the note.
                if (entry.size() > 3 && entry[3].is_string() &&
                    !animation_only(entry[3].get<std::string>())) {
                    report.drop("note of type " + in_quotes(type_name(entry[3])));
                    continue;
                }
                // The type is left out here, which turns an animation-only note into a plain one.
                // Time and sustain keep their written form.
                notes.push_back(ordered_json::array({entry[0], lane, entry[2]}));
            }
        }
        out["sectionNotes"] = std::move(notes);
        out_sections.push_back(std::move(out));
    }
    // The section and event lists are moved from and must not be used after this call.
    result.chart =
        song_document(report.title, bpm, speed, std::move(out_sections), std::move(events));
    // Counting works on the finished chart and not on the source, so notes dropped above are not
    // in the totals.
    count_chart(result.chart, report, std::string(source));
    return result;
}

// Takes tempo and title from the metadata and notes, speed and events from the chart. Errors name
// the text they belong to, so each check passes the matching source. The difficulty has to be
// settled before notes and speed are read, as both are looked up by its name.
ImportResult import_fnf_split(std::string_view chart_text, std::string_view chart_source,
                              std::string_view metadata_text, std::string_view metadata_source,
                              const std::optional<std::string>& difficulty) {
    ImportResult result;
    ImportReport& report = result.report;
    report.format = "fnf chart and metadata";
    const ordered_json chart = parse_json(chart_text, chart_source);
    const ordered_json metadata = parse_json(metadata_text, metadata_source);
    if (const auto* name = find(metadata, "songName"); name && name->is_string()) {
        report.title = name->get<std::string>();
    }

    TimedSong song;
    song.title = report.title;
    const auto* changes = find(metadata, "timeChanges");
    // At least one tempo change is required, since no default tempo is assumed in this form.
    if (!changes || !changes->is_array() || changes->empty()) {
        fail(metadata_source, "\"timeChanges\" is not a list of tempo changes");
    }
    for (std::size_t i = 0; i < changes->size(); ++i) {
        const auto& change = (*changes)[i];
        const std::string place = "time change " + std::to_string(i) + ": ";
        // A change that is not an object also ends here, because find gives nullptr for it.
        const auto* bpm = find(change, "bpm");
        if (!bpm) {
            fail(metadata_source, place + "no \"bpm\"");
        }
        // A change without "t" is placed at 0 ms. The points keep the order of the metadata.
        song.tempo.push_back(TempoPoint{number_or(change, "t", 0.0, metadata_source, place),
                                        tempo_of(*bpm, metadata_source, place)});
    }

    const auto* by_difficulty = find(chart, "notes");
    if (!by_difficulty || !by_difficulty->is_object()) {
        fail(chart_source, "\"notes\" is not an object of difficulties");
    }
    std::string names;
    // Collected in advance because both failure messages below list the names that can be asked
    // for.
    for (const auto& [name, notes] : by_difficulty->items()) {
        names += (names.empty() ? "" : ", ") + name;
    }
    std::string chosen;
    if (difficulty) {
        for (const auto& [name, notes] : by_difficulty->items()) {
            // Case is ignored, and so is space around the requested name; the first match wins.
            // `chosen` takes the chart's own spelling, since the later lookups by key are exact.
            if (lowered(name) == lowered(trimmed(*difficulty))) {
                chosen = name;
                break;
            }
        }
        if (chosen.empty()) {
            fail(chart_source,
                 "no difficulty " + in_quotes(*difficulty) + " (there are: " + names + ")");
        }
        report.choice = "chosen with --difficulty";
    } else {
        const auto* play_data = find(metadata, "playData");
        const auto* listed = play_data ? find(*play_data, "difficulties") : nullptr;
        // A missing or empty list, or one whose first item is not a string, falls back to the
        // chart. ordered_json keeps the order of the text, so begin() is the first difficulty
        // written there.
        if (listed && listed->is_array() && !listed->empty() && (*listed)[0].is_string()) {
            chosen = (*listed)[0].get<std::string>();
            report.choice = "the first the metadata lists";
        } else if (!by_difficulty->empty()) {
            chosen = by_difficulty->begin().key();
            report.choice = "the first in the chart";
        }
        // Catches a name that the metadata lists but the chart lacks, as well as a chart with no
        // difficulties. The const operator[] below must not be given a missing key, so this check
        // cannot be left out.
        if (!find(*by_difficulty, chosen)) {
            fail(chart_source,
                 "no difficulty " + in_quotes(chosen) + " (there are: " + names + ")");
        }
    }
    report.chart = in_quotes(chosen);

    const ordered_json& notes = (*by_difficulty)[chosen];
    if (!notes.is_array()) {
        fail(chart_source, "the notes of " + in_quotes(chosen) + " are not a list");
    }
    for (std::size_t n = 0; n < notes.size(); ++n) {
        const auto& note = notes[n];
        const std::string place = in_quotes(chosen) + " note " + std::to_string(n) + ": ";
        // Both keys must exist before note["d"] is read, because the const operator[] does not
        // handle a missing key.
        if (!note.is_object() || !find(note, "t") || !find(note, "d")) {
            fail(chart_source, place + "not an object with \"t\" and \"d\": " + shown(note));
        }
        const double time = number_or(note, "t", 0.0, chart_source, place);
        const int direction = lane_of(note["d"], chart_source, place);
        // A note without "l" has length 0.
        const double length = number_or(note, "l", 0.0, chart_source, place);
        // A null kind counts as no kind. Another value that is not a string, such as 3, drops the
        // note and is reported by its JSON text.
        if (const auto* kind = find(note, "k"); kind && !kind->is_null()) {
            if (!kind->is_string() || !animation_only(kind->get<std::string>())) {
                report.drop("note of kind " + in_quotes(type_name(*kind)));
                continue;
            }
        }
        // Directions 0-3 are the player's, the lanes the player has in every
        // section written here.
        song.notes.push_back(PlacedNote{time, direction, length});
    }

    if (const auto* speeds = find(chart, "scrollSpeed")) {
        // One number serves every difficulty. Otherwise the speed is looked up by name: with
        // {"hard": 2.4, "default": 1.8}, hard gets 2.4 and easy 1.8, and with neither key the
        // speed is 1. Without "scrollSpeed" the song keeps the speed that TimedSong starts with.
        if (speeds->is_number()) {
            song.speed = speeds->get<double>();
        } else {
            const std::string key = find(*speeds, chosen) ? chosen : "default";
            song.speed = number_or(*speeds, key, 1.0, chart_source, "\"scrollSpeed\": ");
        }
    }
    if (const auto* events = find(chart, "events"); events && events->is_array()) {
        // None of these events is carried over. They are counted by their "e" value, and an entry
        // without one, or one that is not an object, is counted as unnamed.
        for (const auto& event : *events) {
            const auto* kind = find(event, "e");
            report.drop("event of the newer format (" +
                        (kind ? type_name(*kind) : std::string("unnamed")) + ")");
        }
    }
    result.chart = write_timed_chart(std::move(song), report, std::string(chart_source));
    return result;
}

}  // namespace pelmarino::chart_import
