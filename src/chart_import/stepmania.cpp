/*
 * Turns the text of a simfile into a timed chart and a report of what was used or left out. The
 * text is cut into tags, the tags are sorted into song fields and chart entries, one four-lane
 * chart is picked, and its timing becomes a TimeLine that gives the second of each row. The note
 * grid is then walked measure by measure, with one possible open hold per column, and the placed
 * notes go to write_timed_chart. Positions stay whole rows of 1/48 beat until a time is needed, so
 * equal beats compare equal. Bad input ends the import through fail_at with its line.
 */
#include "chart_import/stepmania.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

#include "chart_import/chart_writer.hpp"
#include "chart_import/text_lines.hpp"
#include "core/numeric.hpp"

namespace pelmarino::chart_import {
namespace {

// Row 0 is beat 0, so beat 1.5 is row 72. Tempo changes, stops, warps and notes share this grid,
// which lets them be compared as integers.
constexpr std::int64_t ROWS_PER_BEAT = 48;
constexpr std::int64_t ROWS_PER_MEASURE = 4 * ROWS_PER_BEAT;
// Beats past this are no song's; rows stay far from overflow.
constexpr double MAX_BEAT = 1e9;

// One "#NAME:value;" of the file; `line` is where the value starts.
struct Tag {
    std::string name;  // upper case
    // Kept raw, newlines included, because split counts those newlines to give each piece its own
    // line for errors.
    std::string value;
    std::size_t line;
};

// Cuts the file into tags. Comments run from "//" to the end of the line. A
// tag whose ";" is missing ends where a line starts with the next "#".
std::vector<Tag> read_tags(std::string_view text) {
    if (text.starts_with("\xEF\xBB\xBF")) {
        text.remove_prefix(3);
    }
    std::vector<Tag> tags;
    std::size_t line = 1;
    std::size_t i = 0;
    // True while only blanks have been seen since the last newline, so an indented "#" still
    // counts as starting a line.
    bool line_start = true;
    // Points at the last element of `tags`, or is null between tags. A push_back can move the
    // elements, so it is set anew right after each one.
    Tag* open = nullptr;
    bool in_name = false;
    while (i < text.size()) {
        const char c = text[i];
        // Comments are cut before anything else is looked at, inside names and values too. The
        // newline itself is left for the next round, so that the line count stays right.
        if (c == '/' && i + 1 < text.size() && text[i + 1] == '/') {
            while (i < text.size() && text[i] != '\n') {
                ++i;
            }
            continue;
        }
        if (c == '\n') {
            ++line;
            line_start = true;
            // A newline inside a name is dropped, while one inside a value is kept for later line
            // counting.
            if (open && !in_name) {
                open->value += c;
            }
            ++i;
            continue;
        }
        // With a tag open, only a "#" at the start of a line begins a new one: in "#TITLE:No 1
        // #2;" the second "#" stays in the title. While a name is still being read, a "#" becomes
        // part of that name.
        if (c == '#' && (!open || (line_start && !in_name))) {
            tags.push_back(Tag{"", "", line});
            open = &tags.back();
            in_name = true;
        } else if (open && in_name) {
            if (c == ':') {
                in_name = false;
                // Replaces the line of the "#" with the line of the ":", where the value begins.
                // Lines counted through the value are relative to this one.
                open->line = line;
            } else if (c == ';') {
                // A tag closed before any ":" stays in the list with an empty value.
                open = nullptr;
            } else {
                // The cast to unsigned char is required, since toupper is undefined for negative
                // values and bytes above 127 may be negative as plain char.
                open->name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            }
        } else if (open) {
            if (c == ';') {
                open = nullptr;
            } else {
                open->value += c;
            }
        }
        if (c != ' ' && c != '\t' && c != '\r') {
            line_start = false;
        }
        ++i;
    }
    for (auto& tag : tags) {
        tag.name = std::string(trimmed(tag.name));
    }
    return tags;
}

// A value cut at `separator`, each piece with the line it starts on.
struct Piece {
    std::string_view text;
    std::size_t line;
};

// The pieces are views into `value`, which must outlive them. An empty value gives one empty
// piece, and a trailing separator gives an empty last one, so callers have to accept blank pieces.
std::vector<Piece> split(std::string_view value, char separator, std::size_t line) {
    std::vector<Piece> pieces;
    std::size_t start = 0;
    std::size_t piece_line = line;
    // Runs one step past the last character so that the text after the last separator becomes a
    // piece as well.
    for (std::size_t i = 0; i <= value.size(); ++i) {
        if (i == value.size() || value[i] == separator) {
            pieces.push_back(Piece{value.substr(start, i - start), piece_line});
            start = i + 1;
            piece_line = line;
        } else if (value[i] == '\n') {
            ++line;
            // Blank lines before a piece are no part of it.
            if (trimmed(value.substr(start, i - start)).empty()) {
                start = i + 1;
                piece_line = line;
            }
        }
    }
    return pieces;
}

// One "beat=value" entry. The unit of `value` depends on the list: beats per minute for tempos,
// seconds for stops and delays, beats for warps and fake segments.
struct Segment {
    std::int64_t row;
    double value;
    std::size_t line;
};

// Used for both the song and each chart. An empty `bpms` optional means the tag was absent, which
// timing_of may fill from the song; a present but empty list means the tag held no entries, and
// TimeLine rejects it.
struct Timing {
    std::optional<double> offset;
    std::optional<std::vector<Segment>> bpms;
    std::vector<Segment> stops;
    std::vector<Segment> delays;
    std::vector<Segment> warps;
    std::vector<Segment> fakes;
    std::size_t line = 0;  // where the timing starts, for its errors
    bool any = false;      // whether any timing tag was given
};

// Rounds to the nearest row, so a third of a beat written as 0.333 becomes 15.984 and then row 16.
// The range check comes first, because llround has no defined result for a value that does not
// fit.
std::int64_t row_of_beat(double beat, std::string_view source, std::size_t line) {
    if (beat < 0.0 || beat > MAX_BEAT) {
        fail_at(source, line, "beat " + format_real(beat) + " is outside 0 to 1e9");
    }
    return std::llround(beat * ROWS_PER_BEAT);
}

// "beat=value,beat=value", sorted by beat (a later entry on the same beat wins).
std::vector<Segment> read_segments(const Tag& tag, std::string_view source) {
    std::vector<Segment> segments;
    for (const auto& piece : split(tag.value, ',', tag.line)) {
        // Lets a trailing comma or an entirely empty tag pass without an error.
        if (trimmed(piece.text).empty()) {
            continue;
        }
        const auto equals = piece.text.find('=');
        const auto beat = equals == std::string_view::npos
                              ? std::nullopt
                              : parse_real(piece.text.substr(0, equals));
        const auto value = equals == std::string_view::npos
                               ? std::nullopt
                               : parse_real(piece.text.substr(equals + 1));
        if (!beat || !value) {
            fail_at(
                source, piece.line,
                "#" + tag.name + " entry " + in_quotes(trimmed(piece.text)) + " is not beat=value");
        }
        segments.push_back(Segment{row_of_beat(*beat, source, piece.line), *value, piece.line});
    }
    // Has to be a stable sort: entries on the same row keep their file order, and the loop below
    // relies on that to let the later one win.
    std::stable_sort(segments.begin(), segments.end(),
                     [](const Segment& a, const Segment& b) { return a.row < b.row; });
    std::vector<Segment> unique;
    for (const auto& segment : segments) {
        // Compares rows, not the written beats. Beats 4.0 and 4.005 both round to row 192, so the
        // second replaces the first and each row appears once.
        if (!unique.empty() && unique.back().row == segment.row) {
            unique.back() = segment;
        } else {
            unique.push_back(segment);
        }
    }
    return unique;
}

// Reads a timing tag into `timing`; false when the tag is not one.
bool read_timing_tag(const Tag& tag, std::string_view source, Timing& timing) {
    const std::string& name = tag.name;
    if (name == "OFFSET") {
        const auto offset = parse_real(tag.value);
        if (!offset) {
            fail_at(source, tag.line,
                    "#OFFSET " + in_quotes(trimmed(tag.value)) + " is not a number");
        }
        timing.offset = *offset;
    } else if (name == "BPMS") {
        timing.bpms = read_segments(tag, source);
    } else if (name == "STOPS" || name == "FREEZES") {
        timing.stops = read_segments(tag, source);
    } else if (name == "DELAYS") {
        timing.delays = read_segments(tag, source);
    } else if (name == "WARPS") {
        timing.warps = read_segments(tag, source);
    } else if (name == "FAKES") {
        timing.fakes = read_segments(tag, source);
    } else {
        return false;
    }
    // Keeps the line of the first timing tag, even when more follow.
    if (!timing.any) {
        timing.line = tag.line;
    }
    timing.any = true;
    return true;
}

// Half-open spans of rows [start, end), merged where they overlap.
struct Span {
    std::int64_t start;
    std::int64_t end;
};

// Needs segments sorted by row, as read_segments returns them. Merging matters because TimeLine
// adds up the time of each warp span, and an overlap would be subtracted twice.
std::vector<Span> spans_of(const std::vector<Segment>& segments, const std::string& what,
                           std::string_view source) {
    std::vector<Span> spans;
    for (const auto& segment : segments) {
        // Written as a negated comparison so that a NaN is refused along with zero and negative
        // lengths. The upper bound keeps the end row within range.
        if (!(segment.value > 0.0) || segment.value > MAX_BEAT) {
            fail_at(source, segment.line,
                    what + " length " + format_real(segment.value) +
                        " is not a positive number of beats");
        }
        const std::int64_t end = segment.row + std::llround(segment.value * ROWS_PER_BEAT);
        // Spans that only touch are merged too: one beat from row 96 and one from row 144 become
        // [96, 192). The max keeps a short span inside a longer one from shortening it.
        if (!spans.empty() && segment.row <= spans.back().end) {
            spans.back().end = std::max(spans.back().end, end);
        } else {
            spans.push_back(Span{segment.row, end});
        }
    }
    return spans;
}

// Finds the last span starting at or before the row and tests only that one, which is enough
// because the spans are sorted and do not overlap. The end row itself is outside.
bool inside(const std::vector<Span>& spans, std::int64_t row) {
    auto it = std::upper_bound(spans.begin(), spans.end(), row,
                               [](std::int64_t r, const Span& span) { return r < span.start; });
    return it != spans.begin() && row < std::prev(it)->end;
}

// Seconds from the start of the audio to each row under one chart's timing.
class TimeLine {
  public:
    // `timing.bpms` must hold a value, which timing_of ensures. The tempo list has to be finished
    // before the warps are summed, since their lengths in seconds come from beat_seconds.
    TimeLine(const Timing& timing, std::string_view source)
        : offset_(timing.offset.value_or(0.0)),
          warps_(spans_of(timing.warps, "warp", source)),
          fakes_(spans_of(timing.fakes, "fake segment", source)) {
        const auto& bpms = *timing.bpms;
        if (bpms.empty()) {
            fail_at(source, timing.line, "#BPMS is empty");
        }
        for (const auto& segment : bpms) {
            if (!(segment.value > 0.0)) {
                fail_at(source, segment.line,
                        "bpm " + format_real(segment.value) + " is not a positive tempo");
            }
            // The first tempo is moved to row 0 whatever its beat, so that rows before it have a
            // tempo as well.
            const std::int64_t row = tempo_.empty() ? 0 : segment.row;
            // Uses the tempos added so far, so the stretch up to this row is timed at the previous
            // tempo. With 120 bpm from row 0 and 60 bpm from row 192, the second starts at 192 /
            // 48 * 60 / 120 = 2 seconds.
            const double start = tempo_.empty() ? 0.0 : beat_seconds(row);
            tempo_.push_back(TempoRow{row, segment.value, start});
        }
        for (const auto& stop : timing.stops) {
            stops_.push_back(stop.row);
            // Entry k is the sum of the first k stops. The leading 0.0 makes the list one longer
            // than `stops_`, so the count of stops before a row is directly its index.
            stop_sums_.push_back(stop_sums_.back() + stop.value);
        }
        for (const auto& delay : timing.delays) {
            delays_.push_back(delay.row);
            delay_sums_.push_back(delay_sums_.back() + delay.value);
        }
        double warped = 0.0;
        for (const auto& warp : warps_) {
            // Stored before this warp is added, so each entry holds the time skipped by the
            // earlier warps only.
            warp_sums_.push_back(warped);
            warped += beat_seconds(warp.end) - beat_seconds(warp.start);
        }
    }

