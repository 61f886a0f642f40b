// The stage's pause: Escape, Return or the pad's start (when not bound to a
// lane), or the window losing the focus, stops the song; a small menu over
// the dimmed, still stage resumes it (after a countdown of beats), restarts
// it on a fresh stage or leaves it. For practice it also changes the rate and
// loops the song from the paused point. Keyboard, pad and mouse work it.
#pragma once

#include "conductor/conductor.hpp"
#include "conductor/score_line.hpp"
#include "platform/font_cache.hpp"
#include "platform/image.hpp"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

namespace pelmarino {

class PauseMenu {
  public:
    enum class Row { resume, restart, rate, loop_from_here, leave };

    PauseMenu(Conductor& conductor, PauseChoices choices);

    // The menu's part of one event (mouse positions on the canvas): pausing,
    // or working the menu while the stage stands still. True when the stage
    // must not see the event; releases always reach it.
    bool handle(const Event& event);
    // Counts the countdown down by the frame delta; plays on at its end.
    void update(std::int64_t dt);
    // Whether the stage stands still: paused, the countdown included.
    bool holding() const { return conductor_.paused(); }
    // Draws the still stage dimmed, and the menu or the countdown over it.
    // `draw_stage` draws the stage as it stands; it is called only to make
    // that picture (on pausing, or when the canvas changed size), so that
    // every paused frame shows the same stage.
    void draw(SDL_Surface& screen, const std::function<void(SDL_Surface&)>& draw_stage);
    // How the stage ends, once a row has said so.
    std::optional<StageOutcome> outcome() const { return outcome_; }

    const std::vector<Row>& rows() const { return rows_; }
    int selected() const { return selected_; }
    bool counting_down() const { return countdown_ms_.has_value(); }
    // The beats still to count ("3", "2", "1"); 0 when not counting.
    int countdown_beats_left() const;
    std::string row_text(Row row) const;
    // Where row `index` lies on a canvas of `width` × `height`.
    Rect row_box(int index, int width, int height) const;

  private:
    void pause();
    void activate(Row row);
    void start_resuming();
    void move(int by);
    bool is_lane_bind(const Event& event) const;
    // One beat of the song, in ms of real time at the rate it plays on at.
    double beat_ms() const;
    const SDL_Surface& text(const std::string& line, int size, Color color);

    Conductor& conductor_;
    PauseChoices choices_;
    std::vector<Row> rows_;
    int selected_ = 0;
    std::optional<std::int64_t> countdown_ms_;
    std::optional<StageOutcome> outcome_;
    SurfacePtr still_;  // the stage as it stood, dimmed
    int width_ = 0;     // the canvas of the last frame drawn
    int height_ = 0;
    std::map<int, StageFont> fonts_;  // by asked size
    std::map<std::tuple<std::string, int, Uint32>, SurfacePtr> texts_;
};

}  // namespace pelmarino
