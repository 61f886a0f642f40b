/*
 * Turns the JSON text of a song chart into note lists for player and opponent, a table of section
 * times and the song's metadata, or just checks a parsed chart for faults. A loader parses the
 * text, reads the header, walks the entries once to build the notes, then goes over the sections
 * again for their times. The checks report through a FaultSink, and what they return decides
 * whether the caller skips the faulty part. The header and the helpers hand around pointers into
 * the parsed document, so it must stay in place until notes and sections are built. Formats are
 * picked by name from a table of function pointers.
 */
#include "tools/loader.hpp"

#include <array>
#include <cerrno>
#include <cmath>
#include <fstream>
#include <iterator>
#include <limits>
#include <ostream>
#include <system_error>

#include "core/error.hpp"
#include "core/fault_sink.hpp"
#include "core/json.hpp"
#include "core/log.hpp"
#include "core/numeric.hpp"
#include "core/text_file.hpp"
#include "core/utf8_path.hpp"

namespace pelmarino {

// Keeps the number's JSON kind, so an integer tempo prints back as an integer and not as a real.
// Booleans, null and numeric strings such as "120" give nullopt rather than being converted.
std::optional<ChartNumber> ChartNumber::from_json(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::number_integer:
            return ChartNumber(value.get<std::int64_t>());
        case ordered_json::value_t::number_unsigned: {
            // The reader gives every non-negative integer as unsigned; only those
            // past the signed range stay so.
            const auto whole = value.get<std::uint64_t>();
            ChartNumber number;
            // Folding the unsigned values that fit into the signed alternative gives 120 one form,
            // whether it came from parsed JSON or from code that built the value as a signed
            // integer. From 2^63 upwards the unsigned alternative is kept, as a signed cast would
            // turn the value negative.
            if (whole <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                number.number_ = static_cast<std::int64_t>(whole);
            } else {
                number.number_ = whole;
            }
            return number;
        }
        case ordered_json::value_t::number_float:
            return ChartNumber(value.get<double>());
        default:
            return std::nullopt;
    }
}

double ChartNumber::value() const {
    // Integers beyond 2^53 are rounded to the nearest double here, so exact text has to come from
    // to_string() instead.
    return std::visit([](auto number) { return static_cast<double>(number); }, number_);
}

// Tests the alternatives one by one and formats the stored number itself, not value(), so large
// integers keep all their digits. The last line relies on the signed alternative being the one
// left: std::get would throw on any other.
std::string ChartNumber::to_string() const {
    if (const auto* real = std::get_if<double>(&number_)) {
        return format_real(*real);
    }
    if (const auto* whole = std::get_if<std::uint64_t>(&number_)) {
        return std::to_string(*whole);
    }
    return format_integer(std::get<std::int64_t>(number_));
}

std::ostream& operator<<(std::ostream& out, const ChartNumber& number) {
    return out << number.to_string();
}

namespace {

// Where in a chart a fault lies, for the one-line error message.
struct Place {
    // A view, not a copy: the source name must outlive the Place and whatever walk carries it.
    std::string_view source;
    std::optional<std::size_t> section;
    std::optional<std::size_t> note;

