// long_song: a copy of the demo content whose first stage song lasts as long
// as asked, for measuring a stage launch and its memory with a long song.
//
//   long_song DEMO_DIR OUT_DIR SECONDS
//
// OUT_DIR mirrors DEMO_DIR with links to its files, except:
// - the song `lanternhop`, written anew: its bars played over and over until
//   SECONDS have passed, as two tracks (Inst.ogg, Voices.ogg) and a chart;
// - story.json: the demo's first page with a short text, then its first game
//   page (that song), then one more page: "Start Game", a key once the text
//   is typed, and the game page's key reach the stage.
// Nothing is written when OUT_DIR already holds a song of that length.
#include "music.hpp"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr const char* kSong = "assets/minigame/songs/lanternhop";

double bar_seconds(const pelmarino::demo::Bar& bar) {
    return 16 * 60.0 / bar.bpm / 4;
}

int make(const fs::path& demo, const fs::path& out, double seconds) {
    const fs::path stamp = out / "long_song.seconds";
    {
        std::ifstream in(stamp);
        double made = 0;
        if (in >> made && made == seconds && fs::exists(out / "story.json")) {
            return 0;
        }
    }
    fs::remove_all(out);
    fs::create_directories(out);
    const fs::path from = fs::absolute(demo);
    for (const auto& entry : fs::recursive_directory_iterator(from)) {
        const fs::path to = out / fs::relative(entry.path(), from);
        if (entry.is_directory()) {
            fs::create_directories(to);
        } else {
            fs::create_symlink(entry.path(), to);
        }
    }
    fs::remove_all(out / kSong);

    pelmarino::demo::SongPlan plan = pelmarino::demo::lanternhop();
    const auto bars = plan.bars;
    double length = 0;
    for (const auto& bar : bars) {
        length += bar_seconds(bar);
    }
    while (length < seconds) {
        for (const auto& bar : bars) {
            if (length >= seconds) {
                break;
            }
            plan.bars.push_back(bar);
            length += bar_seconds(bar);
        }
    }
    pelmarino::demo::write_song(plan, out / kSong);

    nlohmann::ordered_json story;
    std::ifstream(demo / "story.json") >> story;
    nlohmann::ordered_json first = story.at(0);
    first["text"] = "Ready?";  // typed out well within a second
    nlohmann::ordered_json pages = nlohmann::ordered_json::array({first});
    for (const auto& page : story) {
        if (page.value("type", "") == "game" && page.value("song", "") == "lanternhop") {
            pages.push_back(page);
            break;
        }
    }
    pages.push_back({{"speaker", "Narrator"}, {"text", "Back from the stage."}});
    fs::remove(out / "story.json");
    std::ofstream(out / "story.json") << pages.dump(1) << '\n';
    std::ofstream(stamp) << seconds << '\n';
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 || std::atof(argv[3]) <= 0) {
        std::fprintf(stderr, "usage: long_song DEMO_DIR OUT_DIR SECONDS\n");
        return 2;
    }
    try {
        return make(argv[1], argv[2], std::atof(argv[3]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "long_song: %s\n", e.what());
        return 1;
    }
}
