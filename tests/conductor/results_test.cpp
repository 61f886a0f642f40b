// The end of a song as the game launches it: scripted plays on a manual clock
// (frames every 16.67 ms, presses stamped with the moment they were made), the
// results panel once the song is over, Return leaving the stage, R playing the
// song again on a stage built anew, the record written, and O adding the
// median press error to the audio offset in the settings file.
#include "conductor/conductor.hpp"
#include "conductor/score_line.hpp"
#include "core/json.hpp"
#include "gui/launcher.hpp"
#include "platform/text.hpp"

#include "../tools/stage_fixture.hpp"
#include "core/utf8_path.hpp"
#include "stage_content.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace pelmarino {
namespace {

using nlohmann::json;
using testing_support::log_of;

constexpr std::int64_t kStartNs = 1'000'000'000;  // song time 0 on the manual clock
constexpr std::int64_t kFrameNs = 1'000'000'000 / 60;

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, std::string_view text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Presses at song times, handed over by the frame that follows each.
struct Timed {
    double song_ms;
    Event event;
};

class ResultsTest : public ::testing::Test {
  protected:
    ResultsTest() {
        files_.write_notes();
        files_.write_character("grelwick", 150);
        files_.write_character("tamsorel", 160);
        content_.write_png("assets/minigame/backgrounds/orvanfield.png", 64, 36, {30, 60, 90, 255});
        sprites_.get();
        context_.results.records_folder = content_.path() / "records";
        context_.results.write_file = write_file;
        context_.results.date_now = [] { return std::string("2026-12-18T00:00:00Z"); };
        context_.results.warn = [this](const std::string& line) { warnings_.push_back(line); };
    }

    // Batches for frames 1 .. `frames`: each event in the first frame at or
    // after its time, stamped with that time; `after` goes to the frames that
    // follow, one batch each.
    void script(const std::vector<Timed>& timed, int frames,
                const std::vector<std::vector<Event>>& after) {
        std::size_t next = 0;
        for (int k = 1; k <= frames; ++k) {
            std::vector<Event> batch;
            const std::int64_t frame_ns = k * kFrameNs;
            for (; next < timed.size() &&
                   static_cast<std::int64_t>(timed[next].song_ms * 1e6) <= frame_ns;
                 ++next) {
                batch.push_back(timed[next].event.at(
                    kStartNs + static_cast<std::int64_t>(timed[next].song_ms * 1e6)));
            }
            events_.push_batch(std::move(batch));
        }
        for (const auto& batch : after) {
            events_.push_batch(batch);
        }
    }

    std::vector<std::string> play() {
        return log_of([&] { gui::run_rhythm_minigame(context_, display_.canvas()); });
    }

    json record() {
        const auto folder = content_.path() / "records";
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            return parse_json(read_file(entry.path()), path_text(entry.path()));
        }
        ADD_FAILURE() << "no record in " << folder;
        return {};
    }

    Platform platform_;
    pelmarino::testing::ContentDir content_;
    testing_support::StageContent files_{content_};
    ManualClock clock_{kStartNs};
    ScriptedEventSource events_;
    Audio audio_;
    Display display_{1280, 720, Display::Mode::fullscreen};
    gui::StageSprites sprites_;
    FontChain fonts_{kGameFontPath, kContentFontsDir};
    gui::StageContext context_{display_, clock_, events_, audio_, sprites_, fonts_};
    std::vector<std::string> warnings_;
};

Event left() {
    return Event::key_down(SDLK_LEFT);
}
Event down() {
    return Event::key_down(SDLK_DOWN);
}

// The panel's frame, on the left edge of the box centred on the canvas.
bool panel_shown(const SDL_Surface& screen) {
    return read_pixel(screen, (1280 - 820) / 2 + 1, 360) == (Color{255, 105, 180, 255});
}

