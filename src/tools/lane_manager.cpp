#include "tools/lane_manager.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "platform/clock.hpp"
#include "platform/numeric.hpp"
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

LanePositions default_lane_positions(double arrow_x) {
    const double spacing = LANE_SPACING;
    return {arrow_x - 1.5 * spacing, arrow_x - 0.5 * spacing, arrow_x + 0.5 * spacing,
            arrow_x + 1.5 * spacing};
}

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
      lane_positions_(options.lane_positions.value_or(default_lane_positions(arrow_x))),
      chart_handler_(std::move(chart)),
      arrow_handler_(&frames, Point{to_pixel(arrow_x), to_pixel(options.hit_y)}),
      note_handler_(judgement),
      judgement_splash_(options.judgement_splash) {}

std::int64_t LaneManager::get_song_time(Clock& clock) {
    return clock.ticks_ms();
}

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
    std::erase_if(ai_press_timers_, [song_time](const auto& e) { return e.second <= song_time; });
    const double now = static_cast<double>(song_time);
    for (const auto& [direction, release_time] : ai_hold_releases_) {
        if (release_time <= now) {
            arrow_handler_.release(direction);
            animator_.release();
            release_holds(note_handler_.lane(direction));
        }
    }
    std::erase_if(ai_hold_releases_, [now](const auto& e) { return e.second <= now; });
}

void LaneManager::simple_opponent_ai(std::int64_t song_time) {
    const double sick_window = static_cast<double>(window(Judgement::sick));
    const double now = static_cast<double>(song_time);
    for (Direction direction : DIRECTIONS) {
        for (Note& note : note_handler_.lane(direction)) {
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
                ai_hold_releases_[direction] = note.get_tail_time();
            } else {
                ai_press_timers_[direction] = song_time + AI_TAP_RELEASE_MS;
            }
            break;
        }
    }
}

void LaneManager::handle_input(const Event& event, std::int64_t song_time) {
    if (!is_player_) {
        return;
    }
    if (event.type != Event::Type::key_down && event.type != Event::Type::key_up) {
        return;
    }
    const auto mapped = key_map_.find(event.key);
    if (mapped == key_map_.end()) {
        return;
    }
    const Direction direction = mapped->second;
    if (event.type == Event::Type::key_down) {
        const std::optional<Judgement> judged =
            note_handler_.handle_key_press(direction, song_time);
        if (judged && judgement_splash_ != nullptr) {
            judgement_splash_->show(*judged);
        }
        const bool hit = judged && *judged != Judgement::miss;
        arrow_handler_.press(direction, hit, hit ? judged : std::nullopt);
        animator_.play(direction_name(direction));
    } else {
        arrow_handler_.release(direction);
        animator_.release();
        note_handler_.handle_key_release(direction);
    }
}

void LaneManager::draw(std::int64_t song_time) {
    animator_.draw(*screen_);
    render_notes(*screen_, note_handler_, song_time, hit_y_, frames_, lane_positions_,
                 section_list_, BASE_PIXELS_PER_BEAT);
    arrow_handler_.draw(*screen_);
}

}  // namespace pelmarino
