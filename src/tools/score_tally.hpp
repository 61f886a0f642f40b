// The running account of one play of the player's side: every note's result,
// the score, accuracy, combo and grade they give, and the error of every
// judged press. The note handler tells it what each press and hold did; the
// stage tells it the time, so that notes no press can reach any more count as
// missed. No SDL in here; docs/scoring.md has the numbers.
//
// Each note counts once by its head: its judgement when hit, a miss when a
// press gave it up or it went by. A hold note counts once more by its tail:
// the head's judgement again when held to its end, a miss when dropped or
// never hit. A press judged "miss" that leaves its note waiting (too early,
// or only just late) breaks the combo and is listed with the presses, but
// counts no note.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/direction.hpp"
#include "tools/judgement.hpp"
#include "tools/loader.hpp"
#include "tools/note_handler.hpp"

namespace pelmarino {

// Points a counted judgement gives, in the order of `Judgement`.
inline constexpr std::array<int, 5> JUDGEMENT_POINTS{350, 200, 100, 50, -10};
// Accuracy weights, in the order of `Judgement`.
inline constexpr std::array<double, 5> JUDGEMENT_WEIGHTS{1.0, 0.67, 0.34, 0.0, 0.0};

struct GradeThreshold {
    std::string_view grade;
    double min_accuracy;
};
// The first grade whose threshold the accuracy reaches.
inline constexpr std::array<GradeThreshold, 6> GRADE_THRESHOLDS{{
    {"S", 0.95},
    {"A", 0.85},
    {"B", 0.75},
    {"C", 0.65},
    {"D", 0.50},
    {"F", 0.0},
}};

// The grade of an accuracy (0-1).
std::string_view grade_for(double accuracy);

// One judged press: its lane, its note's time, when it was made (song ms,
// less the audio offset) and its judgement.
struct PressRecord {
    Direction lane;
    std::int64_t note_ms;
    double press_ms;
    Judgement judgement;
    double error_ms() const { return press_ms - static_cast<double>(note_ms); }
};

// Counts by judgement, in the order of `Judgement`.
using JudgementCounts = std::array<int, 5>;

class ScoreTally final : public NoteObserver {
  public:
    // The player's side's chart: the notes that are to be counted.
    explicit ScoreTally(const std::vector<ChartNoteRecord>& chart);

    void press_judged(const Note& note, double press_time, Judgement judgement) override;
    void hold_ended(const Note& note) override;
    // The heard song time has reached `heard_ms`: every note still waiting
    // that a press can no longer take (more than the "miss" window and the
    // late-press grace behind, in real time) counts as missed.
    void pass(double heard_ms);
    // Song ms that pass in one ms of real time (practice at another rate).
    void set_rate(double rate) { rate_ = rate; }

    // Every note and every hold has its result.
    bool settled() const;
    // Counts what is still open as missed: for a play that ends early.
    void settle_all();

    const JudgementCounts& counts() const { return counts_; }
    int count(Judgement judgement) const { return counts_[static_cast<std::size_t>(judgement)]; }
    int misses() const { return count(Judgement::miss); }
    int score() const { return score_; }
    // The mean weight of every counted judgement; 1 before the first.
    double accuracy() const;
    std::string_view grade() const { return grade_for(accuracy()); }
    // Nothing missed, no hold dropped, no press judged "miss".
    bool full_combo() const { return misses() == 0 && stray_misses_ == 0; }
    int combo() const { return combo_; }
    int max_combo() const { return max_combo_; }
    int holds() const { return holds_; }
    int holds_held() const { return holds_held_; }
    std::size_t note_count() const { return notes_.size(); }

    // Every judged press, in the order they came.
    const std::vector<PressRecord>& presses() const { return presses_; }
    // The errors (press - note, ms) of the presses that hit a note.
    std::vector<double> hit_errors() const;

  private:
    enum class Part : std::uint8_t { open, counted };
    struct Entry {
        Direction direction;
        std::int64_t time_ms;
        bool hold;
        Part head = Part::open;
        Part tail = Part::open;  // holds only
        Judgement head_judgement = Judgement::miss;
    };

    Entry* find(Direction direction, std::int64_t time_ms, bool head_open);
    void count(Judgement judgement);

    std::vector<Entry> notes_;    // by time, then chart order
    std::size_t first_open_ = 0;  // notes before it have their head counted
    JudgementCounts counts_{};
    double rate_ = 1.0;
    int score_ = 0;
    double weight_sum_ = 0.0;
    int weighed_ = 0;
    int combo_ = 0;
    int max_combo_ = 0;
    int stray_misses_ = 0;
    int holds_ = 0;
    int holds_held_ = 0;
    std::vector<PressRecord> presses_;
};

// Figures of the press errors for the results.
struct ErrorSummary {
    std::size_t count = 0;
    double mean_ms = 0;
    double median_ms = 0;
    double spread_ms = 0;  // standard deviation
};
ErrorSummary summarize_errors(std::vector<double> errors_ms);

// Bins of the press errors, `ERROR_BIN_MS` wide, from the early edge of the
// widest window to its late edge: early on the left, late on the right.
inline constexpr int ERROR_BIN_MS = 5;
std::vector<int> error_histogram(const std::vector<double>& errors_ms);

// The audio offset a play suggests: its median press error, to the whole ms,
// when at least `OFFSET_MIN_PRESSES` presses hit a note and the median is at
// least `OFFSET_MIN_MS` either way; nothing otherwise.
inline constexpr std::size_t OFFSET_MIN_PRESSES = 10;
inline constexpr double OFFSET_MIN_MS = 5.0;
std::optional<int> suggested_offset_change(const std::vector<double>& errors_ms);

}  // namespace pelmarino
