// One full stage frame at 1280×720 as the stage loop runs it, minus the wait
// and the present: both sides' update and draw over the backdrop, the judgement
// word, and optionally a video overlay. The chart is dense: 16 notes per second
// per side, a third of them holds. Reports the median and p99 frame time. The
// song's audio is the demo content's (the dummy audio driver plays nothing).
#include "conductor/conductor.hpp"
#include "conductor/pause_menu.hpp"
#include "frame_samples.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"
#include "tools/character_animations.hpp"
#include "tools/xml_sprite_loader.hpp"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

// Must outlast the simulated time of the runs below: 2000 frames of 16 ms take 32 s of song, so
// the notes don't run out during the measurement.
constexpr int kSongSeconds = 600;
constexpr int kNotesPerSecond = 16;
constexpr std::int64_t kFrameMs = 16;

// A frame with shaded bands and a transparent margin, as exported art has.
SurfacePtr shaded_frame(int w, int h, int seed) {
    // Each band lies 2 px further in on all sides than the one before, and the outer 4 px are left
    // unfilled. The sixth is 28 px smaller than the frame each way, so both sides must be longer
    // than that. The shade reaches at most 40 * 5 + 29 = 229, which fits the byte and keeps 255 -
    // shade from going below zero.
    SurfacePtr frame = make_surface(w, h);
    for (int band = 0; band < 6; ++band) {
        const auto shade = static_cast<std::uint8_t>(40 * band + seed % 30);
        fill_rect(*frame, {4 + band * 2, 4 + band * 2, w - 8 - band * 4, h - 8 - band * 4},
                  {shade, static_cast<std::uint8_t>(255 - shade), 120, 230});
    }
    return frame;
}

// Builds the atlas as a real one would arrive, one picture and the XML that names its parts, and
// lets cut_note_atlas cut it. The frames stand side by side in a single row, so the width is the
// sum of theirs and the height, 154, is that of the tallest.
NoteAtlasFrames note_frames() {
    std::vector<std::pair<std::string, SurfacePtr>> frames;
    int seed = 0;
    for (const SpriteKeys& keys : DEFAULT_SPRITE_KEYS) {
        for (std::string_view name : {keys.idle, keys.flash, keys.hold}) {
            frames.emplace_back(std::string(name), shaded_frame(157, 154, seed++));
        }
    }
    for (const auto& [direction, colour] : FNF_DIRECTION_COLOR) {
        frames.emplace_back(std::string(colour) + " hold piece instance 10000",
                            shaded_frame(50, 44, seed++));
        frames.emplace_back(std::string(colour) + " hold end instance 10000",
                            shaded_frame(50, 64, seed++));
    }
    int width = 0;
    for (const auto& [name, image] : frames) {
        width += image->w;
    }
    SurfacePtr atlas = make_surface(width, 154);
    std::string xml = "<TextureAtlas>\n";
    int x = 0;
    for (const auto& [name, image] : frames) {
        // The blit and the XML entry must use the same x, which moves on only after both: the
        // first frame is at 0 and, being 157 wide, puts the second at 157.
        blit(*atlas, *image, x, 0);
        xml += "<SubTexture name=\"" + name + "\" x=\"" + std::to_string(x) +
               "\" y=\"0\" width=\"" + std::to_string(image->w) + "\" height=\"" +
               std::to_string(image->h) + "\"/>\n";
        x += image->w;
    }
    xml += "</TextureAtlas>\n";
    return cut_note_atlas(*atlas, xml, "bench notes", 0.7);
}

AnimationMap character() {
    AnimationMap map;
    int seed = 50;
    for (std::string_view state : DEFAULT_ANIMATION_STATES) {
        FrameList frames;
        for (int i = 0; i < 4; ++i) {
            frames.push_back(share(shaded_frame(260, 380, seed++)));
        }
        map.states.emplace_back(std::string(state), std::move(frames));
    }
    return map;
}

// Lane entries of one side for the whole song: 16 per second, every third a hold.
nlohmann::json side_notes(int lane_offset, int phase) {
    nlohmann::json notes = nlohmann::json::array();
    const int count = kSongSeconds * kNotesPerSecond;
    for (int i = 0; i < count; ++i) {
        // Multiplying before dividing keeps the spacing of 62.5 ms from drifting: with phase 0 the
        // notes fall at 1000, 1062, 1125 and 1187. Dividing 1000 by 16 first would lose half a
        // millisecond per note.
        const int time = 1000 + i * 1000 / kNotesPerSecond + phase;
        // A lane comes round every fourth note, 250 ms later, so a hold of 180 ms ends before the
        // next note in its lane.
        const int sustain = i % 3 == 0 ? 180 : 0;
        // Steps of 7 modulo 4 visit the lanes in the order 0, 3, 2, 1. As holds come every third
        // note, they move through all four lanes too.
        notes.push_back(nlohmann::json::array({time, (i * 7 + phase) % 4 + lane_offset, sustain}));
    }
    return notes;
}