    // Builds the prefix of a message from zero-based indices: source "a.json", section 2 and note
    // 5 give "a.json: section 2, note 5: ". A note is named only under a section, so with no
    // section set the result is just "a.json: ".
    std::string words() const {
        std::string out(source);
        if (section) {
            out += ": section " + std::to_string(*section);
            if (note) {
                out += ", note " + std::to_string(*note);
            }
        }
        return out + ": ";
    }
};

// Tells the sink; the caller skips what is at fault when the sink lets it go on.
void fault(FaultSink& sink, const Place& place, const ordered_json* at, const std::string& cause) {
    // The pointer tells the sink which JSON value is at fault. It may be null, as when a tempo was
    // passed in as a bare number and has no value in the document.
    sink.report(Severity::error, FaultPlace{at, std::nullopt}, place.words(), cause);
}

// JSON truthiness as a chart author means it: false, null, zero and empty
// texts, arrays and objects are false.
bool is_true(const ordered_json& value) {
    switch (value.type()) {
        case ordered_json::value_t::null:
            return false;
        case ordered_json::value_t::boolean:
            return value.get<bool>();
        case ordered_json::value_t::number_integer:
            return value.get<std::int64_t>() != 0;
        case ordered_json::value_t::number_unsigned:
            return value.get<std::uint64_t>() != 0;
        case ordered_json::value_t::number_float:
            return value.get<double>() != 0.0;
        case ordered_json::value_t::string:
            // Only the length counts, so the text "false" is true here, and so is "0".
            return !value.get_ref<const std::string&>().empty();
        case ordered_json::value_t::array:
        case ordered_json::value_t::object:
        case ordered_json::value_t::binary:
            return !value.empty();
        case ordered_json::value_t::discarded:
            return false;
    }
    return false;
}

// The result points into the object itself and is valid only while the object is neither changed
// nor moved. Null means the key is absent; a key written as JSON null gives a non-null pointer,
// which the callers then judge by its type.
const ordered_json* find_key(const ordered_json& object, std::string_view key) {
    auto it = object.find(key);
    return it == object.end() ? nullptr : &*it;
}

std::optional<ChartNumber> number_at(const ordered_json& value, std::string_view key,
                                     const Place& place, FaultSink& sink) {
    // An empty result means the fault has been reported already, so callers just fall back to a
    // default or skip, without a second message.
    auto number = ChartNumber::from_json(value);
    if (!number) {
        fault(sink, place, &value,
              "\"" + std::string(key) + "\" is not a number: " + describe_json(value));
    }
    return number;
}

// Rows and section lengths divide by the tempo, so only a positive finite one
// can be used.
bool usable_tempo(const ChartNumber& tempo, const Place& place, const ordered_json* at,
                  FaultSink& sink) {
    const double value = tempo.value();
    // Written as a negated comparison so that NaN, which compares false with everything, is
    // refused along with zero and negative values. Infinity passes the first test and is caught by
    // the second; it would make each beat 0 ms long.
    if (!(value > 0.0) || !std::isfinite(value)) {
        fault(sink, place, at, "bpm " + tempo.to_string() + " is not a positive number");
        return false;
    }
    return true;
}

bool usable_sections(const ordered_json& sections, const Place& place, FaultSink& sink) {
    if (!sections.is_array()) {
        fault(sink, place, &sections, "\"notes\" is not an array");
        return false;
    }
    return true;
}

bool usable_section(const ordered_json& section, const Place& place, FaultSink& sink) {
    if (!section.is_object()) {
        fault(sink, place, &section, "section is not an object: " + describe_json(section));
        return false;
    }
    return true;
}

struct Entry {
    std::int64_t time;
    std::int64_t lane;
    double sustain;
};

// Gives a value only when all three elements are usable. The lane's range is left to the callers,
// because the two splits allow different ranges.
std::optional<Entry> read_entry(const ordered_json& entry, const Place& place, FaultSink& sink) {
    if (!entry.is_array()) {
        fault(sink, place, &entry, "note entry is not an array: " + describe_json(entry));
        return std::nullopt;
    }
    if (entry.size() != 3) {
        fault(sink, place, &entry,
              "note entry has " + std::to_string(entry.size()) +
                  (entry.size() == 1 ? " element" : " elements") + ", not 3 (time, lane, sustain)");
        return std::nullopt;
    }
    const auto& time = entry[0];
    const auto& lane = entry[1];
    const auto& sustain = entry[2];
    // The three elements are tested separately before giving up, so a sink that lets the work go
    // on hears of each bad element in the entry and not just the first.
    bool usable = true;
    if (!time.is_number()) {
        fault(sink, place, &time, "time is not a number: " + describe_json(time));
        usable = false;
    }
    if (!lane.is_number()) {
        fault(sink, place, &lane, "lane is not a number: " + describe_json(lane));
        usable = false;
    }
    if (!sustain.is_number()) {
        fault(sink, place, &sustain, "sustain is not a number: " + describe_json(sustain));
        usable = false;
    }
    if (!usable) {
        return std::nullopt;
    }
    std::int64_t lane_number = 0;
    // True for unsigned numbers as well as signed ones, so the unsigned case has to be told apart
    // inside. Clamping to the maximum keeps a huge lane positive; a plain conversion could wrap it
    // to a negative or even a valid lane.
    if (lane.is_number_integer()) {
        // Unsigned values past the signed range are out of every lane range anyway.
        constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
        lane_number = lane.is_number_unsigned() &&
                              lane.get<std::uint64_t>() > static_cast<std::uint64_t>(kMax)
                          ? kMax
                          : lane.get<std::int64_t>();
    } else {
        const double real = lane.get<double>();
        // A lane written as 3.0 is accepted as 3, while 3.5 is a fault: cutting it down would
        // silently put the note in a neighbouring lane.
        if (std::trunc(real) != real) {
            fault(sink, place, &lane, "lane " + describe_json(lane) + " is not a whole number");
            return std::nullopt;
        }
        lane_number = trunc_to_int(real);
    }
    // Time loses its fraction, so 1234.7 becomes 1234 ms, but the sustain stays real.
    return Entry{trunc_to_int(time.get<double>()), lane_number, sustain.get<double>()};
}

// Walks every note entry in chart order with the running tempo, running speed
// and must-hit flag of its section; both side splits share these rules. An
// entry or section at fault is skipped once the sink has been told.
template <typename OnEntry>
void walk_entries(const ordered_json& sections, const ChartNumber& global_bpm,
                  const ordered_json* bpm_at, const ChartNumber& global_speed,
                  std::string_view source, FaultSink& sink, OnEntry&& on_entry) {
    Place place{source, std::nullopt, std::nullopt};
    if (!usable_sections(sections, place, sink)) {
        return;
    }
    // A bad starting tempo is reported but does not end the walk, so the entries below are still
    // checked when the sink lets it go on.
    usable_tempo(global_bpm, place, bpm_at, sink);
    double running_bpm = global_bpm.value();
    double running_speed = global_speed.value();
    for (std::size_t s = 0; s < sections.size(); ++s) {
        place.section = s;
        // Without this, a fault in the section itself would be reported with the note index left
        // over from the section before.
        place.note.reset();
        if (!usable_section(sections[s], place, sink)) {
            continue;
        }
        const auto& section = sections[s];
        const auto* change_bpm = find_key(section, "changeBPM");
        // A section's "bpm" counts here only when "changeBPM" is true, and then lasts until
        // another section changes it. With a global tempo of 120 and a change to 150 in section 2,
        // notes of sections 0 and 1 carry 120 and later ones 150. A bad tempo leaves the running
        // one as it was.
        if (change_bpm && is_true(*change_bpm)) {
            if (const auto* bpm = find_key(section, "bpm")) {
                if (const auto tempo = number_at(*bpm, "bpm", place, sink);
                    tempo && usable_tempo(*tempo, place, bpm, sink)) {
                    running_bpm = tempo->value();
                }
            }
        }
        // Speed needs no flag: a number under this key takes effect at once and carries over to
        // later sections that give none.
        if (const auto* speed = find_key(section, "scrollSpeed")) {
            if (const auto number = number_at(*speed, "scrollSpeed", place, sink)) {
                running_speed = number->value();
            }
        }
        // Unlike tempo and speed this does not carry over: a section without the key counts as not
        // must-hit.
        const auto* must_hit_value = find_key(section, "mustHitSection");
        const bool must_hit = must_hit_value && is_true(*must_hit_value);
        const auto* notes = find_key(section, "sectionNotes");
        // A section without notes is no fault. It is skipped only here, after its tempo and speed
        // have been taken, so that it can still change them for the sections that follow.
        if (!notes) {
            continue;
        }
        if (!notes->is_array()) {
            fault(sink, place, notes, "\"sectionNotes\" is not an array");
            continue;
        }
        for (std::size_t n = 0; n < notes->size(); ++n) {
            place.note = n;
            const ordered_json& written = (*notes)[n];
            if (const auto entry = read_entry(written, place, sink)) {
                // The callback gets the entry as read and also as written, so that it can point
                // the sink at the lane element when the lane is out of its range.
                on_entry(*entry, written, must_hit, running_bpm, running_speed, place);
            }
        }
    }
}

// Entries in all well-formed sections; only a size hint, so malformed parts
// are left for the walk to report.
std::size_t count_entries(const ordered_json& sections) {
    // Counts entries without reading them, so entries the walk will skip are included and the hint
    // may be too high, which costs only memory.
    std::size_t count = 0;
    if (!sections.is_array()) {
        return 0;
    }
    for (const auto& section : sections) {
        if (!section.is_object()) {
            continue;
        }
        if (const auto* notes = find_key(section, "sectionNotes"); notes && notes->is_array()) {
            count += notes->size();
        }
    }
    return count;
}

bool usable_document(const ordered_json& document, std::string_view source, FaultSink& sink) {
    if (!document.is_object()) {
        sink.report(Severity::error, FaultPlace{&document, std::nullopt},
                    std::string(source) + ": ", "the top level is not a JSON object");
        return false;
    }
    return true;
}

// The keys shared by both formats, read from the song object (fnf) or the
// document itself (default).
struct SongHeader {
    // Tempo and speed are copies, but bpm_at and sections point into the document, so the header
    // must not be used for them once the document has been moved from. The events are a copy too,
    // which lets a loader move them out while the metadata keeps its own.
    ChartNumber bpm;
    const ordered_json* bpm_at = nullptr;
    ChartNumber speed;
    const ordered_json* sections = nullptr;  // null when missing or not an array
    std::optional<ordered_json> events;
};

SongHeader read_song_header(const ordered_json& song, std::string_view source,
                            std::string_view notes_owner, FaultSink& sink) {
    const Place place{source, std::nullopt, std::nullopt};
    // Defaults for a chart that gives neither key: 120 beats per minute and speed 1.0.
    SongHeader header{ChartNumber(120), nullptr, ChartNumber(1.0), nullptr, std::nullopt};
    if (const auto* bpm = find_key(song, "bpm")) {
        header.bpm_at = bpm;
        if (const auto number = number_at(*bpm, "bpm", place, sink)) {
            // Stored before it is checked, so a zero or negative tempo is both reported here and
            // kept in the header. The later passes test it again before dividing by it.
            header.bpm = *number;
            usable_tempo(header.bpm, place, bpm, sink);
        }
    }
    // "speed" wins over "songSpeed". If "speed" is present but not a number, the default stands
    // and "songSpeed" is not tried.
    if (const auto* speed = find_key(song, "speed")) {
        header.speed = number_at(*speed, "speed", place, sink).value_or(header.speed);
    } else if (const auto* song_speed = find_key(song, "songSpeed")) {
        header.speed = number_at(*song_speed, "songSpeed", place, sink).value_or(header.speed);
    }
    const auto* sections = find_key(song, "notes");
    // Missing sections are a fault, whereas an empty array is accepted and yields a chart without
    // notes. In both faulty cases the pointer stays null, which callers must test if their sink
    // does not throw.
    if (!sections) {
        fault(sink, place, &song, "\"notes\" is missing from " + std::string(notes_owner));
    } else if (usable_sections(*sections, place, sink)) {
        header.sections = sections;
    }
    if (const auto* events = find_key(song, "events")) {
        header.events = *events;
    }
    return header;
}

// The song object of an "fnf" document: its "song", else an empty object;
// null after telling the sink when "song" is not an object.
const ordered_json* fnf_song(const ordered_json& document, std::string_view source,
                             FaultSink& sink) {
    // Static because its address is returned. With no "song" in the document, the header reader
    // then finds no "notes" in this empty object and reports that, so the missing song needs no
    // message of its own.
    static const ordered_json kNoSong = ordered_json::object();
    const auto it = document.find("song");
    if (it == document.end()) {
        return &kNoSong;
    }
    if (!it->is_object()) {
        sink.report(Severity::error, FaultPlace{&*it, std::nullopt}, std::string(source) + ": ",
                    "\"song\" is not an object");
        return nullptr;
    }
    return &*it;
}

SideSplit split_fnf(const ordered_json& sections, const ChartNumber& global_bpm,
                    const ordered_json* bpm_at, const ChartNumber& global_speed,
                    std::string_view source, FaultSink& sink) {
    SideSplit split;
    // Each side gets about half the notes; reserving that spares most of the
    // regrowth of lists that hold a whole song.
    const std::size_t half = count_entries(sections) / 2 + 1;
    split.player.reserve(half);
    split.opponent.reserve(half);
    walk_entries(
        sections, global_bpm, bpm_at, global_speed, source, sink,
        [&](const Entry& entry, const ordered_json& written, bool must_hit, double bpm,
            double speed, const Place& place) {
            // This test must come before the remainder and the cast below: a negative lane would
            // give a negative remainder and, once cast, an index far outside the directions.
            if (entry.lane < 0 || entry.lane > 7) {
                fault(sink, place, written.is_array() ? &written[1] : &written,
                      "lane " + std::to_string(entry.lane) + " is outside 0-7");
                return;
            }
            const bool low_group = entry.lane < 4;
            // Lanes 0-3 belong to the player in a must-hit section and to the opponent otherwise;
            // lanes 4-7 are the reverse. Lane 5 with must_hit true compares false with true, so it
            // goes to the opponent, with direction index 5 % 4 = 1.
            auto& side = low_group == must_hit ? split.player : split.opponent;
            side.push_back(ChartNoteRecord{DIRECTIONS[static_cast<std::size_t>(entry.lane % 4)],
                                           entry.time, entry.sustain, bpm, speed});
        });
    return split;
}

// Lays the sections end to end from 0 ms and gives each its tempo and speed. A section skipped for
// a fault adds neither a record nor any length, so indices in the table match those in the chart
// only when nothing was skipped.
std::vector<SectionRecord> section_table(const ordered_json& sections,
                                         const ChartNumber& global_bpm,
                                         const ChartNumber& global_speed, std::string_view source,
                                         FaultSink& sink) {
    Place place{source, std::nullopt, std::nullopt};
    std::vector<SectionRecord> table;
    if (!usable_sections(sections, place, sink)) {
        return table;
    }
    table.reserve(sections.size());
    // The running start stays real: truncating each length would drift the
    // later sections early.
    double start = 0.0;
    for (std::size_t s = 0; s < sections.size(); ++s) {
        place.section = s;
        if (!usable_section(sections[s], place, sink)) {
            continue;
        }
        const auto& section = sections[s];
        // Each section starts afresh from the global values, and its own "bpm" counts with or
        // without "changeBPM". This differs from the note walk, where tempo and speed run on from
        // section to section, so a change to one rule does not reach the other.
        ChartNumber tempo = global_bpm;
        if (const auto* bpm = find_key(section, "bpm")) {
            const auto number = number_at(*bpm, "bpm", place, sink);
            if (!number || !usable_tempo(*number, place, bpm, sink)) {
                continue;
            }
            // Only a tempo that passed the check gets this far, which keeps the division below
            // from producing an infinite or negative length.
            tempo = *number;
        } else if (!usable_tempo(tempo, place, nullptr, sink)) {
            continue;
        }
        ChartNumber speed = global_speed;
        if (const auto* scroll_speed = find_key(section, "scrollSpeed")) {
            speed = number_at(*scroll_speed, "scrollSpeed", place, sink).value_or(speed);
        }
        double steps = 16.0;
        if (const auto* length = find_key(section, "lengthInSteps")) {
            // value_or wraps the default in a ChartNumber, so the final value() is ChartNumber's
            // conversion to double and not the throwing one of std::optional.
            steps = number_at(*length, "lengthInSteps", place, sink).value_or(steps).value();
        }
        // Four steps make a beat: 16 steps are 4 beats, which at 120 bpm last 4 * 500 = 2000 ms
        // and at 150 bpm 4 * 400 = 1600 ms.
        const double beats = steps / 4.0;
        const double ms_per_beat = 60000.0 / tempo.value();
        const double length = beats * ms_per_beat;
        // Both ends are cut from the real running sum, so one record's end equals the next one's
        // start. At 130 bpm a section lasts about 1846.15 ms, giving 0-1846 and then 1846-3692.
        table.push_back(
            SectionRecord{trunc_to_int(start), trunc_to_int(start + length), tempo, speed});
        start += length;
    }
    return table;
}

void log_section_table(const std::vector<SectionRecord>& table) {
    for (std::size_t i = 0; i < table.size(); ++i) {
        const auto& record = table[i];
        log_line("Section " + std::to_string(i) + ": start=" + format_integer(record.start_time) +
                 "ms, end=" + format_integer(record.end_time) + "ms, bpm=" +
                 record.bpm.to_string() + ", speed=" + record.scroll_speed.to_string());
    }
}

std::optional<Chart> load_nothing(const std::filesystem::path&) {
    return std::nullopt;
}

std::optional<Chart> load_nothing_from_text(std::string_view, std::string_view) {
    return std::nullopt;
}

// Plain function pointers suffice because the lambdas in the table capture nothing. They are there
// to wrap the Chart returned by the real loaders in an optional, so that all formats share one
// signature.
struct Format {
    std::string_view name;
    std::optional<Chart> (*from_file)(const std::filesystem::path&);
    std::optional<Chart> (*from_text)(std::string_view, std::string_view);
};

const std::array<Format, 4> FORMATS{{
    {"default", [](const std::filesystem::path& p) { return std::optional(load_default_chart(p)); },
     [](std::string_view t, std::string_view s) {
         return std::optional(load_default_chart_from_text(t, s));
     }},
    {"fnf", [](const std::filesystem::path& p) { return std::optional(load_fnf_chart(p)); },
     [](std::string_view t, std::string_view s) {
         return std::optional(load_fnf_chart_from_text(t, s));
     }},
    {"stepmania", load_nothing, load_nothing_from_text},
    {"osu", load_nothing, load_nothing_from_text},
}};

// Matches the name exactly, case included. An unknown name throws, whereas a known format that
// yields no chart returns nullopt, so callers can tell the two apart.
const Format& find_format(std::string_view fmt) {
    for (const auto& format : FORMATS) {
        if (format.name == fmt) {
            return format;
        }
    }
    throw Error("Unsupported chart format: " + std::string(fmt));
}

}  // namespace

