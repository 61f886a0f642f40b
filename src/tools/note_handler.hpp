// The live notes of one side: kept per direction, pruned and ordered every
// frame, judged against the player's key presses, with hold notes tracked to
// their tails. Also the note field renderer that draws them.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/sdl_ptrs.hpp"
#include "tools/direction.hpp"
#include "tools/judgement.hpp"
#include "tools/loader.hpp"
#include "tools/note.hpp"
#include "tools/xml_sprite_loader.hpp"

namespace pelmarino {

class ArrowHandler;
class CharacterAnimator;
class JudgementSplash;

// The judging operations a side is handed: the same for every side of a stage.
struct JudgementOps {
    std::string_view (*evaluate)(const Note& note, std::int64_t press_time) = &pelmarino::evaluate;
    std::int64_t (*window)(std::string_view label) = &pelmarino::window;
};

inline constexpr JudgementOps JUDGEMENT{};

// A hold note stays in its lane this long past its tail, whatever its state,
// so that its trail can finish leaving the hit line.
inline constexpr std::int64_t HOLD_TAIL_MARGIN_MS = 200;
// A press this much later than a note's "miss" window marks the note missed.
inline constexpr std::int64_t LATE_PRESS_GRACE_MS = 20;

using NoteLanes = std::array<std::vector<Note>, 4>;

class NoteHandler {
  public:
    // The arrow handler, animator and splash are not owned; the splash may be
    // null (only the player's side shows judgement words).
    NoteHandler(const JudgementOps& judgement, ArrowHandler& arrow_handler,
                CharacterAnimator& player_animator, JudgementSplash* judgement_splash = nullptr);

    void add_note(Note note);
    // Prunes and orders every lane, then drops hold notes released before their tail.
    void update(std::int64_t current_time);
    // Judges the earliest note of the direction that is neither hit nor missed;
    // true when it was hit.
    bool handle_key_press(Direction direction, std::int64_t press_time);
    // A direction word that is not one of the four judges nothing.
    bool handle_key_press(std::string_view direction, std::int64_t press_time);
    void handle_key_release(Direction direction);

    // Notes per direction, in the order left, down, up, right.
    const NoteLanes& notes_by_lane() const { return notes_by_lane_; }
    NoteLanes& notes_by_lane() { return notes_by_lane_; }
    std::vector<Note>& lane(Direction direction) {
        return notes_by_lane_[direction_index(direction)];
    }
    const std::vector<Note>& lane(Direction direction) const {
        return notes_by_lane_[direction_index(direction)];
    }

    ArrowHandler& arrow_handler() { return arrow_handler_; }
    CharacterAnimator& player_animator() { return player_animator_; }
    const JudgementOps& judgement() const { return judgement_; }

    // Whether the note stays in its lane at `current_time`.
    static bool _note_is_active(const Note& note, std::int64_t current_time);

  private:
    JudgementOps judgement_;
    ArrowHandler& arrow_handler_;
    CharacterAnimator& player_animator_;
    JudgementSplash* judgement_splash_;
    NoteLanes notes_by_lane_;
};

// Clears `held` on the direction's hold notes that are hit, held and not missed.
void release_holds(std::vector<Note>& lane);

// Nothing due later than this is drawn.
inline constexpr std::int64_t NOTE_SPAWN_TIME = 2500;
// A tap note is drawn until it is this late.
inline constexpr std::int64_t NOTE_LATE_DRAW_MS = 75;
// Rows this far outside the screen are not drawn.
inline constexpr int NOTE_OFFSCREEN_MARGIN = 100;

// The x of each direction's note column, in the order left, down, up, right.
using LanePositions = std::array<double, 4>;

// Draws the side's notes, back to front: direction by direction, each note's
// hold trail (tiled from "hold_piece", closed by "hold_end") and then its head.
// `section_list` is accepted and not used: notes move by their own tempo.
// Throws Error when the frame set has no entry or no "flash" image for a direction.
void render_notes(SDL_Surface& screen, const NoteHandler& note_handler, std::int64_t song_time,
                  double hit_y, const NoteAtlasFrames& arrow_frames,
                  const LanePositions& lane_positions,
                  const std::vector<SectionRecord>& section_list, double base_pixels_per_beat);

}  // namespace pelmarino
