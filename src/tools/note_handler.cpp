/*
 * Keeps a side's notes in four lanes and moves them through their states by flags on the notes
 * themselves. A press sets `hit`, and `held` for a hold, on the first waiting note; a release only
 * clears `held`, and the next update decides whether the hold was dropped. New notes are appended
 * unsorted, so an update must follow before the front of a lane is sure to be its earliest note.
 */
#include "tools/note_handler.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "core/log.hpp"
#include "core/numeric.hpp"

namespace pelmarino {

namespace {

double as_real(std::int64_t ms) {
    return static_cast<double>(ms);
}

}  // namespace

NoteHandler::NoteHandler(const JudgementOps& judgement) : judgement_(judgement) {}

void NoteHandler::add_note(Note note) {
    lane(note.direction).push_back(std::move(note));
}

bool NoteHandler::_note_is_active(const Note& note, std::int64_t current_time) {
    if (note.is_hold()) {
        // A hold stays even when hit or missed: one at 1000 with a sustain of 500 leaves after
        // 1700. A tap goes by its flags alone, not by its age.
        return as_real(current_time) <= note.get_tail_time() + as_real(HOLD_TAIL_MARGIN_MS);
    }
    return !note.hit && !note.missed;
}

void NoteHandler::update(std::int64_t current_time) {
    for (Direction direction : DIRECTIONS) {
        std::vector<Note>& notes = lane(direction);
        std::erase_if(notes, [&](const Note& n) {
            if (_note_is_active(n, current_time)) {
                return false;
            }
            // A hold leaves its lane well after its tail: one still hit and
            // not dropped was held to its end.
            if (observer_ != nullptr && n.is_hold() && n.hit && !n.missed) {
                // The note is erased right after this call, so an observer must not keep the
                // reference. Dropped holds are excluded because they were reported when they were
                // dropped.
                observer_->hold_ended(n);
            }
            return true;
        });
        // Stable, so notes due at the same time are judged in the order they were added.
        std::stable_sort(notes.begin(), notes.end(),
                         [](const Note& a, const Note& b) { return a.time_ms < b.time_ms; });
        for (Note& note : notes) {
            // For a tail at 1500, a release at 1300 drops the hold and one at 1500 does not.
            // Without a release time, the time of this update stands in. Setting `missed` below
            // keeps the next update from reporting it again.
            if (note.is_hold() && note.hit && !note.held && !note.missed &&
                note.released_at.value_or(as_real(current_time)) < note.get_tail_time()) {
                note.missed = true;
                note.hold_judgement = Judgement::miss;
                log_line("Hold note missed early on " + std::string(direction_name(direction)) +
                         " at " + format_integer(current_time));
                if (observer_ != nullptr) {
                    observer_->hold_ended(note);
                }
            }
        }
    }
}

double NoteHandler::real_press_time(const Note& note, double press_time) const {
    if (rate_ == 1.0) {
        return press_time;
    }
    // At rate 2, a press at 1100 for a note at 1000 becomes 1050: 100 ms of song pass in 50 ms of
    // real time.
    return as_real(note.time_ms) + (press_time - as_real(note.time_ms)) / rate_;
}

std::optional<Judgement> NoteHandler::handle_key_press(Direction direction,
                                                       double song_press_time) {
    std::vector<Note>& notes = lane(direction);
    const auto target =
        std::find_if(notes.begin(), notes.end(), [](const Note& n) { return !n.hit && !n.missed; });
    if (target == notes.end()) {
        return std::nullopt;
    }
    Note& note = *target;
    const double press_time = real_press_time(note, song_press_time);
    const Judgement result = judgement_.evaluate(note, press_time);
    log_line("You've Been Judged: " + std::string(judgement_label(result)));
    if (result != Judgement::miss) {
        note.hit = true;
        note.judgement = result;
        if (note.is_hold()) {
            note.held = true;
        }
    } else {
        // A press only just past the window leaves the note waiting, so a
        // second press can still take it; a clearly late one gives the note up.
        const double late_by = press_time - as_real(LATE_PRESS_GRACE_MS);
        // A press that misses by being too early never passes this test, so the note keeps
        // waiting.
        if (late_by > as_real(note.time_ms) + as_real(judgement_.window(Judgement::miss))) {
            note.missed = true;
        }
    }
    if (observer_ != nullptr) {
        observer_->press_judged(note, press_time, result);
    }
    return result;
}

void release_holds(std::vector<Note>& lane, std::optional<double> release_time) {
    for (Note& note : lane) {
        // Missed holds are skipped, so a drop already decided keeps its recorded release time.
        if (note.is_hold() && note.hit && note.held && !note.missed) {
            note.held = false;
            note.released_at = release_time;
        }
    }
}

void NoteHandler::handle_key_release(Direction direction, std::optional<double> release_time) {
    release_holds(lane(direction), release_time);
}

}  // namespace pelmarino
