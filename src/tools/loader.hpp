// Chart files: one JSON document read in one call into the two sides' note
// records, the section table and the raw event list.
//
// What the readers accept:
// - "fnf": a top-level object whose "song" object holds "notes" (an array of
//   section objects, required), "bpm" (default 120), "speed" (else
//   "songSpeed", else 1.0) and "events" (handed on unread). "default": the same
//   keys at the top level, without the "song" wrapper. Other keys anywhere
//   ("needsVoices", "player1", "validScore", "typeOfSection", "altAnim", ...)
//   are ignored.
// - A section object: "sectionNotes" (array of note entries), "mustHitSection"
//   and "changeBPM" (any JSON value, read by truthiness), "bpm" and
//   "scrollSpeed" (numbers), "lengthInSteps" (number, default 16).
// - A note entry: [time, lane, sustain], three numbers; the lane a whole number
//   (0-7 for "fnf"; 0 or more for "default", lanes past the last character are
//   skipped).
// What they reject, with an Error naming the source, section and note entry:
// unreadable files, text that is not JSON, missing or mistyped "song",
// "notes", sections and entries, entries of other than three elements, values
// that are not numbers where numbers are read, lanes that are not whole or out
// of range, and any tempo that is 0, negative or not finite (rows divide by it).
#pragma once

#include <cstdint>
#include <filesystem>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/fault_sink.hpp"
#include "tools/direction.hpp"

namespace pelmarino {

using ordered_json = nlohmann::ordered_json;

// A number from a chart as it was written, integer or real. The value is all
// the game computes with; the written form shows only in log lines ("120" as
// against "120.0").
class ChartNumber {
  public:
    constexpr ChartNumber() = default;
    constexpr ChartNumber(std::int64_t value) : number_(value) {}
    constexpr ChartNumber(int value) : number_(std::int64_t{value}) {}
    constexpr ChartNumber(double value) : number_(value) {}

    // Nothing when the value is not a JSON number (booleans are not numbers).
    static std::optional<ChartNumber> from_json(const ordered_json& value);

    double value() const;
    bool is_integer() const { return !std::holds_alternative<double>(number_); }
    // The log form: integers as they are, reals in the shortest form with a point.
    std::string to_string() const;

    friend bool operator==(const ChartNumber&, const ChartNumber&) = default;

  private:
    std::variant<std::int64_t, std::uint64_t, double> number_{std::int64_t{0}};
};

// Writes the log form.
std::ostream& operator<<(std::ostream& out, const ChartNumber& number);

// One note entry of the chart, assigned to a side.
struct ChartNoteRecord {
    Direction direction = Direction::left;
    std::int64_t time = 0;    // the entry's time truncated toward zero
    double sustain = 0.0;     // hold length as written; 0 or less is a tap
    double bpm = 120.0;       // running tempo at the entry's section
    double song_speed = 1.0;  // running scroll speed at the entry's section

    friend bool operator==(const ChartNoteRecord&, const ChartNoteRecord&) = default;
};

// A record of the multi-character split, which also says whose lane it was.
struct CharacterNoteRecord : ChartNoteRecord {
    std::int64_t lane = 0;
    std::string character;
    std::string controlled_by;  // "player" or "opponent"

    friend bool operator==(const CharacterNoteRecord&, const CharacterNoteRecord&) = default;
};

struct SectionRecord {
    std::int64_t start_time = 0;
    std::int64_t end_time = 0;
    ChartNumber bpm;           // the section's own "bpm", else the song's
    ChartNumber scroll_speed;  // the section's own "scrollSpeed", else the song's

    friend bool operator==(const SectionRecord&, const SectionRecord&) = default;
};

// The seven results of a complete loader.
struct Chart {
    ChartNumber bpm;
    ChartNumber song_speed;
    std::vector<ChartNoteRecord> player_notes;
    std::vector<ChartNoteRecord> opponent_notes;
    ordered_json song_meta;  // the song object; the whole document for "default"
    std::vector<SectionRecord> section_list;
    std::optional<ordered_json> events;  // "events" as written, unread; absent when missing
};

struct SideSplit {
    std::vector<ChartNoteRecord> player;
    std::vector<ChartNoteRecord> opponent;
};

// Character name -> records, in the order of the names given.
using CharacterSplit = std::vector<std::pair<std::string, std::vector<CharacterNoteRecord>>>;

// Characters of the "default" format, in lane-group order.
inline const std::vector<std::string> DEFAULT_CHART_CHARACTERS{"opponent", "player"};

// Dispatches on the exact format name: "default", "fnf", "stepmania", "osu".
// The last two are accepted but read nothing and give no chart. Any other name
// throws "Unsupported chart format: {fmt}".
std::optional<Chart> load_chart(const std::filesystem::path& path,
                                std::string_view fmt = "default");
// The same from text in memory; `source` names it in error messages.
std::optional<Chart> load_chart_from_text(std::string_view text, std::string_view fmt,
                                          std::string_view source);

Chart load_fnf_chart(const std::filesystem::path& path);
Chart load_fnf_chart_from_text(std::string_view text, std::string_view source);

// Side split of the "default" format: the multi-character split with the names
// "opponent" (lanes 0-3) and "player" (lanes 4-7); the player's list holds the
// records whose `controlled_by` is "player" (lanes 4-7 in must-hit sections,
// 0-3 elsewhere), the opponent's list all others, both in chart order.
Chart load_default_chart(const std::filesystem::path& path);
Chart load_default_chart_from_text(std::string_view text, std::string_view source);

std::optional<Chart> load_stepmania_chart(const std::filesystem::path& path);
std::optional<Chart> load_osu_chart(const std::filesystem::path& path);

// Every fault the "fnf" reader would stop at in `document`, each told to
// `sink` with the value at fault, in the order the reader meets them. Logs
// nothing.
void check_fnf_chart(const ordered_json& document, std::string_view source, FaultSink& sink);

// `sections` is the "notes" array; `source` names the chart in error messages.
SideSplit split_fnf_chart_sections_with_bpm_speed(const ordered_json& sections,
                                                  const ChartNumber& global_bpm,
                                                  const ChartNumber& global_speed,
                                                  std::string_view source = "chart");

CharacterSplit split_chart_sections_with_bpm_speed(const ordered_json& sections,
                                                   const ChartNumber& global_bpm,
                                                   const ChartNumber& global_speed,
                                                   const std::vector<std::string>& characters,
                                                   std::string_view source = "chart");

// Builds the table, then logs one "Section {i}: ..." line per record.
std::vector<SectionRecord> build_section_table(const ordered_json& sections,
                                               const ChartNumber& global_bpm,
                                               const ChartNumber& global_speed,
                                               std::string_view source = "chart");

}  // namespace pelmarino