// A working folder with the dense chart and a 640×360, 30 fps video.
class StageFolder {
  public:
    StageFolder() : root_(std::filesystem::temp_directory_path() / "pelmarino-bench-stage") {
        // Clears what an interrupted run may have left. It is needed because copy_file below
        // throws when its target already exists.
        std::filesystem::remove_all(root_);
        const auto song = root_ / "assets/minigame/songs/dense";
        std::filesystem::create_directories(song);
        nlohmann::json notes = side_notes(0, 0);
        // The second side takes lanes 4 to 7 and runs 31 ms later, about halfway between the first
        // side's notes. Its entries are appended after all of the first side's, so the list as a
        // whole is not in order of time.
        for (auto& entry : side_notes(4, 31)) {
            notes.push_back(entry);
        }
        nlohmann::json section = {{"sectionNotes", notes}, {"mustHitSection", true}};
        nlohmann::json chart = {{"song",
                                 {{"bpm", 150},
                                  {"speed", 1.4},
                                  {"notes", nlohmann::json::array({section})},
                                  {"events", nlohmann::json::array()}}}};
        std::ofstream(song / "dense.json") << chart.dump();
        const auto demo_song =
            std::filesystem::path(PELMARINO_DEMO_DIR) / "assets/minigame/songs/morrowlark";
        for (const char* audio : {"Inst.ogg", "Voices.ogg"}) {
            std::filesystem::copy_file(demo_song / audio, song / audio);
        }
        // Ninety frames at 30 fps make three seconds of video. If the writer can't be opened, the
        // loop ends at once and no picture is written. The writer is closed when the constructor
        // returns, so the file is finished before anyone plays it.
        cv::VideoWriter writer((root_ / "overlay.avi").string(),
                               cv::VideoWriter::fourcc('M', 'J', 'P', 'G'), 30.0,
                               cv::Size(640, 360));
        for (int i = 0; writer.isOpened() && i < 90; ++i) {
            cv::Mat picture(360, 640, CV_8UC3);
            cv::randu(picture, cv::Scalar::all(0), cv::Scalar::all(255));
            cv::GaussianBlur(picture, picture, cv::Size(15, 15), 0);
            writer.write(picture);
        }
        // The working directory belongs to the whole process. It is changed last, once the files
        // are in place, and must be changed before a Conductor is built, because the song and the
        // video are then named without this folder.
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_);
    }
    ~StageFolder() {
        // Leaves the folder before deleting it, as some systems refuse to remove a current
        // directory. The benchmarks declare the folder before the audio and the conductor, so
        // those are destroyed first.
        std::filesystem::current_path(previous_);
        std::filesystem::remove_all(root_);
    }

  private:
    std::filesystem::path root_;
    std::filesystem::path previous_;
};

void BM_StageFrame(benchmark::State& state) {
    const bool with_video = state.range(0) != 0;
    Platform platform;
    StageFolder folder;
    ManualClock clock;
    Audio audio;
    const NoteAtlasFrames notes = note_frames();
    CharacterAnimator opponent(character(), {950, 620});
    CharacterAnimator player(character(), {330, 620});
    SurfacePtr screen = make_surface(1280, 720);
    SDL_SetSurfaceBlendMode(screen.get(), SDL_BLENDMODE_NONE);
    // Converted once, outside the loop, so that a frame pays only for the copy. It covers the
    // whole screen and so wipes the previous frame.
    SurfacePtr backdrop = convert(*shaded_frame(1280, 720, 7), Alpha::opaque);
    const std::vector<SideConfig> sides{
        {.name = "opponent", .animator = opponent, .arrow_x = 900},
        // Auto-played as well, so that the player's side hits and holds too.
        {.name = "player", .animator = player, .arrow_x = 350},
    };
    Conductor conductor("dense", notes, *screen, sides, {clock, audio});
    // The chart's first note is at 1000 ms, so the clock is moved on by as much before the first
    // sample.
    clock.advance_ms(1000);

    bench::FrameSamples samples;
    std::int64_t frame = 0;
    for (auto _ : state) {
        // The overlay is shorter than the run, so it is started again whenever it has ended.
        // Opening it is kept out of both measurements: the benchmark's timer is paused and the
        // frame's sample has not started yet.
        if (with_video && !conductor.video_active()) {
            state.PauseTiming();
            conductor.play_video("overlay.avi");
            state.ResumeTiming();
        }
        samples.start();
        clock.advance_ms(kFrameMs);
        // Every 20 frames, 320 ms of song, a new word is shown: sick at frames 0, 40 and 80, good
        // at 20, 60 and 100.
        if (frame % 20 == 0) {
            conductor.judgement_splash().show(frame % 40 == 0 ? Judgement::sick : Judgement::good);
        }
        // Read once, after the clock has moved, so that update and draw work on the same moment.
        const std::int64_t song_time = conductor.get_song_time();
        conductor.update(song_time, kFrameMs);
        conductor.judgement_splash().update(kFrameMs);
        blit(*screen, *backdrop, 0, 0);
        conductor.draw(song_time);
        conductor.judgement_splash().draw(*screen);
        samples.stop();
        benchmark::DoNotOptimize(screen->pixels);
        ++frame;
    }
    samples.report(state);
    state.SetLabel("budget:stage");
}
// The count is fixed so that each variant plays the same stretch of song and the p99 rests on
// enough frames: about 20 of the 2000 lie above it.
BENCHMARK(BM_StageFrame)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("video")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2000);

