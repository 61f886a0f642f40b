/*
 * Keeps a play's result by moving each note's head, and a hold's tail, once from open to counted.
 * Key presses, hold ends, the passing of time and the early end of a play all come in through
 * separate methods, but they meet in count(), where points, weights, combo and the counts per
 * judgement change together. A tail is counted by hold_ended only after its head, because it takes
 * over the head's judgement. The free functions at the end work on the press errors alone and
 * touch no tally.
 */
#include "tools/score_tally.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace pelmarino {

// The thresholds run from high to low, so the first one reached is the best: 0.87 fails 0.95 and
// stops at 0.85, an A.
std::string_view grade_for(double accuracy) {
    for (const GradeThreshold& threshold : GRADE_THRESHOLDS) {
        if (accuracy >= threshold.min_accuracy) {
            return threshold.grade;
        }
    }
    // Reached only by a value below every threshold, such as a negative one or not a number.
    return GRADE_THRESHOLDS.back().grade;
}

ScoreTally::ScoreTally(const std::vector<ChartNoteRecord>& chart) {
    notes_.reserve(chart.size());
    for (const ChartNoteRecord& record : chart) {
        notes_.push_back({record.direction, record.time, record.sustain > 0.0});
        holds_ += record.sustain > 0.0 ? 1 : 0;
    }
    // The order the note handler judges them in: by time, ties in chart order.
    std::stable_sort(notes_.begin(), notes_.end(),
                     [](const Entry& a, const Entry& b) { return a.time_ms < b.time_ms; });
}

ScoreTally::Entry* ScoreTally::find(Direction direction, std::int64_t time_ms, bool head_open) {
    // Binary search, which relies on the constructor's sort. The walk after it covers the notes
    // that share this time, such as chords.
    const auto first = std::lower_bound(
        notes_.begin(), notes_.end(), time_ms,
        [](const Entry& entry, std::int64_t time) { return entry.time_ms < time; });
    for (auto it = first; it != notes_.end() && it->time_ms == time_ms; ++it) {
        if (it->direction != direction) {
            continue;
        }
        // Parts already counted are passed over, so of two notes with the same lane and time the
        // second press takes the second one.
        if (head_open ? it->head == Part::open : (it->hold && it->tail == Part::open)) {
            return &*it;
        }
    }
    return nullptr;
}

void ScoreTally::count(Judgement judgement) {
    const auto index = static_cast<std::size_t>(judgement);
    ++counts_[index];
    score_ += JUDGEMENT_POINTS[index];
    weight_sum_ += JUDGEMENT_WEIGHTS[index];
    // Heads and tails both add to the divisor of accuracy(), so a hold weighs twice as much as a
    // plain note.
    ++weighed_;
    if (judgement == Judgement::miss) {
        combo_ = 0;
    } else {
        max_combo_ = std::max(max_combo_, ++combo_);
    }
}

void ScoreTally::press_judged(const Note& note, double press_time, Judgement judgement) {
    // Recorded before the returns below, so the list also holds presses that count no note.
    presses_.push_back({note.direction, note.time_ms, press_time, judgement});
    Entry* entry = find(note.direction, note.time_ms, true);
    if (judgement == Judgement::miss && !note.missed) {
        // The note waits on; the press only breaks the combo.
        ++stray_misses_;
        combo_ = 0;
        return;
    }
    if (entry == nullptr) {
        return;  // a note the chart did not give this side, or counted already
    }
    entry->head = Part::counted;
    entry->head_judgement = judgement;
    count(judgement);
    // A given-up hold will not be held, so its tail is settled here too; a later hold_ended then
    // finds no open tail and changes nothing.
    if (judgement == Judgement::miss && entry->hold) {
        entry->tail = Part::counted;
        count(Judgement::miss);
    }
}

void ScoreTally::hold_ended(const Note& note) {
    Entry* entry = find(note.direction, note.time_ms, false);
    if (entry == nullptr || entry->head != Part::counted) {
        return;
    }
    entry->tail = Part::counted;
    if (note.missed) {
        count(Judgement::miss);
    } else {
        ++holds_held_;
        count(entry->head_judgement);
    }
}

