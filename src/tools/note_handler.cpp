#include "tools/note_handler.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "platform/error.hpp"
#include "platform/image.hpp"
#include "platform/log.hpp"
#include "platform/numeric.hpp"
#include "tools/arrow_handler.hpp"
#include "tools/character_animations.hpp"
#include "tools/judgement_splash.hpp"

namespace pelmarino {

namespace {

double as_real(std::int64_t ms) {
    return static_cast<double>(ms);
}

void blit_centred(SDL_Surface& screen, const SDL_Surface& image, int x, int y) {
    blit(screen, image, x - static_cast<int>(floor_div(image.w, 2)),
         y - static_cast<int>(floor_div(image.h, 2)));
}

}  // namespace

NoteHandler::NoteHandler(const JudgementOps& judgement, ArrowHandler& arrow_handler,
                         CharacterAnimator& player_animator, JudgementSplash* judgement_splash)
    : judgement_(judgement),
      arrow_handler_(arrow_handler),
      player_animator_(player_animator),
      judgement_splash_(judgement_splash) {}

void NoteHandler::add_note(Note note) {
    lane(note.direction).push_back(std::move(note));
}

bool NoteHandler::_note_is_active(const Note& note, std::int64_t current_time) {
    if (note.is_hold()) {
        return as_real(current_time) <= note.get_tail_time() + as_real(HOLD_TAIL_MARGIN_MS);
    }
    return !note.hit && !note.missed;
}

void NoteHandler::update(std::int64_t current_time) {
    for (Direction direction : DIRECTIONS) {
        std::vector<Note>& notes = lane(direction);
        std::erase_if(notes,
                      [current_time](const Note& n) { return !_note_is_active(n, current_time); });
        std::stable_sort(notes.begin(), notes.end(),
                         [](const Note& a, const Note& b) { return a.time_ms < b.time_ms; });
        for (Note& note : notes) {
            if (note.is_hold() && note.hit && !note.held && !note.missed &&
                as_real(current_time) < note.get_tail_time()) {
                note.missed = true;
                note.hold_judgement = std::string(MISS_LABEL);
                log_line("Hold note missed early on " + std::string(direction_name(direction)) +
                         " at " + format_integer(current_time));
            }
        }
    }
}

bool NoteHandler::handle_key_press(std::string_view direction, std::int64_t press_time) {
    const auto parsed = parse_direction(direction);
    return parsed && handle_key_press(*parsed, press_time);
}

bool NoteHandler::handle_key_press(Direction direction, std::int64_t press_time) {
    std::vector<Note>& notes = lane(direction);
    const auto target =
        std::find_if(notes.begin(), notes.end(), [](const Note& n) { return !n.hit && !n.missed; });
    if (target == notes.end()) {
        return false;
    }
    Note& note = *target;
    const std::string_view result = judgement_.evaluate(note, press_time);
    log_line("You've Been Judged: " + std::string(result));
    if (judgement_splash_ != nullptr) {
        judgement_splash_->show(result);
    }
    if (result != MISS_LABEL) {
        note.hit = true;
        note.judgement = std::string(result);
        arrow_handler_.press(direction_name(direction), true, result);
        player_animator_.play(direction_name(direction));
        if (note.is_hold()) {
            note.held = true;
        }
        return true;
    }
    // A press only just past the window leaves the note waiting, so a second
    // press can still take it; a clearly late one gives the note up.
    const double late_by = as_real(press_time) - as_real(LATE_PRESS_GRACE_MS);
    if (late_by > as_real(note.time_ms) + as_real(judgement_.window(MISS_LABEL))) {
        note.missed = true;
    }
    return false;
}

void release_holds(std::vector<Note>& lane) {
    for (Note& note : lane) {
        if (note.is_hold() && note.hit && note.held && !note.missed) {
            note.held = false;
        }
    }
}

void NoteHandler::handle_key_release(Direction direction) {
    arrow_handler_.release(direction_name(direction));
    player_animator_.release();
    release_holds(lane(direction));
}

namespace {

// Pieces from `top` down to `bottom`, then the end cap on `bottom`.
void draw_trail(SDL_Surface& screen, const DirectionFrames& images, int x, double top,
                double bottom) {
    const int piece_height = images.hold_piece->h;
    // A piece without height would tile forever; such a trail is only its cap.
    if (piece_height > 0) {
        const double step = piece_height;
        double y = top;
        // Pieces wholly above the screen draw nothing; start near the first
        // one that can show (the exact grid only matters for visible pieces).
        if (y < -2.0 * step) {
            const double skipped = std::floor((-2.0 * step - y) / step);
            y += skipped * step;
            if (!(y >= -3.0 * step && y <= 0.0)) {
                y = -2.0 * step;  // the range is beyond the precision of a row
            }
        }
        const double stop = bottom - step;
        while (y < stop && y <= static_cast<double>(screen.h) + step) {
            blit_centred(screen, *images.hold_piece, x, to_pixel(y + step / 2.0));
            y += step;
        }
    }
    blit_centred(screen, *images.hold_end, x, to_pixel(bottom));
}

}  // namespace

void render_notes(SDL_Surface& screen, const NoteHandler& note_handler, std::int64_t song_time,
                  double hit_y, const NoteAtlasFrames& arrow_frames,
                  const LanePositions& lane_positions,
                  const std::vector<SectionRecord>& /*section_list*/, double base_pixels_per_beat) {
    const double now = as_real(song_time);
    for (Direction direction : DIRECTIONS) {
        const std::string_view name = direction_name(direction);
        const DirectionFrames& images = arrow_frames.at(name);
        if (!images.flash) {
            throw Error("note atlas: no \"flash\" image for direction " + std::string(name));
        }
        const double lane_x = lane_positions[direction_index(direction)];
        const int x = to_pixel(lane_x);
        const bool has_trail_images = images.hold_piece && images.hold_end;
        for (const Note& note : note_handler.lane(direction)) {
            const double time = as_real(note.time_ms);
            if (time - now > as_real(NOTE_SPAWN_TIME)) {
                continue;
            }
            if (time + as_real(NOTE_LATE_DRAW_MS) < now &&
                !(note.is_hold() && now <= note.get_tail_time())) {
                continue;
            }
            const double head_row = note.get_screen_y(song_time, hit_y, base_pixels_per_beat);
            const double tail_row =
                note.is_hold() ? note.get_tail_screen_y(song_time, hit_y, base_pixels_per_beat)
                               : head_row;
            if (head_row > static_cast<double>(screen.h + NOTE_OFFSCREEN_MARGIN) ||
                tail_row < -static_cast<double>(NOTE_OFFSCREEN_MARGIN)) {
                continue;
            }
            if (note.is_hold() && has_trail_images) {
                double top = (note.hit && note.held && !note.missed) ? hit_y : head_row;
                double bottom = tail_row;
                if (top > bottom) {
                    std::swap(top, bottom);
                }
                if (bottom - top > 0.0) {
                    draw_trail(screen, images, x, top, bottom);
                }
            }
            note.draw(
                song_time, hit_y, lane_x,
                [&](int cx, int cy) { blit_centred(screen, *images.flash, cx, cy); },
                base_pixels_per_beat);
        }
    }
}

}  // namespace pelmarino