// Pausing and resuming, over the same stage: the extra work of the frame in
// which Escape pauses (the stage drawn as in every frame, then dimmed and kept,
// and the menu over it: the stage's own drawing is left out of the figure), a
// frame while paused (the kept picture and the menu), and the extra work of
// the frame in which the song resumes (sound and song clock on again).
void BM_PauseFrame(benchmark::State& state) {
    // 0 measures the frame that pauses, 1 a frame while paused, 2 the resuming. Whichever it is,
    // an iteration sends Escape twice, so it ends unpaused, as the next one expects.
    const int kind = static_cast<int>(state.range(0));
    Platform platform;
    StageFolder folder;
    ManualClock clock;
    Audio audio;
    const NoteAtlasFrames notes = note_frames();
    CharacterAnimator opponent(character(), {950, 620});
    CharacterAnimator player(character(), {330, 620});
    SurfacePtr screen = make_surface(1280, 720);
    SDL_SetSurfaceBlendMode(screen.get(), SDL_BLENDMODE_NONE);
    SurfacePtr backdrop = convert(*shaded_frame(1280, 720, 7), Alpha::opaque);
    const std::vector<SideConfig> sides{
        {.name = "opponent", .animator = opponent, .arrow_x = 900},
        {.name = "player", .animator = player, .arrow_x = 350},
    };
    Conductor conductor("dense", notes, *screen, sides, {clock, audio});
    PauseMenu menu(conductor, {.countdown_beats = 0});
    clock.advance_ms(5000);
    // CPU time of this thread alone: waits and the work of other threads are not counted.
    const auto thread_ns = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    std::int64_t stage_ns = 0;
    // Handed to the menu as the way to draw the stage, and adds up its own CPU time so that kind 0
    // can take it off. The conductor draws without being given the target, having received the
    // screen when it was built, so the menu must be drawn on that same screen.
    const auto draw_stage = [&](SDL_Surface& target) {
        const std::int64_t from = thread_ns();
        const std::int64_t song_time = conductor.get_song_time();
        blit(target, *backdrop, 0, 0);
        conductor.draw(song_time);
        conductor.judgement_splash().draw(target);
        stage_ns += thread_ns() - from;
    };
    const Event escape = Event::key_down(SDLK_ESCAPE, "\x1b");
    std::vector<std::int64_t> cpu;
    for (auto _ : state) {
        clock.advance_ms(kFrameMs);
        conductor.update(conductor.get_song_time(), kFrameMs);
        // Starts from zero each time, or kind 0 would subtract the stage drawings of earlier
        // iterations as well.
        stage_ns = 0;
        std::int64_t from = 0;
        if (kind == 0) {
            from = thread_ns();
            menu.handle(escape);
            menu.draw(*screen, draw_stage);
            // What remains is the pause's own work: 5 ms in all with 4 ms spent in draw_stage
            // gives a sample of 1 ms.
            cpu.push_back(thread_ns() - from - stage_ns);
            menu.handle(escape);
        } else if (kind == 1) {
            menu.handle(escape);
            // The first draw after pausing includes making the kept picture, so it is left untimed
            // and the second one is measured.
            menu.draw(*screen, draw_stage);
            from = thread_ns();
            menu.draw(*screen, draw_stage);
            cpu.push_back(thread_ns() - from);
            menu.handle(escape);
        } else {
            menu.handle(escape);
            menu.draw(*screen, draw_stage);
            // Only the second Escape is timed; pausing and the menu's first drawing are mere
            // preparation here.
            from = thread_ns();
            menu.handle(escape);
            cpu.push_back(thread_ns() - from);
        }
        benchmark::DoNotOptimize(screen->pixels);
    }
    // These counters are the figures to read. The benchmark's own time covers the whole iteration,
    // with the stage update and the untimed menu steps in it.
    state.counters["p50_cpu_ms"] = bench::FrameSamples::percentile_ms(cpu, 50);
    state.counters["p99_cpu_ms"] = bench::FrameSamples::percentile_ms(cpu, 99);
    state.SetLabel("budget:stage");
}
BENCHMARK(BM_PauseFrame)
    ->Arg(0)
    ->Arg(1)
    ->Arg(2)
    ->ArgName("kind")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(300);

}  // namespace
}  // namespace pelmarino

BENCHMARK_MAIN();
