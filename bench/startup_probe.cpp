// startup_probe: start-up time and peak memory of the game on the demo content,
// each measured in fresh processes so that nothing is warm but the disk cache.
//
//   startup_probe [RUNS] [CONTENT_DIR]     prints one JSON object
//
// - start-up: from just before the process is spawned to the moment its first
//   frame is presented. The child is this program running the game's own
//   start-up (run_game_with, as the game's main does) headless on the real
//   clock; its only difference from the game is an input source that asks to
//   quit at once, so the first frame is drawn, shown and the game ends.
// - peak memory in story mode: ru_maxrss of a child that plays a scripted run
//   (on a manual clock, as pelmarino-scenario does) from the start menu
//   through the story's first pages, the prompt page included.
// - stage launch: from the key-down on the demo story's first game page to the
//   first frame the stage presents, in a child that plays the story there at
//   30 frames a second on the real clock (two seconds: far quicker than anyone
//   reads, still time for the stage's images to be read ahead).
// - peak memory on the stage: ru_maxrss of a child that plays the story there
//   and then the song past its video event, on a manual clock.
// - with the content folders that long_song makes (a short page, then the
//   game page of a long two-track song), given after CONTENT_DIR: the stage
//   launch and the peak memory of a child that reaches the game page, reads
//   it for two seconds, launches the song and plays half a second of it, on
//   the real clock. The device plays the song (SDL's dummy driver runs at the
//   pace of a sound card), so the memory is that of playing it.
//
//   startup_probe [RUNS] [CONTENT_DIR [SHORT_SONG_DIR LONG_SONG_DIR]]
#include "discord/ipc_presence.hpp"
#include "gui/game.hpp"
#include "gui/widgets.hpp"
#include "platform/clock.hpp"
#include "platform/display.hpp"
#include "platform/platform.hpp"
#include "scenario/scenario.hpp"

#include <nlohmann/json.hpp>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

namespace {

using namespace pelmarino;
using Json = nlohmann::ordered_json;

constexpr const char* kFirstFramePrefix = "startup_probe first frame ns ";

std::int64_t monotonic_ns() {
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<std::int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
}

void headless(const std::filesystem::path& content_dir) {
    std::filesystem::current_path(content_dir);
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
}

// Asks to quit on the first poll: the frame is still drawn and shown.
class QuitAtOnce final : public EventSource {
  public:
    std::vector<Event> poll() override { return {Event::quit()}; }
};

// The game's run_game with the quitting input and a note of the first frame.
int child_first_frame(const std::filesystem::path& content_dir) {
    headless(content_dir);
    Platform platform;
    FontChain fonts(std::filesystem::absolute(kGameFontPath),
                    std::filesystem::absolute(kContentFontsDir));
    Display display(gui::SCREEN_WIDTH, gui::SCREEN_HEIGHT, Display::Mode::fullscreen);
    bool shown = false;
    display.set_present_observer([&](const SDL_Surface&) {
        if (!shown) {
            shown = true;
            std::printf("%s%lld\n", kFirstFramePrefix, static_cast<long long>(monotonic_ns()));
            std::fflush(stdout);
        }
    });
    RealClock clock;
    QuitAtOnce events;
    Audio audio;
    discord::IpcPresence presence;
    gui::ShellContext context{display, clock, events, audio, presence, fonts};
    return gui::run_game_with(context);
}

// Through the demo story's first pages: three people, two ways of composing
// them, a prompt page and a background change; the stage is not entered.
constexpr const char* kStoryScript = R"(
frame 2 key Return            # Start Game
frame 6 key Return            # shows the rest of page 0
frame 8 key Return            # page 1
frame 12 key Return
frame 14 key Return           # page 2
frame 18 key Return
frame 20 key Return           # page 3
frame 24 key Return
frame 26 key Return           # page 4: the prompts
frame 30 type "Wren"
frame 32 key Down
frame 34 type "figs"
frame 36 key Return           # page 5
frame 40 key Return
frame 42 key Return           # page 6
frame 46 key Return
frame 48 key Return           # page 7
frame 60 quit
)";

struct ChildResult {
    std::string output;
    std::int64_t spawned_ns = 0;
    long max_rss_kb = 0;
    double cpu_ms = 0;  // user and system time of the whole child
};

