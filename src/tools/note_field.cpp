#include "tools/note_field.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>

#include "core/error.hpp"
#include "platform/image.hpp"
#include "core/numeric.hpp"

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

namespace {

// Where a row is drawn: as it is, or mirrored about the screen's middle.
struct Rows {
    int screen_height;
    bool mirrored;
    int operator()(int y) const { return mirrored ? screen_height - y : y; }
};

SurfacePtr upside_down(const SDL_Surface& image) {
    SurfacePtr out = copy_surface(image);
    const auto* from = static_cast<const std::uint8_t*>(image.pixels);
    auto* to = static_cast<std::uint8_t*>(out->pixels);
    const auto row_bytes = static_cast<std::size_t>(image.w) * image.format->BytesPerPixel;
    for (int y = 0; y < image.h; ++y) {
        std::copy_n(from + static_cast<std::ptrdiff_t>(y) * image.pitch, row_bytes,
                    to + static_cast<std::ptrdiff_t>(image.h - 1 - y) * out->pitch);
    }
    return out;
}

// Pieces from `top` down to `bottom`, then the end cap on `bottom`.
void draw_trail(SDL_Surface& screen, const DirectionFrames& images, int x, double top,
                double bottom, Rows rows) {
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
            blit_centred(screen, *images.hold_piece, x, rows(to_pixel(y + step / 2.0)));
            y += step;
        }
    }
    blit_centred(screen, *images.hold_end, x, rows(to_pixel(bottom)));
}

}  // namespace

void render_notes(SDL_Surface& screen, const NoteHandler& note_handler, std::int64_t song_time,
                  double hit_y, const NoteAtlasFrames& arrow_frames,
                  const LanePositions& lane_positions,
                  const std::vector<SectionRecord>& /*section_list*/, double base_pixels_per_beat,
                  bool downscroll) {
    const double now = as_real(song_time);
    // Rows are worked out as for a field scrolling up and mirrored as they are
    // drawn; the mirror maps the screen and its margins onto themselves.
    const Rows rows{screen.h, downscroll};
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
                    draw_trail(screen, images, x, top, bottom, rows);
                }
            }
            note.draw(
                song_time, hit_y, lane_x,
                [&](int cx, int cy) { blit_centred(screen, *images.flash, cx, rows(cy)); },
                base_pixels_per_beat);
        }
    }
}

NoteAtlasFrames downscroll_frames(const NoteAtlasFrames& frames) {
    NoteAtlasFrames out{frames.directions, frames.raw};
    for (DirectionFrames& direction : out.directions) {
        for (SharedImage* image : {&direction.hold_piece, &direction.hold_end}) {
            if (*image) {
                *image = SharedImage(upside_down(**image));
            }
        }
    }
    return out;
}

}  // namespace pelmarino
