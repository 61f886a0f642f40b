/*
 * Finds the judgement of a press by walking JUDGEMENT_WINDOWS from the tightest entry and taking
 * the first one wide enough for the distance. Whole-millisecond times go through evaluate_times
 * and fractional offsets through evaluate_offset, which evaluate calls with press time minus note
 * time.
 */
#include "tools/judgement.hpp"

#include "tools/note.hpp"

namespace pelmarino {

// judgement_entry indexes the table by enumerator value, so a misplaced row would give out another
// judgement's label and width.
static_assert(
    [] {
        for (std::size_t i = 0; i < JUDGEMENT_WINDOWS.size(); ++i) {
            if (static_cast<std::size_t>(JUDGEMENT_WINDOWS[i].judgement) != i) {
                return false;
            }
        }
        return true;
    }(),
    "JUDGEMENT_WINDOWS follows the order of Judgement");

Judgement evaluate_times(std::int64_t note_time, std::int64_t press_time) {
    // Unsigned arithmetic keeps the distance defined even for times at the far
    // ends of the 64-bit range.
    const auto press = static_cast<std::uint64_t>(press_time);
    const auto note = static_cast<std::uint64_t>(note_time);
    const std::uint64_t diff = press_time >= note_time ? press - note : note - press;
    for (const auto& entry : JUDGEMENT_WINDOWS) {
        if (entry.judgement == Judgement::miss) {
            break;
        }
        if (diff <= static_cast<std::uint64_t>(entry.window_ms)) {
            return entry.judgement;
        }
    }
    return Judgement::miss;
}

Judgement evaluate_offset(double offset_ms) {
    const double distance = offset_ms < 0 ? -offset_ms : offset_ms;
    for (const auto& entry : JUDGEMENT_WINDOWS) {
        if (entry.judgement == Judgement::miss) {
            break;
        }
        // An offset of -45.0 is still sick, while 45.4 falls through to good.
        if (distance <= static_cast<double>(entry.window_ms)) {
            return entry.judgement;
        }
    }
    return Judgement::miss;
}

Judgement evaluate(const Note& note, double press_time) {
    return evaluate_offset(press_time - static_cast<double>(note.time_ms));
}

}  // namespace pelmarino
