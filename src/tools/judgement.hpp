// Judging a key press by its distance in time from a note. Pure functions of
// the offset: no drawing, sound or song clock in here.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

namespace pelmarino {

struct Note;

struct JudgementWindow {
    std::string_view label;
    std::int64_t window_ms;
};

// Labels from the tightest window outward. "miss" is as wide as "abysmal
// dogshit" on purpose: the latter is tested first, so "miss" only ever means
// beyond it; the late-press rule of the note handler reads the "miss" width.
inline constexpr std::array<JudgementWindow, 5> JUDGEMENT_WINDOWS{{
    {"sick", 45},
    {"good", 90},
    {"bad", 115},
    {"abysmal dogshit", 135},
    {"miss", 135},
}};

inline constexpr std::string_view MISS_LABEL = "miss";

// The label of a press at `press_time` for a note due at `note_time`: the first
// window, tightest first, that holds the distance (inclusive; early and late
// alike), else "miss". The result points into JUDGEMENT_WINDOWS.
std::string_view evaluate_times(std::int64_t note_time, std::int64_t press_time);

// Judges a press at song time `press_time` against the note's `time_ms`.
std::string_view evaluate(const Note& note, std::int64_t press_time);

// Width of a label's window in ms; 9999 for a text that is not a label
// (compared exactly: "SICK" is not a label).
std::int64_t window(std::string_view label);

}  // namespace pelmarino
