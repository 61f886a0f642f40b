// Judging a key press by its distance in time from a note. Pure functions of
// the offset: no drawing, sound or song clock in here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace pelmarino {

struct Note;

// The five judgements, from the tightest window outward. Their words are
// text only where they are shown or logged (`judgement_label`).
enum class Judgement : std::uint8_t { sick, good, bad, abysmal_dogshit, miss };

struct JudgementWindow {
    Judgement judgement;
    std::string_view label;
    std::int64_t window_ms;
};

// In the order of `Judgement`. "miss" is as wide as "abysmal dogshit" on
// purpose: the latter is tested first, so "miss" only ever means beyond it; the
// late-press rule of the note handler reads the "miss" width.
inline constexpr std::array<JudgementWindow, 5> JUDGEMENT_WINDOWS{{
    {Judgement::sick, "sick", 45},
    {Judgement::good, "good", 90},
    {Judgement::bad, "bad", 115},
    {Judgement::abysmal_dogshit, "abysmal dogshit", 135},
    {Judgement::miss, "miss", 135},
}};

constexpr const JudgementWindow& judgement_entry(Judgement judgement) {
    return JUDGEMENT_WINDOWS[static_cast<std::size_t>(judgement)];
}

// The judgement's lower-case word, as log lines show it.
constexpr std::string_view judgement_label(Judgement judgement) {
    return judgement_entry(judgement).label;
}

// Width of a judgement's window in ms.
constexpr std::int64_t window(Judgement judgement) {
    return judgement_entry(judgement).window_ms;
}

// The judgement of a press at `press_time` for a note due at `note_time`: the
// first window, tightest first, that holds the distance (inclusive; early and
// late alike), else miss.
Judgement evaluate_times(std::int64_t note_time, std::int64_t press_time);

// The judgement of a press `offset_ms` from its note (negative: early), to
// any fraction of a millisecond; the windows hold their edges.
Judgement evaluate_offset(double offset_ms);

// Judges a press at song time `press_time` (ms, with the fraction the press
// was timed to) against the note's `time_ms`.
Judgement evaluate(const Note& note, double press_time);

}  // namespace pelmarino