// The song (0.1 s of audio) and its notes end by 700 ms: 500 + the 200 ms a
// hold may linger. The frame at 716 ms shows the results.
TEST_F(ResultsTest, APlayIsCountedShownAndRecordedThenReturnGoesOn) {
    files_.write_song("tutorial", json::array({{100, 0, 0}, {300, 1, 0}, {500, 2, 0}}),
                      json::array({{200, 0, 0}}), json::array());
    // Left on time, down 3.5 ms late (between frames), up never pressed.
    script({{100, left()}, {303.5, down()}}, 42, {});
    events_.push_batch({});
    const std::int64_t frames_before_results = 43;
    events_.push_batch({Event::key_down(SDLK_RETURN, "\r")});
    events_.push_batch({Event::quit()});  // never reached
    const std::vector<std::string> lines = play();
    EXPECT_FALSE(events_.empty());
    EXPECT_EQ(clock_.ticks_ms(), (kStartNs + (frames_before_results + 1) * kFrameNs) / 1'000'000);
    EXPECT_TRUE(panel_shown(display_.canvas()));
    EXPECT_THAT(lines, ::testing::Contains("You've Been Judged: sick"));

    const json r = record();
    EXPECT_EQ(r.at("plays"), 1);
    const json& last = r.at("last");
    EXPECT_EQ(last.at("counts"),
              (json{{"sick", 2}, {"good", 0}, {"bad", 0}, {"abysmal dogshit", 0}, {"miss", 1}}));
    EXPECT_EQ(last.at("max_combo"), 2);
    EXPECT_EQ(last.at("score"), 2 * 350 - 10);
    EXPECT_DOUBLE_EQ(last.at("accuracy").get<double>(), 2.0 / 3.0);
    ASSERT_EQ(last.at("presses").size(), 2u);
    EXPECT_EQ(last.at("presses")[1],
              (json{{"lane", 1}, {"note_ms", 300}, {"press_ms", 303.5}, {"judgement", "sick"}}));
    EXPECT_EQ(r.at("best").at("score"), 690);
    EXPECT_TRUE(warnings_.empty());
}

TEST_F(ResultsTest, NoPanelBeforeTheSongIsOver) {
    files_.write_song("tutorial", json::array({{500, 2, 0}}), json::array(), json::array());
    script({}, 41, {{Event::quit()}});  // the quit in the frame at 700 ms
    play();
    EXPECT_FALSE(panel_shown(display_.canvas()));
    EXPECT_FALSE(std::filesystem::exists(content_.path() / "records"));
}

// R on the results: the song again from its start on a new stage, with its
// own count; the record then holds two plays.
// The player's "hud" setting shows the score line under the lanes, or leaves
// it out: its white ink is there only when the setting is on.
TEST_F(ResultsTest, TheHudSettingShowsOrHidesTheScoreLine) {
    files_.write_song("tutorial", json::array({{500, 2, 0}}), json::array(), json::array());
    const auto white_in_line = [&](bool hud) {
        context_.settings.hud = hud;
        script({}, 20, {{Event::quit()}});
        play();
        const SDL_Surface& canvas = display_.canvas();
        int white = 0;
        for (int y = canvas.h - SCORE_LINE_FONT_SIZE - 20; y < canvas.h - 16; ++y) {
            for (int x = 0; x < canvas.w; ++x) {
                white += read_pixel(canvas, x, y) == Color{255, 255, 255, 255} ? 1 : 0;
            }
        }
        return white;
    };
    const int without = white_in_line(false);
    const int with = white_in_line(true);
    EXPECT_GT(with, without + 100);
}

TEST_F(ResultsTest, RPlaysTheSongAgainOnAStageBuiltAnew) {
    files_.write_song("tutorial", json::array({{100, 0, 0}}), json::array(), json::array());
    script({{100, left()}}, 43, {{Event::key_down(SDLK_r, "r")}});
    script({}, 44, {{Event::key_down(SDLK_SPACE, " ")}});
    const std::vector<std::string> lines = play();
    EXPECT_TRUE(events_.empty());
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("Section 0", 0) == 0; }),
              2);
    const json r = record();
    EXPECT_EQ(r.at("plays"), 2);
    EXPECT_EQ(r.at("last").at("counts").at("miss"), 1);  // nothing pressed the second time
    EXPECT_EQ(r.at("best").at("score"), 350);
}

