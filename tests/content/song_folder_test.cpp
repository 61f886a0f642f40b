// A song folder's layout and the words that name it: the stage plays from
// the files chosen here, and the checker and the chart converter tell authors
// what to put there in the same words.
#include "content/song_folder.hpp"
#include "core/utf8_path.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace pelmarino::content {
namespace {

// Which files a song plays from, for each set of files its folder holds.
TEST(SongAudioFiles, TwoTracksThenTheMp3ThenTheOgg) {
    namespace fs = std::filesystem;
    struct Case {
        std::vector<std::string> present;
        std::vector<std::string> chosen;
    };
    const std::vector<Case> cases{
        {{"Inst.ogg", "Voices.ogg", "tune.mp3", "tune.ogg"}, {"Inst.ogg", "Voices.ogg"}},
        {{"Inst.ogg", "tune.mp3", "tune.ogg"}, {"tune.mp3"}},
        {{"Voices.ogg", "tune.ogg"}, {"tune.ogg"}},
        {{"tune.ogg"}, {"tune.ogg"}},
        {{"Inst.ogg"}, {}},
        {{"other.ogg", "tune.wav"}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.present));
        const auto is_file = [&](const fs::path& p) {
            return p.parent_path() == "songs/tune" &&
                   std::find(c.present.begin(), c.present.end(), path_text(p.filename())) !=
                       c.present.end();
        };
        std::vector<std::string> chosen;
        for (const auto& file : song_audio_files("songs/tune", "tune", is_file)) {
            EXPECT_EQ(file.parent_path(), "songs/tune");
            chosen.push_back(path_text(file.filename()));
        }
        EXPECT_EQ(chosen, c.chosen);
    }
    EXPECT_EQ(song_audio_needed("tune"), "needs Inst.ogg and Voices.ogg, or tune.mp3, or tune.ogg");
    EXPECT_EQ(song_audio_choices("tune"), "tune.ogg or tune.mp3, or Inst.ogg and Voices.ogg");
}

TEST(SongFolder, ChartAndOneTrackAreNamedAfterTheSong) {
    EXPECT_EQ(song_folder("tune"), std::filesystem::path("assets/minigame/songs/tune"));
    EXPECT_EQ(song_chart("tune"), std::filesystem::path("assets/minigame/songs/tune/tune.json"));
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases{
        {".ogg", "tune.ogg"},    {".MP3", "tune.mp3"}, {".wav", std::nullopt},
        {".flac", std::nullopt}, {"", std::nullopt},
    };
    for (const auto& [extension, name] : cases) {
        EXPECT_EQ(one_track_name("tune", extension), name) << extension;
    }
}

}  // namespace
}  // namespace pelmarino::content
