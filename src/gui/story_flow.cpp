#include "gui/story_flow.hpp"

#include "platform/error.hpp"

#include <fstream>

namespace pelmarino::gui {

StoryFlow::StoryFlow(Display& display, Clock& clock, Audio& audio, discord::Presence& presence)
    : display_(display), clock_(clock), audio_(audio), presence_(presence) {}

void StoryFlow::prepare() {
    std::ifstream in("story.json", std::ios::binary);
    if (!in) {
        throw Error("story.json: cannot open the story script");
    }
    try {
        pages_ = nlohmann::ordered_json::parse(in);
    } catch (const nlohmann::json::exception& e) {
        throw Error(std::string("story.json: not valid JSON: ") + e.what());
    }
    if (!pages_.is_array()) {
        throw Error("story.json: the top level must be an array of pages");
    }
}

KeyResult StoryFlow::handle_key(const Event&, SDL_Surface&) {
    return KeyResult::go_on;
}

void StoryFlow::draw(SDL_Surface&) {}

}  // namespace pelmarino::gui
