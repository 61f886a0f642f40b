/*
 * Runs one song on the stage: it reads the chart, starts the sound with its clock, and passes each
 * frame's time and input to the lanes, the events and the tally. Song time comes from
 * get_song_time, which also stores the reading by which event_song_ms dates input within a frame;
 * the audio offset is then taken off for judging and the visual offset added for drawing.
 * begin_song must have run before time is read or the song paused, since both use the song clock.
 * run_stage_loop drives all this frame by frame with the pause menu and the results panel, and
 * returns whether to leave or restart.
 */
#include "conductor/conductor.hpp"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <utility>

#include "conductor/pause_menu.hpp"
#include "conductor/score_line.hpp"
#include "content/song_folder.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/numeric.hpp"
#include "core/text_file.hpp"
#include "core/utf8_path.hpp"
#include "platform/audio_length.hpp"
#include "tools/character_animations.hpp"
#include "tools/video_source.hpp"

namespace pelmarino {

namespace {

// Stops the construction of a Conductor when the chart has no notes to give, so the code after it
// can rely on a chart being there.
Chart read_chart(const std::string& song_name) {
    const auto path = content::song_chart(song_name);
    auto chart = load_chart(path, "fnf");
    if (!chart) {
        throw Error(path_text(path) + ": chart gave no notes");
    }
    return std::move(*chart);
}

// The records of a side's chart that a play keeps: those from its notes'
// start to their end.
std::vector<ChartNoteRecord> notes_played(const std::vector<ChartNoteRecord>& notes,
                                          const SongPlay& play) {
    std::vector<ChartNoteRecord> kept;
    for (const ChartNoteRecord& record : notes) {
        // Both ends belong to the passage: from 10000 to 20000, notes at exactly 10000 and 20000
        // are kept. Without an end, everything from the start on is.
        if (record.time >= play.notes_from_ms &&
            (!play.notes_until_ms || record.time <= *play.notes_until_ms)) {
            kept.push_back(record);
        }
    }
    return kept;
}

// The test handed to song_audio_files. A path that cannot be examined counts as no file instead of
// throwing.
bool is_file(const std::filesystem::path& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// Whether an entry of the chart's events plays a video. Malformed entries
// count as none here; they fail when their time comes.
bool plays_video(const std::vector<nlohmann::ordered_json>& entries) {
    for (const auto& entry : entries) {
        // An entry is a pair whose second element is the array of its events. The shape is checked
        // before indexing, as these entries have not been validated yet.
        if (!entry.is_array() || entry.size() != 2 || !entry[1].is_array()) {
            continue;
        }
        for (const auto& event : entry[1]) {
            if (event.is_array() && !event.empty() && event[0] == "vid") {
                return true;
            }
        }
    }
    return false;
}

// Where the last note of the chart, on either side, ends: its time, or its
// tail for a hold.
std::int64_t last_note_end(const Chart& chart) {
    std::int64_t end = 0;
    for (const auto* notes : {&chart.player_notes, &chart.opponent_notes}) {
        for (const ChartNoteRecord& note : *notes) {
            // A negative sustain counts as none and fractions are dropped: a note at 1000 with a
            // sustain of 250.7 ends at 1250. A chart without notes gives 0.
            end = std::max(end, note.time + static_cast<std::int64_t>(std::max(0.0, note.sustain)));
        }
    }
    return end;
}

}  // namespace

TimingOffsets timing_offsets(const settings::Settings& settings) {
    return {settings.audio_offset_ms, settings.visual_offset_ms};
}

AudioGains audio_gains(const settings::Volume& volume) {
    // Volumes are percentages and multiply: a master of 50 with a part at 80 gives 0.5 * 0.8 =
    // 0.4.
    const auto gain = [&](int part) { return volume.master / 100.0 * (part / 100.0); };
    return {.music = gain(volume.music),
            .song = gain(volume.instrumental),
            .voices = gain(volume.voices)};
}

// Members are initialised in the order the class declares them, so chart_ and play_ must be
// declared before the members built from them. The lanes and the event handler receive pointers
// into this object, and the screen is kept as a pointer without being owned.
Conductor::Conductor(std::string song_name, const NoteAtlasFrames& frames, SDL_Surface& screen,
                     const std::vector<SideConfig>& side_configs, StageServices services)
    : song_name_(std::move(song_name)),
      frames_(frames),
      screen_(&screen),
      clock_(services.clock),
      audio_(services.audio),
      offsets_(services.offsets),
      play_(services.play),
      chart_(read_chart(song_name_)),
      last_note_end_ms_(last_note_end(chart_)),
      tally_(notes_played(chart_.player_notes, play_)),
      event_handler_(chart_.events, this, path_text(content::song_chart(song_name_))),
      judgement_splash_(96, 600,
                        Point{static_cast<int>(floor_div(screen.w, 2)), JUDGEMENT_SPLASH_Y}) {
    for (const SideConfig& config : side_configs) {
        // The name decides which half of the chart a side gets, while is_player is a setting of
        // its own. The tally watches a lane only when both agree, because it was built from the
        // player's notes.
        const bool player_side = config.name == "player";
        LaneOptions options;
        options.hit_y = config.hit_y;
        options.is_player = config.is_player;
        options.bpm = chart_.bpm.value();
        options.song_speed = chart_.song_speed.value();
        options.section_list = chart_.section_list;
        options.key_map = config.key_map;
        options.pad_map = config.pad_map;
        options.downscroll = config.downscroll;
        options.lane_positions = config.lane_positions;
        options.judgement_splash = player_side ? &judgement_splash_ : nullptr;
        options.draw_lead_ms = std::llround(song_ms_of(static_cast<double>(offsets_.visual_ms)));
        options.rate = play_.rate;
        lanes_.push_back(std::make_unique<LaneManager>(
            config.name,
            notes_played(player_side ? chart_.player_notes : chart_.opponent_notes, play_), frames_,
            config.animator.get(), *screen_, JUDGEMENT, config.arrow_x, std::move(options)));
        if (config.is_player && player_side) {
            lanes_.back()->note_handler().set_observer(&tally_);
        }
    }
    tally_.set_rate(play_.rate);
    // Passes over the events before the passage while no song is running yet, so that the first
    // update does not meet them.
    event_handler_.pass_over(play_.notes_from_ms);
    if (services.song_at_once) {
        begin_song();
    }
}

void Conductor::begin_song() {
    // The clock exists once the music has started, so a second call does nothing. run_stage_loop
    // can thus call this even when the constructor already began the song.
    if (song_clock_) {
        return;
    }
    load_and_play_music(song_name_);
    if (plays_video(event_handler_.events())) {
        // The song has started: loaded meanwhile, so that the video starts on time.
        preload_video_decoder();
    }
}

void Conductor::load_and_play_music(const std::string& song_name) {
    const auto dir = content::song_folder(song_name);
    audio_files_ = content::song_audio_files(dir, song_name, is_file);
    if (audio_files_.empty()) {
        // Without a start tick there is no song time to judge or scroll by.
        throw Error(path_text(dir) + ": no song audio: " + content::song_audio_needed(song_name));
    }
    // Two files mean that instrumental and voices are separate tracks, on channels 0 and 1 in that
    // order.
    if (audio_files_.size() == 2) {
        inst_channel_ = 0;
        voices_channel_ = 1;
    }
    start_music(play_.from_ms);
    // The song is as long as its longest track; a track whose length cannot
    // be told leaves the end to the notes alone.
    for (const auto& file : audio_files_) {
        // With tracks of 180000 and 182500 ms the song lasts 182500. One unknown length discards
        // the others as well, since the longest could be the one not known.
        const auto length = audio_length_ms(file);
        if (!length) {
            song_length_ms_.reset();
            break;
        }
        song_length_ms_ = std::max(song_length_ms_.value_or(0), *length);
    }
}

// Serves the first start and the restart after a change of rate. It builds a new song clock each
// time, so nothing of the old clock's pace carries over.
void Conductor::start_music(std::int64_t from_ms) {
    if (audio_files_.size() == 2) {
        // Both start in one audio callback, and the clock starts with them.
        audio_.play_together(audio_files_, from_ms, play_.rate);
    } else {
        audio_.play_music(audio_files_[0], 0, Audio::Stream::song, from_ms, play_.rate);
    }
    start_time_ = clock_.ticks_ms();
    // The clock counts in nanoseconds and the start tick is in milliseconds, hence the factor.
    song_clock_.emplace(*start_time_ * 1'000'000, from_ms, play_.rate);
    // The old reading belongs to the previous clock. Until the next get_song_time, events are
    // dated with the frame's time.
    reading_.reset();
}

// The time that judging goes by. With an audio offset worth 40 ms of song time, a song time of
// 10000 becomes 9960.
std::int64_t Conductor::heard_time(std::int64_t song_time) const {
    return song_time - std::llround(song_ms_of(static_cast<double>(offsets_.audio_ms)));
}

// Needs a started song. A second call changes nothing, so the time and rate noted at the first
// pause stand until resume.
void Conductor::pause() {
    if (paused_) {
        return;
    }
    const std::int64_t now = clock_.now_ns();
    if (const auto position = audio_.song_position()) {
        song_clock_->report(*position);
    }
    song_clock_->pause(now);
    audio_.pause_song();
    paused_ = true;
    paused_at_ = song_clock_->song_time_ms(now);
    // Kept so that resume can tell whether set_rate was called with another rate in between.
    rate_at_pause_ = play_.rate;
    log_line("Song paused at " + format_integer(paused_at_));
}

void Conductor::resume() {
    if (!paused_) {
        return;
    }
    paused_ = false;
    // An exact comparison: a rate that was changed and then put back to the same value takes the
    // plain path below and keeps the sound already loaded.
    if (play_.rate != rate_at_pause_) {
        // The stretcher holds sound at the old rate: the song starts again at
        // the paused time, at the new one.
        start_music(paused_at_);
    } else {
        audio_.resume_song();
        song_clock_->resume(clock_.now_ns());
    }
    log_line("Song resumed at " + format_integer(paused_at_));
}

// Changes how notes and tally are judged, but neither the sound nor the song clock. Those follow
// in resume, which restarts them at the new rate, so call this while the song is paused.
void Conductor::set_rate(double rate) {
    play_.rate = std::clamp(rate, MIN_RATE, MAX_RATE);
    tally_.set_rate(play_.rate);
    for (const auto& lane : lanes_) {
        lane->note_handler().set_rate(play_.rate);
    }
}

void Conductor::loop_from_here(std::int64_t loop_end) {
    // Starts at the last paused time, so it belongs to a pause. The end is kept at least 1 ms
    // after the start: paused at 25000 with an end of 20000, the loop runs to 25001. Lanes and
    // tally keep the notes chosen at construction; only play_ changes here.
    play_ = loop_play({paused_at_, std::max(loop_end, paused_at_ + 1)}, play_.rate);
    log_line("Looping " + format_song_time(play_.notes_from_ms) + " to " +
             format_song_time(*play_.notes_until_ms));
}

void Conductor::stop_song() {
    audio_.stop_song();
}

bool Conductor::pass_over(std::int64_t song_time) const {
    if (!play_.notes_until_ms) {
        return false;
    }
    // As long as a press may still take the last note.
    const double reach =
        song_ms_of(static_cast<double>(window(Judgement::miss) + LATE_PRESS_GRACE_MS));
    // Strictly later: with an end at 20000 and a reach of 200, the passage is over from a heard
    // time of 20201 on.
    return static_cast<double>(heard_time(song_time)) >
           static_cast<double>(*play_.notes_until_ms) + reach;
}

// Call this once a frame before handling input: the value returned must be the one passed to
// handle_input, or event_song_ms cannot match it to the reading.
std::int64_t Conductor::get_song_time() {
    // The position first: a report timestamped after `now` would be ahead of it.
    if (const auto position = audio_.song_position()) {
        song_clock_->report(*position);
    }
    const std::int64_t now_ns = clock_.now_ns();
    const std::int64_t song_ns = song_clock_->song_time_ns(now_ns);
    // Whole milliseconds serve the frame, while the reading keeps the nanoseconds so that input is
    // not rounded to them.
    const std::int64_t song_ms = floor_div(song_ns, 1'000'000);
    reading_ = Reading{now_ns, song_ns, song_ms};
    return song_ms;
}

double Conductor::event_song_ms(const Event& event, std::int64_t song_time) const {
    // An event without a timestamp, or a song time that is not from the last reading, cannot be
    // dated more finely and gets the frame's own time.
    if (!event.time_ns || !reading_ || reading_->song_ms != song_time) {
        return static_cast<double>(song_time);
    }
    // The event's age at the reading, in song time at the device's pace and the play's rate.
    const double age_ns = static_cast<double>(reading_->now_ns - *event.time_ns) *
                          song_clock_->device_rate() * play_.rate;
    // With a reading of 5000 ms, an event 8 ms older, a device rate of 1 and a play rate of 1.5,
    // the event is dated 5000 - 12 = 4988. An event newer than the reading has a negative age and
    // lands after it.
    return (static_cast<double>(reading_->song_ns) - age_ns) / 1e6;
}

bool Conductor::song_over(std::int64_t song_time) const {
    // Both the sound and the notes must have ended. The sound is measured in plain song time and
    // the notes in heard time; without a known length the notes decide alone.
    if (song_length_ms_ && song_time < *song_length_ms_) {
        return false;
    }
    return heard_time(song_time) > last_note_end_ms_ + HOLD_TAIL_MARGIN_MS;
}

// The first lane marked as the player's, or null when there is none, which callers have to check.
const LaneManager* Conductor::player_lane() const {
    for (const auto& lane : lanes_) {
        if (lane->is_player()) {
            return lane.get();
        }
    }
    return nullptr;
}

void Conductor::update(std::int64_t song_time, std::int64_t dt) {
    if (paused_) {
        return;
    }
    const std::int64_t t = heard_time(song_time);
    // Events come before the lanes, so a change of scroll speed made by one already counts in this
    // frame's lane update.
    event_handler_.update(t);
    if (video_active_ && video_player_) {
        // A null frame means that the video is over; it is released at once and no longer drawn.
        if (video_player_->update(dt) == nullptr) {
            video_active_ = false;
            video_player_->release();
        }
    }
    for (const auto& lane : lanes_) {
        lane->update(t, dt);
    }
    // After the lanes, so that hits they report in this frame reach the tally before it is told
    // that the time has passed.
    tally_.pass(static_cast<double>(t));
}

void Conductor::handle_input(const Event& event, std::int64_t song_time) {
    // Presses during a pause are dropped, but releases go on to the lanes; otherwise a key let go
    // while paused would still count as held after resuming.
    if (paused_ && (event.type == Event::Type::key_down || event.type == Event::Type::pad_down)) {
        return;
    }
    // A release while paused came after the stopped time: it lets go at it.
    const double t = (paused_ ? static_cast<double>(song_time) : event_song_ms(event, song_time)) -
                     song_ms_of(static_cast<double>(offsets_.audio_ms));
    for (const auto& lane : lanes_) {
        lane->handle_input(event, t);
    }
}

void Conductor::draw(std::int64_t song_time) {
    // What the player will see when this frame reaches the screen.
    const std::int64_t t =
        heard_time(song_time) + std::llround(song_ms_of(static_cast<double>(offsets_.visual_ms)));
    for (const auto& lane : lanes_) {
        lane->draw(t);
    }
    // The video is drawn last and so covers the lanes, but only once it has a frame to show.
    if (video_active_ && video_player_ && video_player_->frame() != nullptr) {
        video_player_->draw(*screen_);
    }
}

void Conductor::set_scroll_speed(double speed, std::optional<std::int64_t> lane) {
    // Lanes are numbered in the order of the side configs. A missing or out-of-range number means
    // all lanes: with two lanes, 5 sets both.
    if (lane && *lane >= 0 && *lane < static_cast<std::int64_t>(lanes_.size())) {
        lanes_[static_cast<std::size_t>(*lane)]->set_scroll_speed(speed);
    } else {
        for (const auto& side : lanes_) {
            side->set_scroll_speed(speed);
        }
    }
    log_line("Set scroll speed: " + format_real(speed) + " (lane " +
             (lane ? format_integer(*lane) : std::string("None")) + ")");
}

void Conductor::play_video(const std::string& path) {
    // The new player is built before the old one is destroyed, so if building it throws, the
    // previous video and its state remain.
    video_player_ = std::make_unique<VideoPlayer>(path, VideoSize{screen_->w, screen_->h});
    video_active_ = true;
}

// Must be called whenever the canvas is replaced, because draw takes no surface and uses the one
// set here. The lanes hold their own reference and need it too. The surface has to outlive its
// use.
void Conductor::set_screen(SDL_Surface& screen) {
    screen_ = &screen;
    for (const auto& lane : lanes_) {
        lane->set_screen(screen);
    }
}

namespace {

// The score line's place: under the player's lanes, or over them when the
// notes scroll down.
void draw_score_line(ScoreLine& line, SDL_Surface& screen, const Conductor& conductor) {
    const LaneManager* player = conductor.player_lane();
    if (player == nullptr) {
        return;
    }
    double centre = 0;
    for (const double x : player->lane_positions()) {
        // The mean of four lane positions: 100, 200, 300 and 400 give 250. The divisor has to
        // change with the number of lanes.
        centre += x / 4;
    }
    line.draw(screen, conductor.tally(), to_pixel(centre),
              player->downscroll() ? 12 : screen.h - SCORE_LINE_FONT_SIZE - 20);
}

}  // namespace

StageOutcome run_stage_loop(Conductor& conductor, FrameLimiter& limiter, EventSource& events,
                            const StageLoopHooks& hooks) {
    ResultsPanel results(conductor.song_name(),
                         read_text_file(content::song_chart(conductor.song_name())), hooks.results);
    PauseMenu pause(conductor, hooks.pause);
    std::optional<ScoreLine> score_line;
    if (hooks.results.score_line) {
        score_line.emplace();
    }
    // The stage's parts are made: the song starts with the first frame.
    conductor.begin_song();
    // Under the results the stage stands still: drawn again only when the
    // panel changes or the canvas is replaced.
    const SDL_Surface* results_drawn_on = nullptr;
    for (;;) {
        // One frame: take the time, hand out the events, advance the song, draw, present, and
        // decide whether to go on. The time is read before polling, so all events of the frame are
        // dated against the same reading.
        const std::int64_t dt = limiter.tick(STAGE_FPS);
        const std::int64_t song_time = conductor.get_song_time();
        bool quit = false;
        ResultsPanel::Action action = ResultsPanel::Action::none;
        for (Event event : events.poll()) {
            if (event.repeat) {
                continue;
            }
            // Only noted here: the frame is still finished and presented before the loop ends.
            if (event.type == Event::Type::quit) {
                quit = true;
            } else if (hooks.on_event) {
                hooks.on_event(event);
            }
            // Runs after on_event, which therefore sees window coordinates, while the panel and
            // the menu below get canvas coordinates.
            if (hooks.canvas_point && (event.type == Event::Type::mouse_motion ||
                                       event.type == Event::Type::mouse_down)) {
                const SDL_Point point = hooks.canvas_point(event.x, event.y);
                event.x = point.x;
                event.y = point.y;
            }
            if (results.shown()) {
                // The first action of a frame stands; later events in the same frame no longer
                // reach the panel.
                action = action == ResultsPanel::Action::none ? results.handle(event) : action;
            } else if (!pause.handle(event)) {
                // The pause menu is asked first, and only what it does not take reaches the lanes.
                conductor.handle_input(event, song_time);
            }
        }
        bool pass_over = false;
        if (!results.shown()) {
            pause.update(dt);
        }
        if (!results.shown() && !pause.holding()) {
            conductor.update(song_time, dt);
            conductor.judgement_splash().update(dt);
            // A play with an end never shows results: once its passage is over, the loop returns
            // restart. Only a play to the end of the song gets to the panel.
            if (conductor.play().notes_until_ms) {
                pass_over = conductor.pass_over(song_time);
            } else if (conductor.song_over(song_time)) {
                // Settles the notes still open before the panel is given the tally, so that its
                // counts are final.
                conductor.tally().settle_all();
                results.show(conductor.tally());
            }
        }
        // Asked anew each frame, since the canvas may have been replaced since the last one.
        SDL_Surface& screen = hooks.screen();
        const auto draw_stage = [&](SDL_Surface& target) {
            if (hooks.draw_backdrop) {
                hooks.draw_backdrop(target);
            }
            // Drawn from back to front: backdrop, lanes and video, splash, foreground, score line.
            // Changing the order changes what covers what.
            conductor.draw(song_time);
            conductor.judgement_splash().draw(target);
            if (hooks.draw_foreground) {
                hooks.draw_foreground(target);
            }
            if (score_line && !results.shown()) {
                draw_score_line(*score_line, target, conductor);
            }
        };
        if (pause.holding()) {
            pause.draw(screen, draw_stage);
        } else if (!results.shown() || results.needs_drawing() || results_drawn_on != &screen) {
            // Comparing addresses detects a replaced canvas, which does not hold the standing
            // picture yet. The stage is drawn again beneath the panel each time.
            draw_stage(screen);
            if (results.shown()) {
                results.draw(screen);
                results_drawn_on = &screen;
            }
        }
        hooks.present();
        // Leaving comes first: a quit in the same frame as a restart or the end of a loop pass
        // still leaves. The pause menu's choice is looked at last.
        if (quit || action == ResultsPanel::Action::go_on) {
            return StageOutcome::leave;
        }
        if (action == ResultsPanel::Action::restart || pass_over) {
            return StageOutcome::restart;
        }
        if (const auto chosen = pause.outcome()) {
            return *chosen;
        }
    }
}

}  // namespace pelmarino
