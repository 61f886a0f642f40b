// The player's records: one JSON file a song in the records folder
// ($XDG_DATA_HOME/pelmarino/records/), named after the song and a digest of
// its chart file, so that a changed chart starts a fresh record and a content
// folder moved elsewhere keeps its own. A record holds the best play, the
// number of plays and the last play whole, every judged press included.
// docs/records.md describes the file. No SDL in here.
//
// A record that cannot be read is never overwritten: one warning names it,
// it is moved aside when the next play is saved, and that play counts as the
// first.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "tools/score_tally.hpp"

namespace pelmarino::records {

// One finished play.
struct Play {
    std::string date;  // ISO 8601, UTC
    JudgementCounts counts{};
    int max_combo = 0;
    double accuracy = 0;  // 0-1
    int score = 0;
    std::string grade;
    bool full_combo = false;
    int holds = 0;
    int holds_held = 0;
    std::vector<PressRecord> presses;
};

// The play the tally has counted, dated `date`.
Play play_of(const ScoreTally& tally, std::string date);

// The best play so far: the one with the highest score, the earlier one on a tie.
struct Best {
    int score = 0;
    double accuracy = 0;
    std::string grade;
    bool full_combo = false;
    JudgementCounts counts{};
    std::string date;
};

struct Record {
    int plays = 0;
    std::optional<Best> best;
};

// 16 hex digits that change whenever the chart's bytes do (FNV-1a, 64 bits).
std::string chart_digest(std::string_view chart_bytes);
// "{song}-{digest}.json", the song's name kept to letters, digits, '-' and '_'
// (anything else becomes '_'), so that no name reaches outside the folder.
std::string record_file_name(std::string_view song, std::string_view digest);

// Reads a record's text. Throws Error "{file_name}: {cause}" for a text that
// is not a record.
Record parse_record(std::string_view text, const std::string& file_name);
// The record after `play`: one more play, and `play` the best when it beat it.
Record with_play(const Record& record, const Play& play);
// The file's text: the song, the chart digest, the plays, the best play and
// `last` whole.
std::string to_json_text(const Record& record, const Play& last, std::string_view song,
                         std::string_view digest);

// Writes a whole file atomically (core/atomic_file in the game).
using WriteFile = std::function<void(const std::filesystem::path&, std::string_view)>;
using Warn = std::function<void(const std::string&)>;

// One song's record, read when the stage starts and written when a play ends.
class RecordBook {
  public:
    // Reads `folder`/record_file_name(song, digest of `chart_bytes`). A missing
    // file is a first play; an unreadable one gives one warning.
    RecordBook(std::filesystem::path folder, std::string song, std::string_view chart_bytes,
               WriteFile write, Warn warn);

    // The record as it was before this play.
    const Record& before() const { return before_; }
    const std::filesystem::path& path() const { return path_; }

    // Whether `play` beats the best so far (true for a first play).
    bool is_new_best(const Play& play) const;
    // Writes the record with `play`. An unreadable file is moved aside first
    // (to "{name}.unreadable", or "{name}.unreadable.N" when that is taken) and
    // nothing is written when it cannot be. A folder that cannot be written
    // gives one warning and the play is not saved. False when not saved.
    bool save(const Play& play);

  private:
    std::filesystem::path path_;
    std::string song_;
    std::string digest_;
    WriteFile write_;
    Warn warn_;
    Record before_;
    bool unreadable_ = false;
};

}  // namespace pelmarino::records
