// One side of the stage: four lanes with their notes, a receptor row and a
// singing character. The player's side takes keys; the opponent's plays its
// chart by itself, releasing its receptors on timers.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <SDL_gamecontroller.h>
#include <SDL_keycode.h>

#include "platform/events.hpp"
#include "platform/sdl_ptrs.hpp"
#include "settings/settings.hpp"
#include "tools/arrow_handler.hpp"
#include "tools/chart_handler.hpp"
#include "tools/direction.hpp"
#include "tools/loader.hpp"
#include "tools/note_field.hpp"
#include "tools/note_handler.hpp"
#include "tools/xml_sprite_loader.hpp"

namespace pelmarino {

class CharacterAnimator;
class Clock;
class JudgementSplash;

using KeyMap = std::map<SDL_Keycode, Direction>;
using PadMap = std::map<SDL_GameControllerButton, Direction>;

// A, S, W, D and the four arrow keys.
const KeyMap& stage_key_map();
// The player's key and pad binds of each lane (names SDL does not know are
// left out; the settings reader has warned of them).
KeyMap stage_key_map(const settings::LaneBinds& keys);
PadMap stage_pad_map(const settings::LaneBinds& buttons);

inline constexpr int LANE_SPACING = 100;
inline constexpr double DEFAULT_SCROLL_SPEED = 0.3;
inline constexpr double BASE_PIXELS_PER_BEAT = 250.0;
// Notes enter a lane this far ahead of their time.
inline constexpr std::int64_t LANE_PREBUFFER_MS = 2500;
// How long the auto-play keeps a tapped receptor down.
inline constexpr std::int64_t AI_TAP_RELEASE_MS = 80;

// Note columns centred on `arrow_x`, one spacing apart, as the receptors lie.
LanePositions default_lane_positions(double arrow_x);

struct LaneOptions {
    double hit_y = 100;
    bool is_player = false;
    double bpm = 120;
    double song_speed = 1.0;
    std::vector<SectionRecord> section_list{};
    KeyMap key_map{};                               // empty: no keys
    std::optional<LanePositions> lane_positions{};  // absent: the default columns
    JudgementSplash* judgement_splash = nullptr;
    double scroll_speed = DEFAULT_SCROLL_SPEED;
    // How far ahead of the judged time the notes are drawn (the player's
    // visual offset): notes enter the lane that much sooner.
    std::int64_t draw_lead_ms = 0;
    PadMap pad_map{};  // empty: no pad buttons
    // Receptors `hit_y` above the bottom, notes scrolling down to them.
    bool downscroll = false;
    // Song ms per ms of real time (practice at another rate); judging keeps
    // its windows in real time.
    double rate = 1.0;
};

class LaneManager {
  public:
    // The frames, animator, screen and splash are shared, not owned; they must
    // outlive the lane.
    LaneManager(std::string name, std::vector<ChartNoteRecord> chart, const NoteAtlasFrames& frames,
                CharacterAnimator& animator, SDL_Surface& screen, const JudgementOps& judgement,
                double arrow_x, LaneOptions options = {});
    LaneManager(const LaneManager&) = delete;
    LaneManager& operator=(const LaneManager&) = delete;

    void update(std::int64_t song_time, std::int64_t dt);
    // Character, then notes, then receptors.
    void draw(std::int64_t song_time);
    // Acts only on the player's side, and only on mapped keys and pad buttons.
    // A key-down is judged by the note handler and then shown: the judgement
    // word for every judgement, the receptor flashed with the note on a hit
    // and plainly otherwise, the character's sing animation either way. A pad
    // pulled out releases the lanes its buttons held. `event_time` is the song
    // time the event happened, to a fraction of a ms: presses are judged and
    // holds let go by it.
    void handle_input(const Event& event, double event_time);
    void simple_opponent_ai(std::int64_t song_time);

    // The window surface may be replaced (a resized or re-created window).
    void set_screen(SDL_Surface& screen);
    // Stored only: notes move by their own chart tempo and speed.
    void set_scroll_speed(double speed) { scroll_speed_ = speed; }

    const std::string& name() const { return name_; }
    bool is_player() const { return is_player_; }
    double hit_y() const { return hit_y_; }
    double bpm() const { return bpm_; }
    double song_speed() const { return song_speed_; }
    double scroll_speed() const { return scroll_speed_; }
    double base_pixels_per_beat() const { return BASE_PIXELS_PER_BEAT; }
    const std::vector<SectionRecord>& section_list() const { return section_list_; }
    const KeyMap& key_map() const { return key_map_; }
    const PadMap& pad_map() const { return pad_map_; }
    bool downscroll() const { return downscroll_frames_.has_value(); }
    const LanePositions& lane_positions() const { return lane_positions_; }
    SDL_Surface& screen() const { return *screen_; }
    CharacterAnimator& animator() const { return animator_; }
    ChartHandler& chart_handler() { return chart_handler_; }
    NoteHandler& note_handler() { return note_handler_; }
    const NoteHandler& note_handler() const { return note_handler_; }
    ArrowHandler& arrow_handler() { return arrow_handler_; }
    JudgementSplash* judgement_splash() const { return judgement_splash_; }
    const std::map<Direction, std::int64_t>& ai_press_timers() const { return ai_press_timers_; }
    const std::map<Direction, double>& ai_hold_releases() const { return ai_hold_releases_; }

    // The platform's tick counter (not the song time), read from `clock`.
    static std::int64_t get_song_time(Clock& clock);

  private:
    void press(Direction direction, double time);
    void release(Direction direction, double time);
    // The receptors' centre row: `hit_y` from the top, or from the bottom
    // when the field scrolls down.
    Point receptor_position() const;

    std::string name_;
    bool is_player_;
    SDL_Surface* screen_;
    CharacterAnimator& animator_;
    const NoteAtlasFrames& frames_;
    double hit_y_;
    double bpm_;
    double song_speed_;
    double scroll_speed_;
    std::int64_t prebuffer_ms_;
    std::vector<SectionRecord> section_list_;
    KeyMap key_map_;
    PadMap pad_map_;
    // The lanes each pad's buttons hold down, by the pad's id.
    std::map<int, std::vector<Direction>> pad_held_;
    std::optional<NoteAtlasFrames> downscroll_frames_;
    double arrow_x_;
    LanePositions lane_positions_;
    ChartHandler chart_handler_;
    ArrowHandler arrow_handler_;
    NoteHandler note_handler_;
    JudgementSplash* judgement_splash_;  // the player's side only
    std::map<Direction, std::int64_t> ai_press_timers_;
    std::map<Direction, double> ai_hold_releases_;  // tail times, fractional
};

}  // namespace pelmarino