SideSplit split_fnf_chart_sections_with_bpm_speed(const ordered_json& sections,
                                                  const ChartNumber& global_bpm,
                                                  const ChartNumber& global_speed,
                                                  std::string_view source) {
    // The caller passes the tempo as a bare number, so there is no JSON value to point at and null
    // goes in as its place.
    ThrowingSink sink;
    return split_fnf(sections, global_bpm, nullptr, global_speed, source, sink);
}

namespace {

// The multi-character rule for one entry; nothing when its lane group has no
// character.
template <typename OnRecord>
void split_by_character(const ordered_json& sections, const ChartNumber& global_bpm,
                        const ordered_json* bpm_at, const ChartNumber& global_speed,
                        const std::vector<std::string>& characters, std::string_view source,
                        FaultSink& sink, OnRecord&& on_record) {
    constexpr std::int64_t lanes_per_char = 4;
    walk_entries(sections, global_bpm, bpm_at, global_speed, source, sink,
                 [&](const Entry& entry, const ordered_json& written, bool must_hit, double bpm,
                     double speed, const Place& place) {
                     if (entry.lane < 0) {
                         fault(sink, place, written.is_array() ? &written[1] : &written,
                               "lane " + std::to_string(entry.lane) + " is negative");
                         return;
                     }
                     // Each character owns four lanes in list order: lane 6 is index 6 / 4 = 1
                     // with direction 6 % 4 = 2. Lanes past the last character are dropped without
                     // a report, unlike in split_fnf. This return also covers an empty list, for
                     // which back() below would be undefined.
                     const auto index = static_cast<std::size_t>(entry.lane / lanes_per_char);
                     if (index >= characters.size()) {
                         return;
                     }
                     const std::string& character = characters[index];
                     // In a must-hit section the last character is the player's and the others are
                     // the opponent's; otherwise it is the other way round. Names are compared,
                     // not indices, so an earlier lane group that shares the last name counts as
                     // last too.
                     const bool is_last = character == characters.back();
                     const bool by_player = must_hit ? is_last : !is_last;
                     CharacterNoteRecord record;
                     record.direction =
                         DIRECTIONS[static_cast<std::size_t>(entry.lane % lanes_per_char)];
                     record.time = entry.time;
                     record.sustain = entry.sustain;
                     record.bpm = bpm;
                     record.song_speed = speed;
                     record.lane = entry.lane;
                     record.character = character;
                     record.controlled_by = by_player ? "player" : "opponent";
                     on_record(std::move(record));
                 });
}

}  // namespace

