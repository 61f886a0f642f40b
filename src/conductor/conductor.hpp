// One song's stage: reads the chart, builds one side per side config, starts
// the music and with it the song clock, and every frame routes input to the
// sides, fires timed chart events, updates and draws the sides and the video
// overlay.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "conductor/practice.hpp"
#include "conductor/results_panel.hpp"
#include "core/song_clock.hpp"
#include "platform/audio.hpp"
#include "platform/clock.hpp"
#include "platform/events.hpp"
#include "platform/sdl_ptrs.hpp"
#include "settings/settings.hpp"
#include "tools/event_handler.hpp"
#include "tools/judgement_splash.hpp"
#include "tools/lane_manager.hpp"
#include "tools/loader.hpp"
#include "tools/score_tally.hpp"
#include "tools/utils.hpp"
#include "tools/xml_sprite_loader.hpp"

namespace pelmarino {

class CharacterAnimator;

inline constexpr int STAGE_FPS = 60;
inline constexpr int JUDGEMENT_SPLASH_Y = 180;
// One side of the stage as its builder describes it. The side named "player"
// gets the player's notes and the judgement word; any other name the
// opponent's. Only `is_player` makes a side take keys.
struct SideConfig {
    std::string name;
    std::reference_wrapper<CharacterAnimator> animator;
    double arrow_x;
    double hit_y = 100;
    bool is_player = false;
    KeyMap key_map{};                               // empty: no keys
    std::optional<LanePositions> lane_positions{};  // absent: the default columns
    PadMap pad_map{};                               // empty: no pad buttons
    bool downscroll = false;                        // receptors at the bottom
};

// How much later the player hears the sound, and sees a frame, than the stage
// hands it over: the player's settings. Judging, holds, auto-play and timed
// events go by the heard time, song time minus `audio_ms`; notes are drawn
// `visual_ms` ahead of that. Both 0: everything as the chart says.
struct TimingOffsets {
    std::int64_t audio_ms = 0;
    std::int64_t visual_ms = 0;
};

// The offsets of the player's settings.
TimingOffsets timing_offsets(const settings::Settings& settings);

// The audio's gains for the player's volumes: each part at master x its own
// volume (a song's one track and its instrumental at the instrumental's).
AudioGains audio_gains(const settings::Volume& volume);

// What the stage reads the time from and plays its music on; owned by the caller.
struct StageServices {
    Clock& clock;
    Audio& audio;
    TimingOffsets offsets{};
    // The whole song at its own pace, unless practising.
    SongPlay play{};
    // The song starts as the conductor is made; false: when begin_song is
    // called, as the stage loop does once its own parts are made, just before
    // its first frame, so that nothing of the song goes by unseen.
    bool song_at_once = true;
};

class Conductor final : public StageActions {
  public:
    // Reads the song's chart (content::song_chart) and, unless `services` says to wait,
    // starts the music (begin_song). `frames`, the animators
    // and `screen` must outlive the conductor.
    Conductor(std::string song_name, const NoteAtlasFrames& frames, SDL_Surface& screen,
              const std::vector<SideConfig>& side_configs, StageServices services);
    Conductor(const Conductor&) = delete;
    Conductor& operator=(const Conductor&) = delete;

    // Starts the music and the song clock, once.
    void begin_song();

    // Starts `Inst.ogg` and `Voices.ogg` together (tracks 0 and 1 of one mix,
    // over the music stream), else `{song}.mp3` or `{song}.ogg` on the music
    // stream, each from the play's starting point, and takes the start tick
    // once the sound has started. A folder with neither is an error: there
    // would be no song clock.
    void load_and_play_music(const std::string& song_name);
    // Milliseconds of the song the audio device has played: its reported
    // position carried on by the clock (see SongClock), or the clock's time
    // since the music started while the device reports nothing. The stage loop
    // reads it once per frame and hands that value to the calls below, so that
    // input, update and drawing of one frame all see the same song time.
    std::int64_t get_song_time();
    // Each applies the timing offsets to the frame's song time. While paused
    // nothing updates and presses reach no side; releases still do, so that
    // a key let go meanwhile is not held on resuming.
    void update(std::int64_t song_time, std::int64_t dt);
    // An event that carries the moment it happened acts at that moment, carried
    // onto the song clock from the frame's reading of it (see event_song_ms);
    // one without, at `song_time`.
    void handle_input(const Event& event, std::int64_t song_time);
    void draw(std::int64_t song_time);

    // Stops the sound (both tracks at the same sample) and the song clock at
    // the song time of now. Logs "Song paused at {ms}".
    void pause();
    // Plays on from the same song time, the sound from the sample after the
    // last one played (from the paused time itself at a new rate). Logs
    // "Song resumed at {ms}".
    void resume();
    bool paused() const { return paused_; }
    // The song time the last pause stopped at.
    std::int64_t paused_at() const { return paused_at_; }
    // While paused: the rate to play on at, from MIN_RATE to MAX_RATE.
    void set_rate(double rate);
    // While paused: from now on the stage plays a passage from the paused
    // song time to `loop_end` again and again.
    void loop_from_here(std::int64_t loop_end);
    // Ends the song's sound (leaving a paused song).
    void stop_song();
    // Whether the looped passage this stage plays has been played to its end
    // at `song_time`: no press can reach its last note any more.
    bool pass_over(std::int64_t song_time) const;
    // The part of the song the stage plays; a restart plays it again.
    const SongPlay& play() const { return play_; }
    // Where the chart's last note, on either side, ends.
    std::int64_t last_note_end_ms() const { return last_note_end_ms_; }

