// The generated demo content, read by the game's own readers: every page's
// files, every chart, every atlas with its required frames, every song's audio
// layout and the video.
#include "character_renderer.hpp"
#include "content/story_script.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"
#include "rendering/background.hpp"
#include "tools/loader.hpp"
#include "tools/utils.hpp"
#include "tools/video_source.hpp"
#include "tools/xml_sprite_loader.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>

namespace pelmarino {
namespace {

namespace fs = std::filesystem;

// Runs the content loaders against the demo directory, with no game loop in between. The fixture
// makes that directory the working directory for the length of a test, because the paths in the
// tests and in has_audio are relative to it. The first test walks the story page by page and
// gathers the songs its game pages launch, then loads the chart and looks for the audio of each
// one. The other two load the sprite atlases with the stage pictures, and take one frame from the
// video.
class DemoReadersTest : public ::testing::Test {
  protected:
    // The working directory belongs to the whole process, so the old one is kept for TearDown to
    // put back; otherwise later tests would start inside the demo content.
    void SetUp() override {
        previous_ = fs::current_path();
        fs::current_path(PELMARINO_DEMO_DIR);
    }
    void TearDown() override { fs::current_path(previous_); }

    // Built before SetUp runs and destroyed after TearDown, so its constructor and destructor both
    // see the original working directory.
    Platform platform;
    fs::path previous_;
};

// Accepts either of two layouts: Inst.ogg and Voices.ogg together, or one MP3 named after the
// song, as in brambleway/brambleway.mp3. An Inst.ogg without its Voices.ogg does not count.
bool has_audio(const std::string& song) {
    const fs::path dir = fs::path("assets/minigame/songs") / song;
    return (fs::is_regular_file(dir / "Inst.ogg") && fs::is_regular_file(dir / "Voices.ogg")) ||
           fs::is_regular_file(dir / (song + ".mp3"));
}

TEST_F(DemoReadersTest, EveryPageComposesFromFilesThatExist) {
    content::Json story = content::load_story("story.json");
    const std::size_t pages = content::page_count(story, "story.json");
    // A floor on the page count, so that a story cut short cannot pass just because the loop below
    // had little to check.
    ASSERT_GE(pages, 15U);
    BackgroundManager backgrounds(1280, 720);
    // A set, so a song launched from several pages is loaded once and counts once in the total
    // below.
    std::set<std::string> songs;
    int characters = 0;
    for (std::size_t i = 0; i < pages; ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        content::Json& page = content::page_at(story, i, "story.json");
        if (content::page_kind(page) != content::PageKind::input) {
            EXPECT_TRUE(page.contains("speaker"));
        }
        if (content::is_present(page, "background")) {
            EXPECT_NO_THROW(backgrounds.get_bg(page["background"].get<std::string>()));
        }
        if (content::is_present(page, "position")) {
            ::testing::internal::CaptureStdout();
            // The capture has to end before the expectations, since the captured text is both the
            // failure message and a check of its own: a sprite can come back while the log still
            // reports a part.
            const SurfacePtr sprite = render_character(page);
            const std::string log = ::testing::internal::GetCapturedStdout();
            EXPECT_TRUE(sprite) << log;
            EXPECT_EQ(log, "");  // no part failed to load
            ++characters;
        }
        if (content::page_kind(page) == content::PageKind::game) {
            songs.insert(content::text_value(page, "song", "tutorial", i, "story.json"));
        }
    }
    EXPECT_GE(characters, 5);
    songs.insert("morrowlark");  // the stage test entry's song
    // Holds when the story launches exactly two songs other than morrowlark, whether or not it
    // launches morrowlark too.
    EXPECT_EQ(songs.size(), 3U);
    for (const std::string& song : songs) {
        SCOPED_TRACE(song);
        const std::string chart_path = "assets/minigame/songs/" + song + "/" + song + ".json";
        ::testing::internal::CaptureStdout();  // the section table's log lines
        const auto chart = load_chart(chart_path, "fnf");
        ::testing::internal::GetCapturedStdout();
        // Stops the test here, because the lines below dereference the chart.
        ASSERT_TRUE(chart);
        EXPECT_FALSE(chart->player_notes.empty());
        EXPECT_FALSE(chart->opponent_notes.empty());
        EXPECT_TRUE(has_audio(song));
    }
}

TEST_F(DemoReadersTest, AtlasesHaveEveryFrameTheStageDrawsFrom) {
    const NoteAtlasFrames notes = load_sprites_from_xml(
        "assets/minigame/notes/NOTE_assets.png", "assets/minigame/notes/NOTE_assets.xml", 0.7);
    for (const DirectionFrames& d : notes.directions) {
        SCOPED_TRACE(d.direction);
        // Joined into one check, so a failure names the direction through the trace but not which
        // frame is missing.
        EXPECT_TRUE(d.idle && d.flash && d.hold);
        EXPECT_TRUE(d.hold_piece && d.hold_end);
    }
    for (const char* name : {"grelwick", "tamsorel", "brindle", "quillet"}) {
        SCOPED_TRACE(name);
        const std::string stem = std::string("assets/minigame/characters/") + name;
        const RawFrameMap raw = load_character_sprites_from_xml(stem + ".png", stem + ".xml", 0.5);
        const AnimationMap animations = load_character_frames(name, raw);
        for (const auto state : DEFAULT_ANIMATION_STATES) {
            const FrameList* frames = animations.find(state);
            // A state with no entry gives a null pointer, so this must stop the test before the
            // size is read.
            ASSERT_NE(frames, nullptr) << state;
            EXPECT_GE(frames->size(), 2U) << state;
        }
    }
    EXPECT_NO_THROW(load_image("assets/minigame/backgrounds/orvanfield.png", Alpha::opaque));
    for (const char* layer : {"layer1_sky.png", "layer2_mountains.png", "layer3_lake.png",
                              "layer4_trees.png", "layer5_stage.png", "foreground.png"}) {
        EXPECT_NO_THROW(load_image(std::string("assets/minigame/backgrounds/lakeside/") + layer,
                                   Alpha::per_pixel));
    }
}

TEST_F(DemoReadersTest, TheVideoPlays) {
    if (!video_decoding_available()) {
        // Skipping returns from the test, so no player is constructed in a build without a
        // decoder.
        GTEST_SKIP() << "this build decodes no video";
    }
    // The size requested here is the one the frame is checked against below.
    VideoPlayer player("assets/video/default.mp4", {320, 180});
    EXPECT_FALSE(player.done());
    const SDL_Surface* frame = player.update(40);
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->w, 320);
    EXPECT_EQ(frame->h, 180);
}

}  // namespace
}  // namespace pelmarino