CharacterSplit split_chart_sections_with_bpm_speed(const ordered_json& sections,
                                                   const ChartNumber& global_bpm,
                                                   const ChartNumber& global_speed,
                                                   const std::vector<std::string>& characters,
                                                   std::string_view source) {
    // A name given twice has one list, which both of its lane groups fill.
    CharacterSplit split;
    // Maps each lane group to its list in the result. Characters a, b, a give two lists and the
    // slots 0, 1, 0, so a note in lane 9 (group 2) joins the first list. Lists keep the order of
    // first appearance, and a character without notes still gets an empty one.
    std::vector<std::size_t> slot_of_character;
    for (const auto& name : characters) {
        std::size_t slot = 0;
        while (slot < split.size() && split[slot].first != name) {
            ++slot;
        }
        if (slot == split.size()) {
            split.emplace_back(name, std::vector<CharacterNoteRecord>{});
        }
        slot_of_character.push_back(slot);
    }
    ThrowingSink sink;
    split_by_character(sections, global_bpm, nullptr, global_speed, characters, source, sink,
                       [&](CharacterNoteRecord&& record) {
                           // The divisor must agree with the lanes per character used by
                           // split_by_character. That function has already dropped groups without
                           // a character, so the index is in range.
                           const auto index = static_cast<std::size_t>(record.lane / 4);
                           split[slot_of_character[index]].second.push_back(std::move(record));
                       });
    return split;
}