    // The song time, to a fraction of a ms, at which an event stamped
    // `time_ns` on the stage's clock happened: the last reading of the song
    // clock less the event's age at that reading. `song_time` when the event
    // carries no time or the song clock was not read for this frame.
    double event_song_ms(const Event& event, std::int64_t song_time) const;

    // The song is over at `song_time`: its audio has played to the end and
    // every note of every side lies more than the hold margin behind the heard
    // time, so each has been judged or has gone by.
    bool song_over(std::int64_t song_time) const;
    // The player's side's account of the play.
    ScoreTally& tally() { return tally_; }
    const ScoreTally& tally() const { return tally_; }
    // The side that takes the player's keys; null when none does.
    const LaneManager* player_lane() const;
    // How long the song's audio plays, when its files tell.
    std::optional<std::int64_t> song_length_ms() const { return song_length_ms_; }

    // `lane` indexes the sides in config order; absent or out of range means all.
    void set_scroll_speed(double speed, std::optional<std::int64_t> lane) override;
    void play_video(const std::string& path) override;

    // The window surface was replaced: the sides and the overlay draw into this one.
    void set_screen(SDL_Surface& screen);

    const std::string& song_name() const { return song_name_; }
    const NoteAtlasFrames& frames() const { return frames_; }
    SDL_Surface& screen() const { return *screen_; }
    const std::vector<std::unique_ptr<LaneManager>>& lanes() const { return lanes_; }
    std::optional<std::int64_t> start_time() const { return start_time_; }
    EventHandler& event_handler() { return event_handler_; }
    VideoPlayer* video_player() const { return video_player_.get(); }
    bool video_active() const { return video_active_; }
    JudgementSplash& judgement_splash() { return judgement_splash_; }
    std::optional<int> inst_channel() const { return inst_channel_; }
    std::optional<int> voices_channel() const { return voices_channel_; }
    const Chart& chart() const { return chart_; }
    const TimingOffsets& offsets() const { return offsets_; }

  private:
    // The time the player hears at a song time: the offset is in real ms.
    std::int64_t heard_time(std::int64_t song_time) const;
    // A span of real ms in song ms at the play's rate.
    double song_ms_of(double real_ms) const { return real_ms * play_.rate; }
    // Starts the song's sound at `from_ms` and the song clock with it.
    void start_music(std::int64_t from_ms);

    std::string song_name_;
    const NoteAtlasFrames& frames_;
    SDL_Surface* screen_;
    Clock& clock_;
    Audio& audio_;
    TimingOffsets offsets_;
    SongPlay play_;
    std::vector<std::filesystem::path> audio_files_;
    bool paused_ = false;
    std::int64_t paused_at_ = 0;
    double rate_at_pause_ = 1.0;
    Chart chart_;
    std::optional<std::int64_t> start_time_;
    std::optional<SongClock> song_clock_;
    // The frame's reading of the song clock, that event times are carried from.
    struct Reading {
        std::int64_t now_ns;
        std::int64_t song_ns;
        std::int64_t song_ms;
    };
    std::optional<Reading> reading_;
    std::optional<std::int64_t> song_length_ms_;
    std::int64_t last_note_end_ms_ = 0;
    ScoreTally tally_;
    EventHandler event_handler_;
    std::unique_ptr<VideoPlayer> video_player_;
    bool video_active_ = false;
    // Before the sides, which point at it.
    JudgementSplash judgement_splash_;
    std::vector<std::unique_ptr<LaneManager>> lanes_;
    std::optional<int> inst_channel_;
    std::optional<int> voices_channel_;
};

// What the pause menu offers and how it resumes.
struct PauseChoices {
    // Beats of the song counted down before the song plays on (0: at once).
    int countdown_beats = 3;
    // The rate and "Loop from here" rows, for practice.
    bool practice = false;
};

// What a stage loop does around the conductor: the launcher draws its backdrop,
// the stage test entry also handles window events and draws a foreground.
struct StageLoopHooks {
    // Before the conductor sees an event that is not a quit request.
    std::function<void(const Event&)> on_event{};
    std::function<void(SDL_Surface&)> draw_backdrop{};
    // Over everything, the judgement word included.
    std::function<void(SDL_Surface&)> draw_foreground{};
    // The surface the frame is drawn into; it may change between frames.
    std::function<SDL_Surface&()> screen;
    std::function<void()> present;
    // The score line, the record and the results panel at the song's end.
    ResultsSetup results{};
    PauseChoices pause{};
    // The canvas pixel under a mouse event's window position; none: the same.
    std::function<SDL_Point(int x, int y)> canvas_point{};
};

// How a stage loop ended: the player leaves the stage (a quit request, going
// on from the results, or the pause menu's Leave), or asks for the song again
// from the start (Restart on the pause menu or the results), or a looped
// passage's pass is over; the caller plays the song again on a stage built
// anew.
enum class StageOutcome { leave, restart };

// Runs frames at 60 per second until a frame that received a quit request has
// been updated, drawn and shown, or the player goes on from the results or the
// pause menu or asks for the song again, or a looped passage's pass is over.
// While the pause menu holds the stage, it stands still. A looped passage
// shows no results. The quit request is consumed here. A held key's
// auto-repeats are dropped: the stage and the hooks see one press.
StageOutcome run_stage_loop(Conductor& conductor, FrameLimiter& limiter, EventSource& events,
                            const StageLoopHooks& hooks);

}  // namespace pelmarino
