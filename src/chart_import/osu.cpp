/*
 * Reads a beatmap in two passes and hands the result to write_timed_chart. The first pass walks
 * the lines once, takes the header fields it needs and sets timing and object lines aside with
 * their line numbers. Mode, key count and difficulty are then checked, so an unsuitable beatmap is
 * refused for that reason before its timing or notes are parsed. The second pass turns the stored
 * lines into tempo points and notes. The stored lines are views into the caller's text, which must
 * outlive the call.
 */
#include "chart_import/osu.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "chart_import/chart_writer.hpp"
#include "chart_import/text_lines.hpp"
#include "core/numeric.hpp"

namespace pelmarino::chart_import {
namespace {

constexpr int KEYS = 4;
// The type of a hit object is a set of flags, so these are tested with & and not with ==. Type 5,
// for example, has the bit for 1 set and is read as a circle.
constexpr long long HOLD_BIT = 128;
constexpr long long CIRCLE_BIT = 1;
constexpr long long SLIDER_BIT = 2;
constexpr long long SPINNER_BIT = 8;

// Empty fields are kept, so positions stay fixed: "a,,b" gives three fields and an empty line
// gives one. The loop runs one step past the end to add the last field. The fields are views into
// `line`.
std::vector<std::string_view> fields_of(std::string_view line, char separator) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (std::size_t i = 0; i <= line.size(); ++i) {
        if (i == line.size() || line[i] == separator) {
            fields.push_back(line.substr(start, i - start));
            start = i + 1;
        }
    }
    return fields;
}

// The number is kept so that errors found in the second pass can still name the line.
struct Line {
    std::string_view text;
    std::size_t number;
};

}  // namespace

