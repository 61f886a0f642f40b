// story.json and the story's backgrounds and characters.
#include <fstream>

#include <nlohmann/json.hpp>

#include "audio.hpp"
#include "generate.hpp"
#include "music.hpp"
#include "platform/error.hpp"

namespace pelmarino::demo {

using Json = nlohmann::ordered_json;

void generate_story(const Output& out) {
    Json story = Json::array();
    story.push_back({{"speaker", "Mirelle"}, {"text", "Welcome to **Pelmarino**!"}});
    std::ofstream f(out.root / "story.json", std::ios::trunc);
    f << story.dump(2) << '\n';
    if (!f) {
        throw Error((out.root / "story.json").string() + ": write failed");
    }
}

void generate_songs(const Output& out) {
    write_title_tune(out.asset("songs/quinsyhollow.wav"));
    for (const SongPlan& plan : {lanternhop(), brambleway(), morrowlark()}) {
        write_song(plan, out.asset("minigame/songs") / plan.name);
    }
}

}  // namespace pelmarino::demo