std::vector<SectionRecord> build_section_table(const ordered_json& sections,
                                               const ChartNumber& global_bpm,
                                               const ChartNumber& global_speed,
                                               std::string_view source) {
    ThrowingSink sink;
    std::vector<SectionRecord> table =
        section_table(sections, global_bpm, global_speed, source, sink);
    log_section_table(table);
    return table;
}

// Runs the loader's passes in the same order and throws their results away, leaving just what the
// sink was told. It tests each result before going on, since a sink that collects faults returns
// here instead of throwing.
void check_fnf_chart(const ordered_json& document, std::string_view source, FaultSink& sink) {
    if (!usable_document(document, source, sink)) {
        return;
    }
    const ordered_json* song = fnf_song(document, source, sink);
    if (!song) {
        return;
    }
    const SongHeader header = read_song_header(*song, source, "\"song\"", sink);
    if (!header.sections) {
        return;
    }
    (void)split_fnf(*header.sections, header.bpm, header.bpm_at, header.speed, source, sink);
    (void)section_table(*header.sections, header.bpm, header.speed, source, sink);
}

Chart load_fnf_chart_from_text(std::string_view text, std::string_view source) {
    ThrowingSink sink;
    ordered_json document = parse_json(text, source);
    // The result is ignored and the pointers below are dereferenced untested, so this function
    // depends on the sink throwing at an error. With a sink that returns, it would need the tests
    // that check_fnf_chart makes.
    usable_document(document, source, sink);
    const ordered_json* song_in_document = fnf_song(document, source, sink);
    SongHeader header = read_song_header(*song_in_document, source, "\"song\"", sink);
    Chart chart;
    chart.bpm = header.bpm;
    chart.song_speed = header.speed;
    // This and the section table read through header.sections, which points into the document, so
    // both must be finished before the song object is moved out below.
    auto split = split_fnf(*header.sections, header.bpm, header.bpm_at, header.speed, source, sink);
    chart.player_notes = std::move(split.player);
    chart.opponent_notes = std::move(split.opponent);
    chart.section_list = section_table(*header.sections, header.bpm, header.speed, source, sink);
    log_section_table(chart.section_list);
    chart.events = std::move(header.events);
    // Moved out rather than copied: the song object holds every note.
    if (auto it = document.find("song"); it != document.end()) {
        chart.song_meta = std::move(*it);
    } else {
        chart.song_meta = ordered_json::object();
    }
    return chart;
}