// With the audio offset at 5, twelve presses 25 ms after their notes in the
// song are heard 20 ms late: O adds 20 to the audio offset in the file (other
// keys kept) and in the settings the next stage is built with.
TEST_F(ResultsTest, TheOffsetSuggestionAddsTheMedianError) {
    json chart = json::array();
    std::vector<Timed> presses;
    for (int i = 0; i < 12; ++i) {
        chart.push_back({200 + 100 * i, 0, 0});
        presses.push_back({225.0 + 100 * i + (i % 3 - 1) * 0.25, left()});  // median exactly 20
    }
    files_.write_song("tutorial", chart, json::array(), json::array());
    const auto settings_file = content_.path() / "config/settings.json";
    write_file(settings_file, R"({"audio_offset_ms": 5, "a_later_key": [1, 2]})");
    context_.settings.audio_offset_ms = 5;
    context_.results.settings_file = settings_file;
    script(presses, 100, {{Event::key_down(SDLK_o, "o")}, {Event::key_down(SDLK_RETURN, "\r")}});
    const std::vector<std::string> lines = play();
    EXPECT_TRUE(events_.empty());
    EXPECT_THAT(lines,
                ::testing::Contains("Saved audio_offset_ms 25 to " + path_text(settings_file)));
    const json saved = parse_json(read_file(settings_file), "settings");
    EXPECT_EQ(saved.at("audio_offset_ms"), 25);
    EXPECT_EQ(saved.at("a_later_key"), json::array({1, 2}));
    EXPECT_EQ(context_.settings.audio_offset_ms, 25);

    const PlaySummary summary = summarize_play(
        "tutorial",
        [] {
            std::vector<ChartNoteRecord> notes;
            return ScoreTally(notes);
        }(),
        "", std::nullopt);
    EXPECT_FALSE(summary.offset_change);
    EXPECT_EQ(offset_sentence(23), "your presses were 23 ms late");
    EXPECT_EQ(offset_sentence(-7), "your presses were 7 ms early");
}

TEST_F(ResultsTest, AMalformedRecordIsWarnedOfOnceKeptAndThePlaySavedAnew) {
    files_.write_song("tutorial", json::array({{100, 0, 0}}), json::array(), json::array());
    script({{100, left()}}, 43, {{Event::key_down(SDLK_RETURN, "\r")}});
    const std::string chart =
        read_file(content_.path() / "assets/minigame/songs/tutorial/tutorial.json");
    const auto path = content_.path() / "records" /
                      records::record_file_name("tutorial", records::chart_digest(chart));
    write_file(path, "{\"plays\": ");
    play();
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find(path_text(path)), std::string::npos);
    EXPECT_EQ(read_file(path_text(path) + ".unreadable"), "{\"plays\": ");
    const json r = parse_json(read_file(path), "record");
    EXPECT_EQ(r.at("plays"), 1);
    EXPECT_EQ(r.at("best").at("score"), 350);
}

// The score line is rendered once per change of a figure, not once a frame.
TEST(ScoreLineTest, RendersOnlyWhenAFigureChanges) {
    Platform platform;
    const SurfacePtr screen = make_surface(1280, 720);
    const std::vector<ChartNoteRecord> chart{testing_support::record(Direction::left, 100),
                                             testing_support::record(Direction::left, 200)};
    ScoreTally tally(chart);
    ScoreLine line;
    EXPECT_EQ(ScoreLine::text_of(tally), "Score 0   Misses 0   Accuracy 100.00%   Combo 0");
    line.draw(*screen, tally, 350, 680);
    line.draw(*screen, tally, 350, 680);
    EXPECT_EQ(line.renders(), 1);
    tally.pass(400);
    line.draw(*screen, tally, 350, 680);
    EXPECT_EQ(line.renders(), 2);
    EXPECT_EQ(ScoreLine::text_of(tally), "Score -20   Misses 2   Accuracy 0.00%   Combo 0");
}

}  // namespace
}  // namespace pelmarino