// Runs this program again with `mode`, collecting its standard output.
ChildResult run_child(const std::string& mode, const std::filesystem::path& content_dir) {
    int out[2];
    if (pipe(out) != 0) {
        throw std::runtime_error("pipe failed");
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, out[1]);
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string dir = content_dir.string();
    std::vector<char*> argv{const_cast<char*>(self.c_str()), const_cast<char*>(mode.c_str()),
                            const_cast<char*>(dir.c_str()), nullptr};
    ChildResult result;
    pid_t pid = 0;
    result.spawned_ns = monotonic_ns();
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        throw std::runtime_error("cannot start " + self + ": " + std::strerror(spawned));
    }
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(out[0]);
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error(mode + " run failed; its output:\n" + result.output);
    }
    result.max_rss_kb = usage.ru_maxrss;
    const auto ms = [](const timeval& t) {
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_usec) / 1e3;
    };
    result.cpu_ms = ms(usage.ru_utime) + ms(usage.ru_stime);
    return result;
}

// The number a child printed after `prefix`.
std::int64_t number_after(const ChildResult& child, const char* prefix) {
    const auto at = child.output.find(prefix);
    if (at == std::string::npos) {
        throw std::runtime_error(std::string("no \"") + prefix + "\" line; output:\n" +
                                 child.output);
    }
    return std::stoll(child.output.substr(at + std::strlen(prefix)));
}

// Pages 0-11 as the playthrough test turns them (the prompt page included),
// then page 12 launches the first song; the stage is left once both of its
// timed events (a video at 36 s, a speed change at 40 s) have fired, and the
// game ends back in the story.
constexpr int kLaunchFrame = 55;
constexpr std::int64_t kSongMs = 41000;

// `song_ms` of the song are played before leaving the stage.
std::string stage_script(std::int64_t song_ms) {
    std::string s = "frame 1 key Return\n";
    for (int f = 3; f <= 17; f += 2) {
        s += "frame " + std::to_string(f) + " key Return\n";
    }
    s += "frame 19 type \"Wren\"\nframe 21 key Down\nframe 23 type \"Pie\"\nframe 25 key Return\n";
    for (int f = 27; f <= 53; f += 2) {
        s += "frame " + std::to_string(f) + " key Return\n";
    }
    s += "frame " + std::to_string(kLaunchFrame) + " key Return\n";
    const std::int64_t launch_ms = kLaunchFrame * 1000 / 30;
    s += std::to_string(launch_ms + song_ms) + "ms quit\n";
    s += std::to_string(launch_ms + song_ms + 500) + "ms quit\n";
    return s;
}

// The script's input, with the moment the game page's key-down is handed over.
class LaunchWatch final : public EventSource {
  public:
    LaunchWatch(scenario::Driver& driver, std::int64_t launch_frame)
        : driver_(driver), launch_frame_(launch_frame) {}
    std::vector<Event> poll() override {
        const std::int64_t frame = driver_.frames_shown();
        std::vector<Event> events = driver_.poll();
        if (frame == launch_frame_ && key_down_ns_ == 0) {
            for (const Event& event : events) {
                if (event.type == Event::Type::key_down && event.key == SDLK_RETURN) {
                    key_down_ns_ = monotonic_ns();
                }
            }
        }
        return events;
    }
    std::int64_t key_down_ns() const { return key_down_ns_; }

  private:
    scenario::Driver& driver_;
    std::int64_t launch_frame_;
    std::int64_t key_down_ns_ = 0;
};

constexpr const char* kStageFramePrefix = "startup_probe stage launch ns ";

struct ScriptRun {
    int status = 1;
    std::int64_t launch_ns = 0;  // the launching key-down to the stage's first frame; 0 if none
};

