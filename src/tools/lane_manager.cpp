/*
 * Runs one side of the stage. Each update feeds notes from the chart handler to the note handler,
 * advances the arrows and the character, and plays the notes itself when the side is not the
 * player's. On the player's side, handle_input maps keys and pad buttons to directions, and press
 * and release pass them to the note handler, the arrows and the character. The auto-play's pending
 * releases wait in two maps, in song time, until update finds them due.
 */
#include "tools/lane_manager.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/numeric.hpp"
#include "platform/clock.hpp"
#include "platform/input_names.hpp"
#include "tools/character_animations.hpp"
#include "tools/judgement.hpp"
#include "tools/judgement_splash.hpp"

namespace pelmarino {

const KeyMap& stage_key_map() {
    static const KeyMap keys{
        {SDLK_a, Direction::left},  {SDLK_s, Direction::down},      {SDLK_w, Direction::up},
        {SDLK_d, Direction::right}, {SDLK_LEFT, Direction::left},   {SDLK_DOWN, Direction::down},
        {SDLK_UP, Direction::up},   {SDLK_RIGHT, Direction::right},
    };
    return keys;
}

// Names that give no known key are skipped. emplace leaves an existing entry alone, so a key bound
// to two lanes stays with the one that comes first in DIRECTIONS.
KeyMap stage_key_map(const settings::LaneBinds& keys) {
    KeyMap map;
    for (const Direction direction : DIRECTIONS) {
        for (const std::string& name : keys[direction_index(direction)]) {
            if (const SDL_Keycode key = key_from_name(name); key != SDLK_UNKNOWN) {
                map.emplace(key, direction);
            }
        }
    }
    return map;
}

PadMap stage_pad_map(const settings::LaneBinds& buttons) {
    PadMap map;
    for (const Direction direction : DIRECTIONS) {
        for (const std::string& name : buttons[direction_index(direction)]) {
            if (const SDL_GameControllerButton button = pad_button_from_name(name);
                button != SDL_CONTROLLER_BUTTON_INVALID) {
                map.emplace(button, direction);
            }
        }
    }
    return map;
}

// The lanes lie symmetrically around arrow_x, which falls midway between the second and third:
// with a spacing of 100 and arrow_x 640 they are at 490, 590, 690 and 790.
LanePositions default_lane_positions(double arrow_x) {
    const double spacing = LANE_SPACING;
    return {arrow_x - 1.5 * spacing, arrow_x - 0.5 * spacing, arrow_x + 0.5 * spacing,
            arrow_x + 1.5 * spacing};
}

// receptor_position() is called while the members are still being initialised and reads screen_,
// hit_y_, arrow_x_ and downscroll_frames_, so these must be declared before arrow_handler_. The
// screen is kept by pointer and must outlive its use here. A negative draw lead counts as zero.
LaneManager::LaneManager(std::string name, std::vector<ChartNoteRecord> chart,
                         const NoteAtlasFrames& frames, CharacterAnimator& animator,
                         SDL_Surface& screen, const JudgementOps& judgement, double arrow_x,
                         LaneOptions options)
    : name_(std::move(name)),
      is_player_(options.is_player),
      screen_(&screen),
      animator_(animator),
      frames_(frames),
      hit_y_(options.hit_y),
      bpm_(options.bpm),
      song_speed_(options.song_speed),
      scroll_speed_(options.scroll_speed),
      prebuffer_ms_(LANE_PREBUFFER_MS + std::max<std::int64_t>(0, options.draw_lead_ms)),
      section_list_(std::move(options.section_list)),
      key_map_(std::move(options.key_map)),
      pad_map_(std::move(options.pad_map)),
      downscroll_frames_(options.downscroll ? std::optional(downscroll_frames(frames))
                                            : std::nullopt),
      arrow_x_(arrow_x),
      lane_positions_(options.lane_positions.value_or(default_lane_positions(arrow_x))),
      chart_handler_(std::move(chart)),
      arrow_handler_(&frames, receptor_position()),
      note_handler_(judgement),
      judgement_splash_(options.judgement_splash) {
    note_handler_.set_rate(options.rate);
}

// Downscroll mirrors the row from the bottom edge: hit_y_ 100 on a screen 720 high gives 620.
Point LaneManager::receptor_position() const {
    const int row = to_pixel(hit_y_);
    return {to_pixel(arrow_x_), downscroll_frames_ ? screen_->h - row : row};
}

// Only the downscroll row depends on the screen's height, so otherwise the arrows stay where they
// are.
void LaneManager::set_screen(SDL_Surface& screen) {
    screen_ = &screen;
    if (downscroll_frames_) {
        arrow_handler_.set_position(receptor_position());
    }
}

std::int64_t LaneManager::get_song_time(Clock& clock) {
    return clock.ticks_ms();
}

// The chart handler runs first, so that notes it hands over in this frame are already in their
// lanes for the note handler and the auto-play.
void LaneManager::update(std::int64_t song_time, std::int64_t dt) {
    chart_handler_.update(song_time, note_handler_, prebuffer_ms_);
    note_handler_.update(song_time);
    arrow_handler_.update(dt);
    animator_.update(dt);
    if (!is_player_) {
        simple_opponent_ai(song_time);
    }
    // After the auto-play, so that a timer set already due fires this frame.
    for (const auto& [direction, release_time] : ai_press_timers_) {
        if (release_time <= song_time) {
            arrow_handler_.release(direction);
            animator_.release();
        }
    }
    // Erased in a second pass with the same condition as the loop above, because erasing inside
    // that loop would invalidate its iterator.
    std::erase_if(ai_press_timers_, [song_time](const auto& e) { return e.second <= song_time; });
    const double now = static_cast<double>(song_time);
    for (const auto& [direction, release_time] : ai_hold_releases_) {
        if (release_time <= now) {
            arrow_handler_.release(direction);
            animator_.release();
            // The end of a hold also concerns the lane's notes, unlike the end of a tap above.
            release_holds(note_handler_.lane(direction));
        }
    }
    std::erase_if(ai_hold_releases_, [now](const auto& e) { return e.second <= now; });
}

void LaneManager::simple_opponent_ai(std::int64_t song_time) {
    // In real time, as the player's windows.
    const double sick_window = static_cast<double>(window(Judgement::sick)) * note_handler_.rate();
    const double now = static_cast<double>(song_time);
    for (Direction direction : DIRECTIONS) {
        for (Note& note : note_handler_.lane(direction)) {
            // Notes already settled stay in the lane for a while, so they are passed over to reach
            // the next open one.
            if (note.hit || note.missed) {
                continue;
            }
            if (std::abs(now - static_cast<double>(note.time_ms)) > sick_window) {
                continue;
            }
            note.hit = true;
            note.judgement = Judgement::sick;
            arrow_handler_.press(direction, true, Judgement::sick);
            animator_.play(direction_name(direction));
            if (note.is_hold()) {
                note.held = true;
                // There is one entry per direction, so a later hold in the same lane replaces a
                // release that is still pending.
                ai_hold_releases_[direction] = note.get_tail_time();
            } else {
                ai_press_timers_[direction] = song_time + AI_TAP_RELEASE_MS;
            }
            break;
        }
    }
}

void LaneManager::handle_input(const Event& event, double event_time) {
    if (!is_player_) {
        return;
    }
    switch (event.type) {
        case Event::Type::key_down:
        case Event::Type::key_up: {
            const auto mapped = key_map_.find(event.key);
            if (mapped == key_map_.end()) {
                return;
            }
            if (event.type == Event::Type::key_down) {
                press(mapped->second, event_time);
            } else {
                release(mapped->second, event_time);
            }
            return;
        }
        case Event::Type::pad_down:
        case Event::Type::pad_up: {
            const auto mapped = pad_map_.find(event.button);
            if (mapped == pad_map_.end()) {
                return;
            }
            // Records the directions each pad holds down, so that they can be released if the pad
            // is unplugged. Two buttons of one lane give two entries, and letting go of one
            // removes just one of them.
            std::vector<Direction>& held = pad_held_[event.pad];
            if (event.type == Event::Type::pad_down) {
                held.push_back(mapped->second);
                press(mapped->second, event_time);
            } else {
                if (const auto at = std::find(held.begin(), held.end(), mapped->second);
                    at != held.end()) {
                    held.erase(at);
                }
                release(mapped->second, event_time);
            }
            return;
        }
        case Event::Type::pad_removed: {
            const auto pad = pad_held_.find(event.pad);
            if (pad == pad_held_.end()) {
                return;
            }
            // Moved out first, since erasing the pad's entry destroys the vector it holds.
            const std::vector<Direction> held = std::move(pad->second);
            pad_held_.erase(pad);
            for (const Direction direction : held) {
                release(direction, event_time);
            }
            return;
        }
        default:
            return;
    }
}

// The note handler judges first, as the splash and the arrow depend on its answer. Without a
// judgement the splash is left alone; a miss does appear there, but the arrow is pressed as not
// hit and gets no judgement. The character plays the direction in every case.
void LaneManager::press(Direction direction, double time) {
    const std::optional<Judgement> judged = note_handler_.handle_key_press(direction, time);
    if (judged && judgement_splash_ != nullptr) {
        judgement_splash_->show(*judged);
    }
    const bool hit = judged && *judged != Judgement::miss;
    arrow_handler_.press(direction, hit, hit ? judged : std::nullopt);
    animator_.play(direction_name(direction));
}

void LaneManager::release(Direction direction, double time) {
    arrow_handler_.release(direction);
    animator_.release();
    note_handler_.handle_key_release(direction, time);
}

// Later layers cover earlier ones: the character lies at the back, the notes over it and the
// arrows on top. The notes get the same hit_y_ in both scroll directions, with a flag for
// downscroll, whereas the arrows already hold their mirrored position.
void LaneManager::draw(std::int64_t song_time) {
    animator_.draw(*screen_);
    render_notes(*screen_, note_handler_, song_time, hit_y_,
                 downscroll_frames_ ? *downscroll_frames_ : frames_, lane_positions_, section_list_,
                 BASE_PIXELS_PER_BEAT, downscroll_frames_.has_value());
    arrow_handler_.draw(*screen_);
}

}  // namespace pelmarino
