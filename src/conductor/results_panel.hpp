// What a stage shows and keeps when its song is over: the results panel over
// the stage (judgement counts, holds, max combo, accuracy, grade, score, the
// personal best before this play, a chart of early and late presses with
// their mean, median and spread, and the audio offset the play suggests) and
// the song's record, written in the background as the panel appears.
//
// Keys on the panel: Return, Space, the pad's a or a left click go on; R
// plays the song again; O adds the suggested offset to the player's audio
// offset and saves it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <string>
#include <vector>

#include "platform/events.hpp"
#include "platform/sdl_ptrs.hpp"
#include "records/records.hpp"
#include "settings/settings.hpp"
#include "tools/score_tally.hpp"

namespace pelmarino {

// Where a stage keeps what the player did; each part may be left out.
struct ResultsSetup {
    // The records folder; absent: nothing is saved.
    std::optional<std::filesystem::path> records_folder{};
    records::WriteFile write_file{};
    // The date of a play as its record shows it (ISO 8601, UTC).
    std::function<std::string()> date_now{};
    // The settings file the offset is saved to and the settings in memory it
    // is also given to (for the next stage); absent: O does nothing.
    std::optional<std::filesystem::path> settings_file{};
    settings::Settings* settings = nullptr;
    // One warning line (a record that cannot be read or written).
    records::Warn warn{};
    // The score line while the song plays (the player's "hud" setting).
    bool score_line = true;
};

// What the game's own programs hand a stage: the records in the player's data
// folder, the player's settings file for O, warnings on standard error, the
// date from the system's clock.
ResultsSetup player_results_setup();

// A moment of the system's clock as a record dates it: "2026-12-18T00:00:00Z".
std::string utc_date(std::chrono::system_clock::time_point when);

// The figures of one finished play, as the panel shows them.
struct PlaySummary {
    std::string song;
    records::Play play;
    std::size_t notes = 0;
    ErrorSummary errors;
    std::vector<int> histogram;
    std::optional<records::Best> best_before;
    bool new_best = false;
    // The change to the audio offset the play suggests, in ms.
    std::optional<int> offset_change;
};

PlaySummary summarize_play(const std::string& song, const ScoreTally& tally, std::string date,
                           const std::optional<records::Best>& best_before);

// "your presses were 23 ms late" (or "early").
std::string offset_sentence(int change_ms);

class ResultsPanel {
  public:
    enum class Action { none, go_on, restart };

    // Reads the song's record (its chart's bytes key it) as the stage starts.
    ResultsPanel(std::string song, std::string_view chart_bytes, ResultsSetup setup);
    ~ResultsPanel();
    ResultsPanel(const ResultsPanel&) = delete;
    ResultsPanel& operator=(const ResultsPanel&) = delete;

    const ResultsSetup& setup() const { return setup_; }

    // The song is over: the panel shows the play, and its record is written
    // on a thread of its own.
    void show(const ScoreTally& tally);
    bool shown() const { return summary_.has_value(); }
    const std::optional<PlaySummary>& summary() const { return summary_; }

    // One event while the panel shows.
    Action handle(const Event& event);
    // The audio offset O saved, once it has.
    std::optional<int> applied_offset() const { return applied_offset_; }
    // Waits for the record to be written; true when it was saved.
    bool wait_for_record();

    // Draws the panel over what `screen` holds. Only needed when the picture
    // changed (the panel appeared, O was pressed, the canvas was replaced).
    void draw(SDL_Surface& screen);
    // Whether draw has something new to show since the last draw.
    bool needs_drawing() const { return dirty_; }

  private:
    void apply_offset();

    std::string song_;
    ResultsSetup setup_;
    std::optional<records::RecordBook> book_;
    std::optional<PlaySummary> summary_;
    std::future<bool> saving_;
    std::optional<int> applied_offset_;
    bool dirty_ = false;
};

}  // namespace pelmarino
