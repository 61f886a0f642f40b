// The live notes of one side: kept per direction, pruned and ordered every
// frame, judged against the player's key presses, with hold notes tracked to
// their tails. It decides and logs only; the lane shows what a press did
// (tools/lane_manager) and the note field draws the notes (tools/note_field).
// No SDL in here.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/direction.hpp"
#include "tools/judgement.hpp"
#include "tools/note.hpp"

namespace pelmarino {

// The judging operations a side is handed: the same for every side of a stage.
struct JudgementOps {
    Judgement (*evaluate)(const Note& note, double press_time) = &pelmarino::evaluate;
    std::int64_t (*window)(Judgement judgement) = &pelmarino::window;
};

inline constexpr JudgementOps JUDGEMENT{};

// A hold note stays in its lane this long past its tail, whatever its state,
// so that its trail can finish leaving the hit line.
inline constexpr std::int64_t HOLD_TAIL_MARGIN_MS = 200;
// A press this much later than a note's "miss" window marks the note missed.
inline constexpr std::int64_t LATE_PRESS_GRACE_MS = 20;

using NoteLanes = std::array<std::vector<Note>, 4>;

// Told what became of the notes a handler judges, for a tally of the play.
class NoteObserver {
  public:
    virtual ~NoteObserver() = default;
    // A press was judged against `note`, whose flags already say what it did:
    // `hit`, `missed` (given up by a late press), or neither (the note waits on).
    virtual void press_judged(const Note& note, double press_time, Judgement judgement) = 0;
    // A hit hold note is over: dropped when `note.missed`, else held to its end.
    virtual void hold_ended(const Note& note) = 0;
};

class NoteHandler {
  public:
    explicit NoteHandler(const JudgementOps& judgement = JUDGEMENT);

    void add_note(Note note);
    // Prunes and orders every lane, then drops hold notes released before their tail.
    void update(std::int64_t current_time);
    // Judges the earliest note of the direction that is neither hit nor missed
    // and logs the judgement; nothing when no such note waits. Every judgement
    // but miss hit the note.
    // `press_time` is the song time the key went down, to a fraction of a ms.
    // The windows are in ms of real time: at a rate other than 1 a distance
    // in song time is divided by the rate first, and the observer is told the
    // press at that distance from the note.
    std::optional<Judgement> handle_key_press(Direction direction, double press_time);
    // The direction's key went up: its held hold notes are let go. With the
    // time it went up, a hold is dropped when that came before its tail;
    // without, when the next update does.
    void handle_key_release(Direction direction, std::optional<double> release_time = {});

    // Told of every judged press and every hold that ends; none by default.
    void set_observer(NoteObserver* observer) { observer_ = observer; }
    // Song ms that pass in one ms of real time (practice at another rate).
    void set_rate(double rate) { rate_ = rate; }
    double rate() const { return rate_; }

    // Notes per direction, in the order left, down, up, right.
    const NoteLanes& notes_by_lane() const { return notes_by_lane_; }
    NoteLanes& notes_by_lane() { return notes_by_lane_; }
    std::vector<Note>& lane(Direction direction) {
        return notes_by_lane_[direction_index(direction)];
    }
    const std::vector<Note>& lane(Direction direction) const {
        return notes_by_lane_[direction_index(direction)];
    }

    const JudgementOps& judgement() const { return judgement_; }

    // Whether the note stays in its lane at `current_time`.
    static bool _note_is_active(const Note& note, std::int64_t current_time);

  private:
    // The press time whose distance from `note` in song ms is `press_time`'s in real ms.
    double real_press_time(const Note& note, double press_time) const;

    JudgementOps judgement_;
    NoteLanes notes_by_lane_;
    double rate_ = 1.0;
    NoteObserver* observer_ = nullptr;  // not owned
};

// Clears `held` on the direction's hold notes that are hit, held and not
// missed, noting when they were let go when that is known.
void release_holds(std::vector<Note>& lane, std::optional<double> release_time = {});

}  // namespace pelmarino