    // A note on the row: after the row's delay, before its stop; beats inside
    // warps take no time.
    double seconds_at(std::int64_t row) const {
        // lower_bound leaves out a stop on the row itself, while upper_bound below takes in a
        // delay on it. At 120 bpm with offset 0, row 96 falls at 1.0 s; a 0.5 s stop there leaves
        // it at 1.0 and moves row 144 to 2.0, whereas a 0.5 s delay moves row 96 to 1.5.
        const auto stops_before = static_cast<std::size_t>(
            std::lower_bound(stops_.begin(), stops_.end(), row) - stops_.begin());
        const auto delays_upto = static_cast<std::size_t>(
            std::upper_bound(delays_.begin(), delays_.end(), row) - delays_.begin());
        // The offset is subtracted: -0.1 puts beat 0 at 0.1 s into the audio. Stops and delays
        // count in full even when their row lies inside a warp.
        return -offset_ + beat_seconds(row) - warped_seconds(row) + stop_sums_[stops_before] +
               delay_sums_[delays_upto];
    }

    double bpm_at_index(std::size_t i) const { return tempo_[i].bpm; }
    std::int64_t row_at_index(std::size_t i) const { return tempo_[i].row; }
    std::size_t tempo_count() const { return tempo_.size(); }
    bool warped(std::int64_t row) const { return inside(warps_, row); }
    bool faked(std::int64_t row) const { return inside(fakes_, row); }