// Plays `script` into the game from its start menu, headless, on the real
// clock at the game's frame rates or on a manual clock as fast as frames can
// be made. Fails when the game ends before the script does.
ScriptRun play_script(const std::filesystem::path& content_dir, const std::string& script,
                      bool real_time, std::int64_t launch_frame = kLaunchFrame) {
    auto steps = scenario::parse_script(script, "scripted run");
    headless(content_dir);
    Platform platform;
    FontChain fonts(std::filesystem::absolute(kGameFontPath),
                    std::filesystem::absolute(kContentFontsDir));
    Display display(gui::SCREEN_WIDTH, gui::SCREEN_HEIGHT, Display::Mode::fullscreen);
    ManualClock manual_clock;
    RealClock real_clock;
    Clock& clock = real_time ? static_cast<Clock&>(real_clock) : manual_clock;
    scenario::Driver driver(std::move(steps), clock);
    LaunchWatch events(driver, launch_frame);
    std::int64_t first_stage_frame_ns = 0;
    display.set_present_observer([&](const SDL_Surface& canvas) {
        // The stage runs inside the key-down's handling: the next frame shown is
        // its first, unless it is one saying that the song is loading (black).
        if (events.key_down_ns() != 0 && first_stage_frame_ns == 0 &&
            read_pixel(canvas, 5, 715) != Color{0, 0, 0, 255}) {
            first_stage_frame_ns = monotonic_ns();
        }
        driver.frame_shown(canvas);
    });
    Audio audio;
    discord::NullPresence presence;
    gui::ShellContext context{display, clock, events, audio, presence, fonts};
    ScriptRun run;
    run.status = gui::run_game_with(context);
    if (!driver.finished()) {
        std::fprintf(stderr, "startup_probe: the game ended before its script\n");
        run.status = 1;
    }
    if (first_stage_frame_ns != 0) {
        run.launch_ns = first_stage_frame_ns - events.key_down_ns();
    }
    return run;
}

// The story of a long_song folder: "Start Game", the first page turned once
// typed (a second later), two seconds on the game page, its key, then half a
// second of song (30 stage frames) and the way out.
constexpr int kLongSongLaunchFrame = 91;

std::string long_song_script() {
    return "frame 1 key Return\nframe 31 key Return\nframe " +
           std::to_string(kLongSongLaunchFrame) + " key Return\nframe " +
           std::to_string(kLongSongLaunchFrame + 30) + " quit\nframe " +
           std::to_string(kLongSongLaunchFrame + 32) + " quit\n";
}

int child_story(const std::filesystem::path& content_dir) {
    return play_script(content_dir, kStoryScript, false).status;
}

// With `real_time`, the story and the first half second of the song run on the
// real clock at their frame rates, as a player sees them (the reading that
// goes on meanwhile is part of the game); otherwise on a manual clock, as fast
// as frames can be made, through the whole song.
int child_stage(const std::filesystem::path& content_dir, bool real_time) {
    const ScriptRun run =
        play_script(content_dir, stage_script(real_time ? 500 : kSongMs), real_time);
    if (run.launch_ns == 0) {
        std::fprintf(stderr, "startup_probe: the stage run launched no stage\n");
        return 1;
    }
    std::printf("%s%lld\n", kStageFramePrefix, static_cast<long long>(run.launch_ns));
    return run.status;
}

int child_long_song(const std::filesystem::path& content_dir) {
    const ScriptRun run = play_script(content_dir, long_song_script(), true, kLongSongLaunchFrame);
    if (run.launch_ns == 0) {
        std::fprintf(stderr, "startup_probe: the long song run launched no stage\n");
        return 1;
    }
    std::printf("%s%lld\n", kStageFramePrefix, static_cast<long long>(run.launch_ns));
    return run.status;
}

Json figure(const char* name, const char* unit, double goal, const std::vector<double>& samples) {
    return Json{{"name", name}, {"unit", unit}, {"goal", goal}, {"samples", samples}};
}

// Where long_song put its content folders; empty when not given.
struct LongSongDirs {
    std::filesystem::path short_song;
    std::filesystem::path long_song;
};

