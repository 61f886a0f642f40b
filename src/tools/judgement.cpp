#include "tools/judgement.hpp"

#include "tools/note.hpp"

namespace pelmarino {

std::string_view evaluate_times(std::int64_t note_time, std::int64_t press_time) {
    // Unsigned arithmetic keeps the distance defined even for times at the far
    // ends of the 64-bit range.
    const auto press = static_cast<std::uint64_t>(press_time);
    const auto note = static_cast<std::uint64_t>(note_time);
    const std::uint64_t diff = press_time >= note_time ? press - note : note - press;
    for (const auto& entry : JUDGEMENT_WINDOWS) {
        if (entry.label == MISS_LABEL) {
            break;
        }
        if (diff <= static_cast<std::uint64_t>(entry.window_ms)) {
            return entry.label;
        }
    }
    return JUDGEMENT_WINDOWS.back().label;
}

std::string_view evaluate(const Note& note, std::int64_t press_time) {
    return evaluate_times(note.time_ms, press_time);
}

std::int64_t window(std::string_view label) {
    for (const auto& entry : JUDGEMENT_WINDOWS) {
        if (entry.label == label) {
            return entry.window_ms;
        }
    }
    return 9999;
}

}  // namespace pelmarino