  private:
    struct TempoRow {
        std::int64_t row;
        double bpm;
        double seconds;  // beat time at `row`, stops and warps aside
    };

    // Adds the time since the last tempo change to the time stored for that change. `tempo_` must
    // not be empty, which is why the constructor does not call this for its first entry.
    double beat_seconds(std::int64_t row) const {
        auto it = std::upper_bound(tempo_.begin(), tempo_.end(), row,
                                   [](std::int64_t r, const TempoRow& t) { return r < t.row; });
        const TempoRow& piece = it == tempo_.begin() ? tempo_.front() : *std::prev(it);
        return piece.seconds +
               static_cast<double>(row - piece.row) / ROWS_PER_BEAT * 60.0 / piece.bpm;
    }

    // Full time of the warps before the last one begun, plus the part of that one up to the row.
    // At 120 bpm with a warp over rows [96, 192), row 144 gives 0.5 s and so stays at the warp's
    // start of 1.0 s, and row 240 gives 1.0 s and falls at 1.5 s.
    double warped_seconds(std::int64_t row) const {
        auto it = std::upper_bound(warps_.begin(), warps_.end(), row,
                                   [](std::int64_t r, const Span& span) { return r < span.start; });
        if (it == warps_.begin()) {
            return 0.0;
        }
        const auto index = static_cast<std::size_t>(it - warps_.begin()) - 1;
        const Span& warp = warps_[index];
        return warp_sums_[index] + beat_seconds(std::min(row, warp.end)) - beat_seconds(warp.start);
    }