Chart load_fnf_chart(const std::filesystem::path& path) {
    return load_fnf_chart_from_text(read_text_file(path), path_text(path));
}

Chart load_default_chart_from_text(std::string_view text, std::string_view source) {
    ThrowingSink sink;
    ordered_json document = parse_json(text, source);
    usable_document(document, source, sink);
    // In this format the document itself plays the part of the song object, so tempo, speed and
    // sections are read from its top level.
    SongHeader header = read_song_header(document, source, "the chart", sink);
    Chart chart;
    chart.bpm = header.bpm;
    chart.song_speed = header.speed;
    const std::size_t half = count_entries(*header.sections) / 2 + 1;
    chart.player_notes.reserve(half);
    chart.opponent_notes.reserve(half);
    split_by_character(*header.sections, header.bpm, header.bpm_at, header.speed,
                       DEFAULT_CHART_CHARACTERS, source, sink, [&](CharacterNoteRecord&& record) {
                           auto& side = record.controlled_by == "player" ? chart.player_notes
                                                                         : chart.opponent_notes;
                           // Only the ChartNoteRecord part is moved into the list; lane, character
                           // and controlled_by are left behind, having served to choose the side.
                           side.push_back(static_cast<ChartNoteRecord&&>(record));
                       });
    chart.section_list = section_table(*header.sections, header.bpm, header.speed, source, sink);
    log_section_table(chart.section_list);
    chart.events = std::move(header.events);
    // Must stay after the last use of header.sections, which points into this document. The
    // metadata is therefore the entire chart, notes included.
    chart.song_meta = std::move(document);
    return chart;
}

Chart load_default_chart(const std::filesystem::path& path) {
    return load_default_chart_from_text(read_text_file(path), path_text(path));
}

std::optional<Chart> load_stepmania_chart(const std::filesystem::path& path) {
    return load_nothing(path);
}

std::optional<Chart> load_osu_chart(const std::filesystem::path& path) {
    return load_nothing(path);
}

std::optional<Chart> load_chart(const std::filesystem::path& path, std::string_view fmt) {
    // The format is looked up before the file is touched, so an unknown name throws even if the
    // path does not exist.
    return find_format(fmt).from_file(path);
}

std::optional<Chart> load_chart_from_text(std::string_view text, std::string_view fmt,
                                          std::string_view source) {
    return find_format(fmt).from_text(text, source);
}

}  // namespace pelmarino