ImportResult import_osu(std::string_view text, std::string_view source,
                        const std::optional<std::string>& difficulty) {
    ImportResult result;
    ImportReport& report = result.report;
    report.format = "osu!mania";
    // A UTF-8 byte order mark would keep the first line from matching the "osu file format v" test
    // below.
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }

    std::string section;
    std::optional<long long> mode;
    std::optional<double> keys;
    std::string version;
    std::vector<Line> timing_lines;
    std::vector<Line> object_lines;
    std::size_t number = 0;
    bool header_seen = false;
    for (const auto& piece : fields_of(text, '\n')) {
        // Counted before blank lines and comments are skipped, so the numbers match what an editor
        // shows.
        ++number;
        const std::string_view line = trimmed(piece);
        if (line.empty() || line.starts_with("//")) {
            continue;
        }
        // The first line that is neither blank nor a comment has to be the format line; the
        // version behind the "v" is not examined.
        if (!header_seen) {
            if (!line.starts_with("osu file format v")) {
                fail_at(source, number, "not an osu! beatmap: no \"osu file format\" line");
            }
            header_seen = true;
            continue;
        }
        // The two brackets are different characters, so a matching line has at least two and
        // size() - 2 cannot wrap around.
        if (line.front() == '[' && line.back() == ']') {
            section = std::string(line.substr(1, line.size() - 2));
            continue;
        }
        // Timing and object lines are taken before the split at a colon, because the extras of a
        // hit object contain colons as well.
        if (section == "TimingPoints") {
            timing_lines.push_back(Line{line, number});
            continue;
        }
        if (section == "HitObjects") {
            object_lines.push_back(Line{line, number});
            continue;
        }
        // The split is at the first colon, so a title such as "A: B" keeps its own. Lines without
        // a colon are ignored.
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) {
            continue;
        }
        const std::string_view key = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        if (section == "General" && key == "Mode") {
            mode = parse_whole(value);
            if (!mode) {
                fail_at(source, number, "Mode " + in_quotes(value) + " is not a number");
            }
        } else if (section == "General" && key == "AudioFilename") {
            // Two forms of the same name: the quoted one is for the report's text, the plain one
            // is what plan_audio looks up on disk.
            report.audio.push_back(in_quotes(value));
            report.audio_files.emplace_back(value);
        } else if (section == "Metadata" && key == "Title") {
            report.title = std::string(value);
        } else if (section == "Metadata" && key == "Version") {
            version = std::string(value);
        } else if (section == "Difficulty" && key == "CircleSize") {
            keys = parse_real(value);
            if (!keys) {
                fail_at(source, number, "CircleSize " + in_quotes(value) + " is not a number");
            }
        }
    }
    if (!header_seen) {
        fail_at(source, 0, "not an osu! beatmap: the file is empty");
    }
    // A beatmap without a Mode line counts as mode 0 and is refused like the other modes.
    if (mode.value_or(0) != 3) {
        fail_at(source, 0,
                "not an osu!mania beatmap (Mode " + std::to_string(mode.value_or(0)) +
                    ", osu!mania is 3)");
    }
    // CircleSize is read as a real number, so "4" and "4.0" both pass while 4.5 is refused instead
    // of being rounded.
    if (!keys || *keys != KEYS) {
        fail_at(source, 0,
                "the beatmap has " + (keys ? format_real(*keys) : std::string("no")) +
                    " keys (CircleSize); only 4-key charts can be played");
    }
    report.chart = in_quotes(version);
    // The file holds a single difficulty, so a requested name cannot select anything; it can only
    // agree with the version or stop the import. Case is ignored.
    if (difficulty && lowered(trimmed(*difficulty)) != lowered(version)) {
        fail_at(source, 0,
                "the beatmap's difficulty is " + in_quotes(version) + ", not " +
                    in_quotes(*difficulty));
    }
    report.choice = difficulty ? "chosen with --difficulty" : "the beatmap's one difficulty";

    TimedSong song;
    song.title = report.title;
    std::size_t velocity_changes = 0;
    for (const auto& line : timing_lines) {
        // time,beatLength,meter,sampleSet,sampleIndex,volume,uninherited,effects
        const auto fields = fields_of(line.text, ',');
        // With fewer than two fields both values stay empty, so short lines and unreadable numbers
        // share one error.
        const auto time = fields.size() >= 2 ? parse_real(fields[0]) : std::nullopt;
        const auto beat_length = fields.size() >= 2 ? parse_real(fields[1]) : std::nullopt;
        if (!time || !beat_length) {
            fail_at(source, line.number,
                    "timing point " + in_quotes(line.text) +
                        " does not start with a time and a beat length");
        }
        // Files without the field tell inherited points by a negative length.
        bool uninherited = *beat_length > 0.0;
        // When the seventh field is there, it decides and the sign of the length no longer
        // matters.
        if (fields.size() >= 7) {
            const auto flag = parse_whole(fields[6]);
            if (!flag || (*flag != 0 && *flag != 1)) {
                fail_at(source, line.number,
                        "uninherited " + in_quotes(fields[6]) + " is not 0 or 1");
            }
            uninherited = *flag == 1;
        }
        if (!uninherited) {
            ++velocity_changes;
            continue;
        }
        // Still needed after the flag: a line marked 1 with length -100 would otherwise give a
        // negative tempo, and length 0 would divide by zero.
        if (!(*beat_length > 0.0)) {
            fail_at(source, line.number,
                    "beat length " + format_real(*beat_length) + " is not a positive number");
        }
        // The beat length is in milliseconds, so 500 gives 60000 / 500 = 120 beats per minute.
        song.tempo.push_back(TempoPoint{*time, 60000.0 / *beat_length});
    }
    report.drop("scroll velocity change", velocity_changes);
    // A beatmap whose timing points are all inherited has no tempo to place notes by.
    if (song.tempo.empty()) {
        fail_at(source, 0, "no uninherited timing point gives the tempo");
    }

    for (const auto& line : object_lines) {
        // x,y,time,type,hitSound,extras
        const auto fields = fields_of(line.text, ',');
        if (fields.size() < 5) {
            fail_at(source, line.number,
                    "hit object " + in_quotes(line.text) +
                        " has fewer than 5 fields (x, y, time, type, hitSound)");
        }
        const auto x = parse_real(fields[0]);
        const auto time = parse_real(fields[2]);
        const auto type = parse_whole(fields[3]);
        if (!x || !time || !type) {
            fail_at(source, line.number,
                    "hit object " + in_quotes(line.text) + " has no number for x, time or type");
        }
        // Each column is 128 wide: x 64 gives floor(0.5) = 0 and x 192 gives floor(1.5) = 1. x 512
        // gives 4 and is brought back to 3, and a negative x becomes 0. The clamp works on the
        // double, so the cast to int stays in range.
        const int column =
            static_cast<int>(std::clamp(std::floor(*x * KEYS / 512.0), 0.0, double{KEYS - 1}));
        // The first matching flag wins, so an object with both the hold and the circle bit is read
        // as a hold.
        if (*type & HOLD_BIT) {
            const std::string_view extras = fields.size() >= 6 ? fields[5] : std::string_view();
            // Extras "1500:0:0" give the end time 1500. Without a colon, find returns npos and
            // substr takes the whole field.
            const auto end = parse_real(extras.substr(0, extras.find(':')));
            if (!end) {
                fail_at(source, line.number,
                        "hold note " + in_quotes(line.text) + " has no end time in its extras");
            }
            // An end equal to the start is accepted and gives length 0; an earlier one would give
            // a negative length.
            if (*end < *time) {
                fail_at(source, line.number,
                        "hold note ends at " + format_real(*end) + " ms, before it starts");
            }
            // The chart stores a length and not an end: a hold from 1000 to 1500 gets 500.
            song.notes.push_back(PlacedNote{*time, column, *end - *time});
        } else if (*type & CIRCLE_BIT) {
            song.notes.push_back(PlacedNote{*time, column, 0.0});
        } else if (*type & SLIDER_BIT) {
            report.drop("slider");
        } else if (*type & SPINNER_BIT) {
            report.drop("spinner");
        } else {
            // Other bits alone do not make a note, so type 4 ends here.
            fail_at(source, line.number,
                    "hit object type " + std::to_string(*type) +
                        " is no circle, hold, slider or spinner");
        }
    }
    result.chart = write_timed_chart(std::move(song), report, std::string(source));
    return result;
}

}  // namespace pelmarino::chart_import