    double offset_;
    std::vector<TempoRow> tempo_;
    // Rows and running sums are parallel lists, sorted by row for the binary searches; the same
    // holds for the delays. `warp_sums_` has exactly one entry per span of `warps_`.
    std::vector<std::int64_t> stops_;
    std::vector<double> stop_sums_{0.0};
    std::vector<std::int64_t> delays_;
    std::vector<double> delay_sums_{0.0};
    std::vector<Span> warps_;
    std::vector<double> warp_sums_;
    std::vector<Span> fakes_;
};

// A chart as the file gives it, with untrimmed text that is cleaned where it is read. `has_notes`
// tells a chart without the tag from one whose notes are empty.
struct ChartEntry {
    std::string steps_type;
    std::string description;
    std::string difficulty;
    std::string meter;
    std::string notes;
    std::size_t notes_line = 0;
    bool has_notes = false;
    std::size_t line = 0;
    Timing timing;
};

// Difficulty slots from easiest to hardest; other names rank below them.
int difficulty_rank(const std::string& difficulty) {
    static const std::array<std::string_view, 6> ORDER{"beginner", "easy",      "medium",
                                                       "hard",     "challenge", "edit"};
    // Case and outer blanks do not matter. An unknown name gives -1, so such a chart is chosen as
    // hardest only when no dance-single chart has a known name.
    const std::string lower = lowered(trimmed(difficulty));
    for (std::size_t i = 0; i < ORDER.size(); ++i) {
        if (ORDER[i] == lower) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// A meter that is missing or not a number counts as 0, so it loses to a positive one at the same
// difficulty.
double meter_of(const ChartEntry& chart) {
    return parse_real(chart.meter).value_or(0.0);
}

std::string label_of(const ChartEntry& chart) {
    std::string label = std::string(trimmed(chart.difficulty));
    if (label.empty()) {
        label = "(no difficulty)";
    }
    const std::string_view description = trimmed(chart.description);
    // Leaves out a description that merely repeats the difficulty: "Hard" with description "hard"
    // and meter 9 is labelled "Hard (meter 9)".
    if (!description.empty() && lowered(description) != lowered(label)) {
        label += " " + in_quotes(description);
    }
    if (!trimmed(chart.meter).empty()) {
        label += " (meter " + std::string(trimmed(chart.meter)) + ")";
    }
    return label;
}

// Returns a reference into `charts`, so that vector must stay alive and unchanged while the result
// is used.
const ChartEntry& choose_chart(const std::vector<ChartEntry>& charts, std::string_view source,
                               const std::optional<std::string>& difficulty, ImportReport& report) {
    std::vector<const ChartEntry*> singles;
    std::string names;
    for (const auto& chart : charts) {
        if (lowered(trimmed(chart.steps_type)) == "dance-single") {
            singles.push_back(&chart);
            names += (names.empty() ? "" : ", ") + std::string(trimmed(chart.difficulty));
        }
    }
    if (singles.empty()) {
        fail_at(source, 0, "no dance-single chart (4 lanes) in the file");
    }
    if (difficulty) {
        const std::string wanted = lowered(trimmed(*difficulty));
        // All difficulties are tried before any description, so a chart whose slot matches wins
        // over an earlier one that only carries the word as its description. Among equal matches
        // the first in the file is taken.
        for (const auto by : {&ChartEntry::difficulty, &ChartEntry::description}) {
            for (const auto* chart : singles) {
                if (lowered(trimmed(chart->*by)) == wanted) {
                    report.choice = "chosen with --difficulty";
                    return *chart;
                }
            }
        }
        fail_at(source, 0,
                "no dance-single chart of difficulty " + in_quotes(*difficulty) +
                    " (there are: " + names + ")");
    }
    const ChartEntry* hardest = singles.front();
    for (const auto* chart : singles) {
        const int rank = difficulty_rank(chart->difficulty);
        const int best = difficulty_rank(hardest->difficulty);
        // The meter decides only between equal ranks, and both comparisons are strict, so a full
        // tie keeps the chart that comes first in the file.
        if (rank > best || (rank == best && meter_of(*chart) > meter_of(*hardest))) {
            hardest = chart;
        }
    }
    report.choice = singles.size() == 1 ? "the only dance-single chart"
                                        : "the hardest dance-single chart of " + names;
    return *hardest;
}

// The file's charts and the song's own tags.
struct Simfile {
    std::string title;
    std::string music;
    Timing timing;
    std::vector<ChartEntry> charts;
};

Simfile read_simfile(std::string_view text, std::string_view source, SimfileKind kind) {
    Simfile file;
    // Stays null for .sm, so there all timing tags go to the song. In .ssc, title and music count
    // only before the first #NOTEDATA, and the pointer is renewed after each push_back because the
    // vector may move its elements.
    ChartEntry* chart = nullptr;  // the open .ssc chart
    auto tags = read_tags(text);
    for (auto& tag : tags) {
        if (tag.name == "TITLE" && !chart) {
            file.title = std::string(trimmed(tag.value));
        } else if (tag.name == "MUSIC" && !chart) {
            file.music = std::string(trimmed(tag.value));
        } else if (kind == SimfileKind::ssc && tag.name == "NOTEDATA") {
            file.charts.push_back(ChartEntry{});
            chart = &file.charts.back();
            chart->line = tag.line;
        } else if (tag.name == "NOTES" || tag.name == "NOTES2") {
            if (kind == SimfileKind::sm) {
                // type:description:difficulty:meter:radar:notes
                const auto fields = split(tag.value, ':', tag.line);
                if (fields.size() != 6) {
                    fail_at(
                        source, tag.line,
                        "#NOTES has " + std::to_string(fields.size()) +
                            " fields, not 6 (type, description, difficulty, meter, radar, notes)");
                }
                ChartEntry entry;
                // The fields are views into a tag that ends with this function, so they are copied
                // into strings.
                entry.steps_type = std::string(fields[0].text);
                entry.description = std::string(fields[1].text);
                entry.difficulty = std::string(fields[2].text);
                entry.meter = std::string(fields[3].text);
                entry.notes = std::string(fields[5].text);
                entry.notes_line = fields[5].line;
                entry.has_notes = true;
                entry.line = tag.line;
                file.charts.push_back(std::move(entry));
            } else if (!chart) {
                fail_at(source, tag.line, "#NOTES before any #NOTEDATA");
            } else {
                chart->notes = tag.value;
                chart->notes_line = tag.line;
                chart->has_notes = true;
            }
        } else if (chart) {
            if (tag.name == "STEPSTYPE") {
                chart->steps_type = tag.value;
            } else if (tag.name == "DESCRIPTION") {
                chart->description = tag.value;
            } else if (tag.name == "DIFFICULTY") {
                chart->difficulty = tag.value;
            } else if (tag.name == "METER") {
                chart->meter = tag.value;
            } else {
                // The result is ignored on purpose of the format's many other tags: one that is
                // not timing has no effect on the chart.
                read_timing_tag(tag, source, chart->timing);
            }
        } else {
            read_timing_tag(tag, source, file.timing);
        }
    }
    return file;
}

// The timing a chart plays on: its own when it has any, the song's otherwise.
Timing timing_of(const Simfile& file, const ChartEntry& chart, std::string_view source,
                 ImportReport& report) {
    Timing timing = file.timing;
    if (chart.timing.any) {
        // Replaces the song's timing as a whole. Only tempo and offset fall back to the song; a
        // chart with its own #BPMS but no #STOPS plays without the song's stops.
        timing = chart.timing;
        if (!timing.bpms) {
            timing.bpms = file.timing.bpms;
        }
        if (!timing.offset) {
            timing.offset = file.timing.offset;
        }
        report.remarks.push_back("the chart plays on timing of its own");
    }
    if (!timing.bpms) {
        fail_at(source, chart.line, "no #BPMS for the chart");
    }
    return timing;
}

// A head waiting for its end in one column. `roll` serves only the count in the report, since a
// roll is placed like any hold.
struct OpenHold {
    std::int64_t row;
    bool roll;
};

}  // namespace

ImportResult import_stepmania(std::string_view text, std::string_view source, SimfileKind kind,
                              const std::optional<std::string>& difficulty) {
    ImportResult result;
    ImportReport& report = result.report;
    report.format = kind == SimfileKind::sm ? "StepMania .sm" : "StepMania .ssc";
    const Simfile file = read_simfile(text, source, kind);
    report.title = file.title;
    if (!file.music.empty()) {
        report.audio.push_back(in_quotes(file.music));
        // Recorded as written, without the quotes of the line above, because plan_audio takes it
        // as a file name relative to the chart's folder.
        report.audio_files.push_back(file.music);
    }
    const ChartEntry& chart = choose_chart(file.charts, source, difficulty, report);
    report.chart = label_of(chart);
    if (!chart.has_notes) {
        fail_at(source, chart.line, "the chart has no #NOTES");
    }
    const Timing timing = timing_of(file, chart, source, report);
    const TimeLine time_line(timing, source);
    if (timing.offset && *timing.offset != 0.0) {
        report.timing.push_back("offset " + decimal_text(*timing.offset) + " s");
    }
    report.timing.push_back(counted(timing.stops.size(), "stop", "stops"));
    report.timing.push_back(counted(timing.delays.size(), "delay", "delays"));
    if (kind == SimfileKind::ssc || !timing.warps.empty() || !timing.fakes.empty()) {
        report.timing.push_back(counted(timing.warps.size(), "warp", "warps"));
        report.timing.push_back(counted(timing.fakes.size(), "fake segment", "fake segments"));
    }

    const auto ms_at = [&](std::int64_t row) {
        // Rounds to whole milliseconds with halves going up, for negative times as well: -1.5
        // becomes -1.
        return std::floor(time_line.seconds_at(row) * 1000.0 + 0.5);
    };
    TimedSong song;
    song.title = file.title;
    for (std::size_t i = 0; i < time_line.tempo_count(); ++i) {
        // The times include stops, delays and warps, so tempo points lie on the same clock as the
        // notes.
        song.tempo.push_back(
            TempoPoint{ms_at(time_line.row_at_index(i)), time_line.bpm_at_index(i)});
    }
    // Lives across measures, so a hold may start in one measure and end in a later one.
    std::array<std::optional<OpenHold>, 4> open{};
    std::size_t rolls = 0;
    std::size_t unended = 0;
    const auto place = [&](std::int64_t row, int column, std::optional<std::int64_t> tail) {
        // Only the head's row decides: a hold that starts outside a warp or fake segment is kept
        // even if it ends inside one. A note in both is counted once, as warped.
        if (time_line.warped(row)) {
            report.drop("note inside a warp");
        } else if (time_line.faked(row)) {
            report.drop("note inside a fake segment");
        } else {
            const double head = ms_at(row);
            // The length is the difference of two rounded times, so head plus length lands exactly
            // on the rounded tail: 100.4 to 200.6 ms gives 100 and 101, ending at 201. A tap has
            // length 0.
            song.notes.push_back(PlacedNote{head, column, tail ? ms_at(*tail) - head : 0.0});
        }
    };
    const auto close_unended = [&](int column) {
        if (open[static_cast<std::size_t>(column)]) {
            // The head must be placed before the reset, which discards its row.
            place(open[static_cast<std::size_t>(column)]->row, column, std::nullopt);
            open[static_cast<std::size_t>(column)].reset();
            ++unended;
        }
    };

    // The pieces view the notes held by `file`, which lives until the end of the function. Each
    // piece takes up one measure by its index, so an empty one between commas still moves later
    // notes on by 192 rows.
    const auto measures = split(chart.notes, ',', chart.notes_line);
    for (std::size_t m = 0; m < measures.size(); ++m) {
        // The rows of a measure: its words, each with its line.
        std::vector<Piece> rows;
        std::size_t line = measures[m].line;
        std::string_view rest = measures[m].text;
        std::size_t i = 0;
        while (i < rest.size()) {
            if (rest[i] == '\n') {
                ++line;
                ++i;
            } else if (rest[i] == ' ' || rest[i] == '\t' || rest[i] == '\r') {
                ++i;
            } else {
                std::size_t end = i;
                while (end < rest.size() && rest[end] != '\n' && rest[end] != ' ' &&
                       rest[end] != '\t' && rest[end] != '\r') {
                    ++end;
                }
                rows.push_back(Piece{rest.substr(i, end - i), line});
                i = end;
            }
        }
        // The number of words sets the spacing. With 5 rows in the first measure, row 2 lands at
        // (2 * 384 + 5) / 10 = 77, the nearest to 76.8. An empty measure skips the loop, so the
        // division never meets a count of 0.
        const auto count = static_cast<std::int64_t>(rows.size());
        for (std::int64_t r = 0; r < count; ++r) {
            const Piece& row_text = rows[static_cast<std::size_t>(r)];
            // Counts bytes, and guards the four column reads below.
            if (row_text.text.size() != 4) {
                fail_at(source, row_text.line,
                        "row " + in_quotes(row_text.text) + " has " +
                            std::to_string(row_text.text.size()) + " columns; dance-single has 4");
            }
            // Spread over the measure's 192 rows, rounded to the nearest.
            const std::int64_t row = static_cast<std::int64_t>(m) * ROWS_PER_MEASURE +
                                     (r * 2 * ROWS_PER_MEASURE + count) / (2 * count);
            for (int column = 0; column < 4; ++column) {
                const char note = row_text.text[static_cast<std::size_t>(column)];
                // A reference to the slot that close_unended also works on, so after that call it
                // is already empty and can take the new head.
                auto& hold = open[static_cast<std::size_t>(column)];
                switch (note) {
                    case '0':
                        break;
                    case '1':
                        // A new note in a column with an open hold means the end is missing, so
                        // the old head is settled as a tap first.
                        close_unended(column);
                        place(row, column, std::nullopt);
                        break;
                    case '2':
                    case '4':
                        close_unended(column);
                        hold = OpenHold{row, note == '4'};
                        break;
                    case '3':
                        if (!hold) {
                            report.drop("hold end without a head");
                            break;
                        }
                        if (hold->roll) {
                            ++rolls;
                        }
                        // A hold is added only when its end is reached, so `song.notes` is not in
                        // order of time: a tap in another column during the hold comes before it.
                        place(hold->row, column, row);
                        hold.reset();
                        break;
                    case 'M':
                        // Mines, lifts, fakes and keysounds are only counted; they leave an open
                        // hold in the column as it is.
                        report.drop("mine");
                        break;
                    case 'L':
                        report.drop("lift");
                        break;
                    case 'F':
                        report.drop("fake");
                        break;
                    case 'K':
                        report.drop("keysound");
                        break;
                    default:
                        fail_at(source, row_text.line,
                                "unknown note " + in_quotes(std::string(1, note)) + " in column " +
                                    std::to_string(column + 1));
                }
            }
        }
    }
    // Settles heads still open after the last measure. It must run before the remarks below, since
    // it adds to `unended`.
    for (int column = 0; column < 4; ++column) {
        close_unended(column);
    }
    if (rolls > 0) {
        report.remarks.push_back(rolls == 1 ? "1 roll became a hold"
                                            : std::to_string(rolls) + " rolls became holds");
    }
    if (unended > 0) {
        report.remarks.push_back(unended == 1 ? "1 hold head without an end became a tap"
                                              : std::to_string(unended) +
                                                    " hold heads without an end became taps");
    }
    // `song` is moved from here and must not be used afterwards.
    result.chart = write_timed_chart(std::move(song), report, std::string(source));
    return result;
}

}  // namespace pelmarino::chart_import
