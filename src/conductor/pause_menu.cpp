/*
 * Runs the menu shown over a paused stage, from the press that pauses to the countdown that plays
 * on. handle() takes events and either moves the selection, changes the rate, starts resuming or
 * sets an outcome for the stage to end with. Resuming goes through a countdown that update() runs
 * down, and the conductor stays paused until it ends. draw() paints over a darkened still of the
 * stage and records the canvas size, which handle() needs to find the row under the mouse.
 * Rendered text is cached by wording, size and colour.
 */
#include "conductor/pause_menu.hpp"

#include "platform/menu_command.hpp"

#include "platform/text.hpp"

#include <SDL_mouse.h>
#include <SDL_surface.h>

#include <algorithm>
#include <cmath>

namespace pelmarino {

namespace {

constexpr int kRowWidth = 440;
constexpr int kRowHeight = 56;
constexpr int kRowGap = 14;
constexpr int kTitleHeight = 90;
constexpr int kPanelPadding = 28;
constexpr int kLabelSize = 40;  // asked of the default font
constexpr int kTitleSize = 64;
constexpr int kCountdownSize = 160;
constexpr Color kPanel{24, 20, 36, 255};
constexpr Color kRowFill{60, 52, 84, 255};
constexpr Color kChosenFill{255, 236, 242, 255};
constexpr Color kChosenEdge{255, 64, 110, 255};
constexpr Color kInk{255, 255, 255, 255};
constexpr Color kChosenInk{30, 10, 20, 255};

// Releases are left to the stage even while the menu is up; otherwise a lane key let go during the
// pause would still count as held afterwards.
bool is_release(const Event& event) {
    return event.type == Event::Type::key_up || event.type == Event::Type::pad_up ||
           event.type == Event::Type::pad_removed;
}

// The right and bottom edges are outside, so a box at x 420 with width 440 takes 420 to 859.
bool inside(const Rect& box, int x, int y) {
    return x >= box.x && x < box.x + box.w && y >= box.y && y < box.y + box.h;
}

// Gives the colour as one number for the text cache's key: {30, 10, 20, 255} becomes 0x1E0A14FF.
// The casts come before the shifts because a component of 128 or more moved up 24 bits would not
// fit a signed int.
Uint32 packed(Color c) {
    return static_cast<Uint32>(c.r) << 24 | static_cast<Uint32>(c.g) << 16 |
           static_cast<Uint32>(c.b) << 8 | c.a;
}

}  // namespace

PauseMenu::PauseMenu(Conductor& conductor, PauseChoices choices)
    : conductor_(conductor), choices_(choices) {
    rows_ = {Row::resume, Row::restart};
    if (choices_.practice) {
        rows_.push_back(Row::rate);
        rows_.push_back(Row::loop_from_here);
    }
    rows_.push_back(Row::leave);
    // Drawn now, with the stage's launch, so that the frame that pauses and
    // those of the countdown render no text.
    text("Paused", kTitleSize, kInk);
    // Both inks are needed, since a row changes colour when it is chosen. The rate row is made
    // here only for the current rate; another rate's label is rendered when first drawn.
    for (const Row row : rows_) {
        text(row_text(row), kLabelSize, kInk);
        text(row_text(row), kLabelSize, kChosenInk);
    }
    for (int beats = 1; beats <= choices_.countdown_beats; ++beats) {
        text(std::to_string(beats), kCountdownSize, kInk);
    }
}

std::string PauseMenu::row_text(Row row) const {
    switch (row) {
        case Row::resume:
            return "Resume";
        case Row::restart:
            return "Restart";
        case Row::rate:
            return "Rate  <  " + format_rate(conductor_.play().rate) + "  >";
        case Row::loop_from_here:
            return "Loop from here";
        case Row::leave:
            return "Leave the song";
    }
    return {};
}

// Used for drawing and for mouse hits alike, so the two cannot drift apart. Title and rows are
// centred as one block, which moves the rows down by half the title's height: three rows take 196
// pixels, so on a 1280x720 canvas the first starts at (720 - 196 + 90) / 2 = 307 and the second 70
// lower, both at x 420.
Rect PauseMenu::row_box(int index, int width, int height) const {
    const int count = static_cast<int>(rows_.size());
    const int rows_height = count * kRowHeight + (count - 1) * kRowGap;
    const int top = (height - rows_height + kTitleHeight) / 2;
    return {(width - kRowWidth) / 2, top + index * (kRowHeight + kRowGap), kRowWidth, kRowHeight};
}

int PauseMenu::countdown_beats_left() const {
    if (!countdown_ms_) {
        return 0;
    }
    const double beat_ms = 60'000.0 / conductor_.chart().bpm.value() / conductor_.play().rate;
    // Rounding up keeps each number on screen for its whole beat: at 500 ms a beat, 1500 down to
    // 1001 ms left shows 3, and 1000 shows 2.
    return static_cast<int>(std::ceil(static_cast<double>(*countdown_ms_) / beat_ms));
}

double PauseMenu::beat_ms() const {
    // A chart without a usable tempo counts at 120 beats a minute.
    const double bpm = conductor_.chart().bpm.value();
    const double beats_per_minute = std::isfinite(bpm) && bpm > 0 ? bpm : 120.0;
    return 60'000.0 / beats_per_minute / conductor_.play().rate;
}

// Lets a player bind Return or the pad's Start to a lane: handle() then leaves that press to the
// stage instead of pausing. Escape is not checked against the binds, so it pauses regardless.
bool PauseMenu::is_lane_bind(const Event& event) const {
    for (const auto& lane : conductor_.lanes()) {
        if (!lane->is_player()) {
            continue;
        }
        if ((event.type == Event::Type::key_down && lane->key_map().contains(event.key)) ||
            (event.type == Event::Type::pad_down && lane->pad_map().contains(event.button))) {
            return true;
        }
    }
    return false;
}

void PauseMenu::pause() {
    conductor_.pause();
    selected_ = 0;
    countdown_ms_.reset();
    // Dropping the still makes the next draw() capture the stage as it stands at this pause, not
    // at the one before.
    still_.reset();
}

// Returns true when the menu has used up the event and false when it is left for the stage.
// Releases, quit requests and resizes are left in every state.
bool PauseMenu::handle(const Event& event) {
    if (is_release(event) || event.type == Event::Type::quit || event.type == Event::Type::resize) {
        return false;
    }
    if (!holding()) {
        const bool pauses = event.type == Event::Type::focus_lost ||
                            event.is_key_down(SDLK_ESCAPE) ||
                            ((event.is_key_down(SDLK_RETURN) || event.is_key_down(SDLK_KP_ENTER) ||
                              (event.type == Event::Type::pad_down &&
                               event.button == SDL_CONTROLLER_BUTTON_START)) &&
                             !is_lane_bind(event));
        if (pauses) {
            pause();
        }
        return pauses;
    }
    // While counting down, the remaining events are swallowed, so a press made early reaches no
    // side.
    if (countdown_ms_) {
        // Back to the menu, the stage still stopped.
        if (menu_command(event) == MenuCommand::back || event.type == Event::Type::focus_lost ||
            (event.type == Event::Type::pad_down && event.button == SDL_CONTROLLER_BUTTON_START)) {
            countdown_ms_.reset();
        }
        return true;
    }
    const int count = static_cast<int>(rows_.size());
    switch (event.type) {
        case Event::Type::mouse_motion:
        case Event::Type::mouse_down:
            for (int i = 0; i < count; ++i) {
                // The boxes come from the size last drawn, which is what the player is looking at.
                // The event's position must already be in canvas pixels.
                if (!inside(row_box(i, width_, height_), event.x, event.y)) {
                    continue;
                }
                selected_ = i;
                if (event.type == Event::Type::mouse_down &&
                    event.mouse_button == SDL_BUTTON_LEFT) {
                    const Row row = rows_[static_cast<std::size_t>(i)];
                    if (row == Row::rate) {
                        const Rect box = row_box(i, width_, height_);
                        // The left half of the row slows down and the right half speeds up: with
                        // the box from 420 to 859, x 639 steps down and 640 steps up.
                        conductor_.set_rate(step_rate(conductor_.play().rate,
                                                      event.x < box.x + box.w / 2 ? -1 : 1));
                    } else {
                        activate(row);
                    }
                }
            }
            return true;
        default:
            break;
    }
    const Row row = rows_[static_cast<std::size_t>(selected_)];
    // On the stage the keypad's Enter is a Return, as it is when it pauses.
    const MenuCommand asked = event.is_key_down(SDLK_KP_ENTER) && !event.repeat
                                  ? MenuCommand::confirm
                                  : menu_command(event);
    switch (const MenuCommand command = asked) {
        case MenuCommand::up:
            move(-1);
            break;
        case MenuCommand::down:
            move(1);
            break;
        case MenuCommand::left:
        case MenuCommand::right:
            if (row == Row::rate) {
                conductor_.set_rate(
                    step_rate(conductor_.play().rate, command == MenuCommand::left ? -1 : 1));
            }
            break;
        case MenuCommand::confirm:
            activate(row);
            break;
        case MenuCommand::back:
            start_resuming();
            break;
        default:
            break;
    }
    return true;
}

void PauseMenu::move(int by) {
    const int count = static_cast<int>(rows_.size());
    // Adding count keeps the left operand from going negative, as % would then give a negative
    // index: from row 0 of 3, up gives (0 - 1 + 3) % 3 = 2.
    selected_ = (selected_ + by + count) % count;
}

void PauseMenu::activate(Row row) {
    switch (row) {
        case Row::resume:
            start_resuming();
            return;
        case Row::restart:
            outcome_ = StageOutcome::restart;
            return;
        case Row::rate:
            return;  // Left and Right change it
        case Row::loop_from_here: {
            // To the end of the loop already set, when that lies ahead, else
            // to the song's last note.
            const SongPlay& play = conductor_.play();
            std::int64_t end = conductor_.last_note_end_ms();
            const std::int64_t here = conductor_.paused_at();
            if (play.notes_until_ms && *play.notes_until_ms > here) {
                end = *play.notes_until_ms;
            }
            // The lower bound gives the passage some length even when the pause came at or after
            // the last note. Paused at 30000 with a loop end of 45000, the end stays 45000; paused
            // at 50000, that end has passed and the last note's end is used. The passage is then
            // played through a restart, hence the outcome.
            conductor_.loop_from_here(std::max(end, here + LOOP_LEAD_IN_MS));
            outcome_ = StageOutcome::restart;
            return;
        }
        case Row::leave:
            conductor_.stop_song();
            outcome_ = StageOutcome::leave;
            return;
    }
}

void PauseMenu::start_resuming() {
    if (choices_.countdown_beats <= 0) {
        conductor_.resume();
        return;
    }
    const double beat_ms = 60'000.0 / conductor_.chart().bpm.value() / conductor_.play().rate;
    countdown_ms_ = static_cast<std::int64_t>(std::llround(beat_ms * choices_.countdown_beats));
}

void PauseMenu::update(std::int64_t dt) {
    if (!countdown_ms_) {
        return;
    }
    *countdown_ms_ -= dt;
    // The countdown is cleared before the conductor plays on, and time past zero is not carried
    // over: with 10 ms left, a dt of 16 simply resumes in this update.
    if (*countdown_ms_ <= 0) {
        countdown_ms_.reset();
        conductor_.resume();
    }
}

const SDL_Surface& PauseMenu::text(const std::string& line, int size, Color color) {
    // Looking up a missing key inserts an empty entry, which is filled below. The cache keeps
    // ownership, so callers get a reference and must not free it.
    auto& made = texts_[{line, size, packed(color)}];
    if (!made) {
        auto font = fonts_.find(size);
        if (font == fonts_.end()) {
            font = fonts_.emplace(size, open_stage_default_font(size)).first;
        }
        // Fonts are kept per size, so a new label in a known size opens no font again.
        made = render_text(font->second.text(), line, color);
    }
    return *made;
}

void PauseMenu::draw(SDL_Surface& screen, const std::function<void(SDL_Surface&)>& draw_stage) {
    // The stage is drawn only for the first frame of a pause or after the canvas changed size. The
    // copy is taken before any menu part is painted, so later frames start from a clean picture
    // and are not darkened twice.
    if (!still_ || still_->w != screen.w || still_->h != screen.h) {
        draw_stage(screen);
        darken_by_half(screen);
        still_ = copy_surface(screen);
        // Put back as it is, whatever alpha the canvas holds.
        SDL_SetSurfaceBlendMode(still_.get(), SDL_BLENDMODE_NONE);
    } else {
        blit(screen, *still_, 0, 0);
    }
    // Remembered for the mouse handling in handle(), which has no canvas of its own to measure.
    width_ = screen.w;
    height_ = screen.h;
    if (countdown_ms_) {
        const SDL_Surface& number =
            text(std::to_string(countdown_beats_left()), kCountdownSize, kInk);
        blit(screen, number, (screen.w - number.w) / 2, (screen.h - number.h) / 2);
        return;
    }
    const int count = static_cast<int>(rows_.size());
    const Rect first = row_box(0, screen.w, screen.h);
    const Rect last = row_box(count - 1, screen.w, screen.h);
    // The panel leaves half a padding above the title and a full one under the last row. With
    // three rows on 1280x720 it spans y 203 to 531: 307 - 90 - 14 at the top, and 503 + 28 at the
    // bottom.
    const Rect panel{first.x - kPanelPadding, first.y - kTitleHeight - kPanelPadding / 2,
                     first.w + 2 * kPanelPadding,
                     last.y + last.h - first.y + kTitleHeight + kPanelPadding * 3 / 2};
    fill_rounded_rect(screen, panel, kPanel, 18);
    const SDL_Surface& title = text("Paused", kTitleSize, kInk);
    // Centred in the title band above the first row, then lifted by half a row gap.
    blit(screen, title, (screen.w - title.w) / 2,
         first.y - kTitleHeight + (kTitleHeight - title.h) / 2 - kRowGap / 2);
    for (int i = 0; i < count; ++i) {
        const Rect box = row_box(i, screen.w, screen.h);
        const bool chosen = i == selected_;
        fill_rounded_rect(screen, box, chosen ? kChosenFill : kRowFill, 12);
        if (chosen) {
            outline_rounded_rect(screen, box, kChosenEdge, 12, 3);
        }
        const SDL_Surface& label = text(row_text(rows_[static_cast<std::size_t>(i)]), kLabelSize,
                                        chosen ? kChosenInk : kInk);
        blit(screen, label, box.x + (box.w - label.w) / 2, box.y + (box.h - label.h) / 2);
    }
}

}  // namespace pelmarino
