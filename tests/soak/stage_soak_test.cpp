// Twenty minutes of song time on a dense chart, both sides played by the stage
// itself, frame by frame through the real stage loop on a manual clock. Memory
// must level off after the first two minutes and the sides' live notes must
// stay within what the chart can put on screen at once. Under the sanitizer
// build the run also ends with a leak check.
#include "conductor/conductor.hpp"

#include "../conductor/stage_content.hpp"
#include "../tools/stage_fixture.hpp"

#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

using nlohmann::json;

constexpr int kFrames = 20 * 60 * STAGE_FPS;
constexpr int kWarmUpFrames = 2 * 60 * STAGE_FPS;
// The frame limiter's grid is whole nanoseconds, so the song ends a hair short
// of the full twenty minutes.
constexpr std::int64_t kSongMs = std::int64_t{kFrames} * (1'000'000'000 / STAGE_FPS) / 1'000'000;
// Eight notes a second on each side, every fifth one held; each direction comes
// round every 500 ms, so a hold (with its tail margin) is gone before the next
// note of its direction is due.
constexpr std::int64_t kNoteSpacingMs = 125;
constexpr int kHoldEvery = 5;
constexpr double kHoldMs = 250;
constexpr std::size_t kResidentGrowthLimit = 8u << 20;

std::size_t resident_bytes() {
#ifdef _WIN32
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters)) {
        return 0;
    }
    return counters.WorkingSetSize;
#else
    std::ifstream statm("/proc/self/statm");
    std::size_t total_pages = 0;
    std::size_t resident_pages = 0;
    statm >> total_pages >> resident_pages;
    return resident_pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
#endif
}

// The last note is due a few seconds before the run ends, so that by the end
// every note has been spawned, played and pruned.
json side_notes(std::int64_t first_ms) {
    json notes = json::array();
    int i = 0;
    for (std::int64_t t = first_ms; t < kSongMs - 3000; t += kNoteSpacingMs, ++i) {
        notes.push_back(json::array({t, i % 4, i % kHoldEvery == 0 ? kHoldMs : 0.0}));
    }
    return notes;
}

// No events until the last frame, which brings the quit request.
class QuitAfter final : public EventSource {
  public:
    explicit QuitAfter(int frames) : frames_left_(frames) {}
    std::vector<Event> poll() override {
        return --frames_left_ == 0 ? std::vector<Event>{Event::quit()} : std::vector<Event>{};
    }

  private:
    int frames_left_;
};

std::size_t live_notes(const LaneManager& side) {
    std::size_t count = 0;
    for (const auto& lane : side.note_handler().notes_by_lane()) {
        count += lane.size();
    }
    return count;
}

TEST(StageSoakTest, TwentyMinutesOfAutoPlayKeepMemoryFlat) {
    Platform platform;
    pelmarino::testing::ContentDir content;
    testing_support::StageContent files(content);
    files.write_song("soak", side_notes(500), side_notes(560),
                     json::array({{60'000, {{"Change Scroll Speed", "1.5", ""}}},
                                  {300'000, {{"Change Scroll Speed", "2", "1"}}},
                                  {700'000, {{"Change Scroll Speed", "0.8", "0"}}}}));

    const auto atlas = testing_support::build_atlas(testing_support::note_atlas_frames());
    const NoteAtlasFrames frames = cut_note_atlas(*atlas.image, atlas.xml, "notes.xml");
    CharacterAnimator opponent(testing_support::one_frame_character(), {60, 170});
    CharacterAnimator player(testing_support::one_frame_character(), {260, 170});
    // Small, so that drawing every frame stays cheap; each side's columns fit in
    // its half of it.
    const SurfacePtr screen = make_surface(320, 180);
    const std::vector<SideConfig> sides{
        {.name = "opponent",
         .animator = opponent,
         .arrow_x = 80,
         .hit_y = 20,
         .lane_positions = LanePositions{35, 65, 95, 125}},
        {.name = "player",
         .animator = player,
         .arrow_x = 240,
         .hit_y = 20,
         .lane_positions = LanePositions{195, 225, 255, 285}},
    };
    ManualClock clock(5'000'000'000);
    Audio audio;
    Conductor conductor("soak", frames, *screen, sides, StageServices{clock, audio});

    // Notes enter the prebuffer ahead of time and a hold stays until its
    // margin past the tail, so this many can be live on one side at once.
    const std::size_t live_limit = static_cast<std::size_t>(
        (LANE_PREBUFFER_MS + static_cast<std::int64_t>(kHoldMs) + HOLD_TAIL_MARGIN_MS) /
            kNoteSpacingMs +
        2);
    int frame = 0;
    std::size_t warm_up_live = 0;
    std::size_t later_live = 0;
    std::size_t resident_after_warm_up = 0;
    QuitAfter events(kFrames);
    FrameLimiter limiter(clock);
    StageLoopHooks hooks;
    hooks.draw_backdrop = [](SDL_Surface& surface) { fill(surface, {0, 0, 0, 255}); };
    hooks.screen = [&]() -> SDL_Surface& { return *screen; };
    hooks.present = [&] {
        ++frame;
        for (const auto& side : conductor.lanes()) {
            std::size_t& peak = frame <= kWarmUpFrames ? warm_up_live : later_live;
            peak = std::max(peak, live_notes(*side));
        }
        if (frame == kWarmUpFrames) {
            resident_after_warm_up = resident_bytes();
        }
    };
    const std::vector<std::string> lines =
        testing_support::log_of([&] { run_stage_loop(conductor, limiter, events, hooks); });
    const std::size_t resident_at_end = resident_bytes();

    EXPECT_EQ(frame, kFrames);
    EXPECT_EQ(conductor.get_song_time(), kSongMs);
    // The whole chart was played: every note spawned, hit by the auto-play and
    // pruned, and the timed events all fired.
    for (const auto& side : conductor.lanes()) {
        SCOPED_TRACE(side->name());
        EXPECT_EQ(side->chart_handler().index(), side->chart_handler().chart().size());
        EXPECT_EQ(live_notes(*side), 0u);
    }
    EXPECT_EQ(conductor.lanes()[0]->scroll_speed(), 0.8);
    EXPECT_EQ(conductor.lanes()[1]->scroll_speed(), 2.0);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("[EVENT]"); }),
              3);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& line) { return line.starts_with("Hold note"); }),
              0);

    EXPECT_GT(warm_up_live, 0u);
    EXPECT_LE(warm_up_live, live_limit);
    // The chart repeats one pattern, so later minutes hold no more than the first two.
    EXPECT_LE(later_live, warm_up_live);

    ASSERT_GT(resident_after_warm_up, 0u);
    const std::size_t growth =
        resident_at_end > resident_after_warm_up ? resident_at_end - resident_after_warm_up : 0;
    std::cout << "resident after 2 min: " << resident_after_warm_up / 1024
              << " KiB, after 20 min: " << resident_at_end / 1024 << " KiB, peak live notes "
              << warm_up_live << "/" << later_live << "\n";
    RecordProperty("resident_kib_at_2_min", std::to_string(resident_after_warm_up / 1024));
    RecordProperty("resident_kib_at_20_min", std::to_string(resident_at_end / 1024));
    EXPECT_LT(growth, kResidentGrowthLimit);
}

}  // namespace
}  // namespace pelmarino