void ScoreTally::pass(double heard_ms) {
    // The windows are in real time and the notes in song time. At rate 2, a reach of 200 real ms
    // would be 400 song ms.
    const double reach = static_cast<double>(window(Judgement::miss) + LATE_PRESS_GRACE_MS) * rate_;
    // Heads are counted about in time order, so the open ones start near first_open_.
    while (first_open_ < notes_.size() && notes_[first_open_].head == Part::counted) {
        ++first_open_;
    }
    for (std::size_t i = first_open_; i < notes_.size(); ++i) {
        Entry& entry = notes_[i];
        // Notes are sorted by time, so the ones after this are still within reach too. A note
        // exactly at the limit stays open.
        if (heard_ms - static_cast<double>(entry.time_ms) <= reach) {
            break;
        }
        // A counted head can lie between open ones. Its tail, if still open, is left to
        // hold_ended.
        if (entry.head == Part::open) {
            entry.head = Part::counted;
            count(Judgement::miss);
            if (entry.hold) {
                entry.tail = Part::counted;
                count(Judgement::miss);
            }
        }
    }
}

bool ScoreTally::settled() const {
    return std::all_of(notes_.begin(), notes_.end(), [](const Entry& entry) {
        return entry.head == Part::counted && (!entry.hold || entry.tail == Part::counted);
    });
}

void ScoreTally::settle_all() {
    for (Entry& entry : notes_) {
        if (entry.head == Part::open) {
            entry.head = Part::counted;
            count(Judgement::miss);
        }
        // Also catches a hold that is being held when the play stops: its head has counted, its
        // tail has not.
        if (entry.hold && entry.tail == Part::open) {
            entry.tail = Part::counted;
            count(Judgement::miss);
        }
    }
}

double ScoreTally::accuracy() const {
    // Weights 1.0 and 0.34 over two counts give 0.67, a C.
    return weighed_ == 0 ? 1.0 : weight_sum_ / weighed_;
}

std::vector<double> ScoreTally::hit_errors() const {
    std::vector<double> errors;
    for (const PressRecord& press : presses_) {
        if (press.judgement != Judgement::miss) {
            errors.push_back(press.error_ms());
        }
    }
    return errors;
}

ErrorSummary summarize_errors(std::vector<double> errors_ms) {
    ErrorSummary summary;
    summary.count = errors_ms.size();
    if (errors_ms.empty()) {
        return summary;
    }
    const double n = static_cast<double>(errors_ms.size());
    summary.mean_ms = std::accumulate(errors_ms.begin(), errors_ms.end(), 0.0) / n;
    double squares = 0;
    for (const double e : errors_ms) {
        squares += (e - summary.mean_ms) * (e - summary.mean_ms);
    }
    // Divides by n, not n - 1: the presses are the whole set, not a sample, and a single press
    // gives 0.
    summary.spread_ms = std::sqrt(squares / n);
    // The parameter is a copy, so sorting leaves the caller's press order alone.
    std::sort(errors_ms.begin(), errors_ms.end());
    const std::size_t mid = errors_ms.size() / 2;
    summary.median_ms =
        errors_ms.size() % 2 == 1 ? errors_ms[mid] : (errors_ms[mid - 1] + errors_ms[mid]) / 2.0;
    return summary;
}

std::vector<int> error_histogram(const std::vector<double>& errors_ms) {
    const auto widest = static_cast<double>(window(Judgement::abysmal_dogshit));
    const int bins = static_cast<int>(2 * window(Judgement::abysmal_dogshit) / ERROR_BIN_MS);
    std::vector<int> histogram(static_cast<std::size_t>(bins), 0);
    for (const double e : errors_ms) {
        // With a window of 100 ms, say, there are 40 bins and an error of -3 goes to floor(97 / 5)
        // = 19. An error of exactly +100 gives 40, which the clamp puts in the last bin.
        const int bin = static_cast<int>(std::floor((e + widest) / ERROR_BIN_MS));
        histogram[static_cast<std::size_t>(std::clamp(bin, 0, bins - 1))] += 1;
    }
    return histogram;
}

std::optional<int> suggested_offset_change(const std::vector<double>& errors_ms) {
    if (errors_ms.size() < OFFSET_MIN_PRESSES) {
        return std::nullopt;
    }
    const double median = summarize_errors(errors_ms).median_ms;
    if (std::abs(median) < OFFSET_MIN_MS) {
        return std::nullopt;
    }
    // The limit was tested before rounding, so 4.9 suggests nothing; halves round away from zero,
    // 7.5 to 8 and -7.5 to -8.
    return static_cast<int>(std::lround(median));
}

}  // namespace pelmarino