int run_parent(int runs, const std::filesystem::path& content_dir, const LongSongDirs& songs) {
    std::vector<double> startup_ms;
    std::vector<double> startup_cpu_ms;
    std::vector<double> menu_rss_mb;
    std::vector<double> story_rss_mb;
    std::vector<double> launch_ms;
    std::vector<double> stage_rss_mb;
    std::vector<double> long_song_ms;
    std::vector<double> short_song_rss_mb;
    std::vector<double> long_song_rss_mb;
    for (int i = 0; i < runs; ++i) {
        const ChildResult first = run_child("--first-frame", content_dir);
        startup_ms.push_back(
            static_cast<double>(number_after(first, kFirstFramePrefix) - first.spawned_ns) / 1e6);
        startup_cpu_ms.push_back(first.cpu_ms);
        menu_rss_mb.push_back(static_cast<double>(first.max_rss_kb) / 1024.0);
        const ChildResult story = run_child("--story", content_dir);
        story_rss_mb.push_back(static_cast<double>(story.max_rss_kb) / 1024.0);
        const ChildResult launch = run_child("--launch", content_dir);
        launch_ms.push_back(static_cast<double>(number_after(launch, kStageFramePrefix)) / 1e6);
        const ChildResult stage = run_child("--stage", content_dir);
        stage_rss_mb.push_back(static_cast<double>(stage.max_rss_kb) / 1024.0);
        if (!songs.long_song.empty()) {
            const ChildResult short_song = run_child("--long-song", songs.short_song);
            short_song_rss_mb.push_back(static_cast<double>(short_song.max_rss_kb) / 1024.0);
            const ChildResult long_song = run_child("--long-song", songs.long_song);
            long_song_ms.push_back(static_cast<double>(number_after(long_song, kStageFramePrefix)) /
                                   1e6);
            long_song_rss_mb.push_back(static_cast<double>(long_song.max_rss_kb) / 1024.0);
        }
    }
    Json figures = Json::array();
    figures.push_back(figure("start-up to first frame", "ms", 400, startup_ms));
    // CPU time of that whole run: start-up, one frame and shutting down.
    figures.push_back(
        figure("start-up CPU time (whole run to first frame and exit)", "ms", 400, startup_cpu_ms));
    figures.push_back(figure("peak memory, start screen", "MB", 200, menu_rss_mb));
    figures.push_back(figure("peak memory, story mode", "MB", 200, story_rss_mb));
    figures.push_back(
        figure("stage launch: game page key-down to first stage frame", "ms", 300, launch_ms));
    figures.push_back(figure("peak memory, stage (story, then 41 s of a song with its video)", "MB",
                             200, stage_rss_mb));
    if (!songs.long_song.empty()) {
        figures.push_back(
            figure("stage launch, 4-minute two-track song, headless: key-down to first stage frame",
                   "ms", 300, long_song_ms));
        figures.push_back(
            figure("peak memory, 1-minute two-track song playing", "MB", 200, short_song_rss_mb));
        figures.push_back(
            figure("peak memory, 4-minute two-track song playing", "MB", 200, long_song_rss_mb));
    }
    std::printf("%s\n", Json{{"runs", runs}, {"figures", figures}}.dump(2).c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 3 && std::strcmp(argv[1], "--first-frame") == 0) {
            return child_first_frame(argv[2]);
        }
        if (argc == 3 && std::strcmp(argv[1], "--story") == 0) {
            return child_story(argv[2]);
        }
        if (argc == 3 && std::strcmp(argv[1], "--stage") == 0) {
            return child_stage(argv[2], false);
        }
        if (argc == 3 && std::strcmp(argv[1], "--launch") == 0) {
            return child_stage(argv[2], true);
        }
        if (argc == 3 && std::strcmp(argv[1], "--long-song") == 0) {
            return child_long_song(argv[2]);
        }
        const int runs = argc >= 2 ? std::atoi(argv[1]) : 10;
        const std::filesystem::path dir = argc >= 3 ? argv[2] : PELMARINO_DEMO_DIR;
        if (runs < 1 || argc > 5 || argc == 4) {
            std::fprintf(stderr,
                         "usage: startup_probe [RUNS] [CONTENT_DIR [SHORT_SONG_DIR "
                         "LONG_SONG_DIR]]\n");
            return 2;
        }
        LongSongDirs songs;
        if (argc == 5) {
            songs = {std::filesystem::absolute(argv[3]), std::filesystem::absolute(argv[4])};
        }
        return run_parent(runs, std::filesystem::absolute(dir), songs);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "startup_probe: %s\n", e.what());
        return 1;
    }
}
