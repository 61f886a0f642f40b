// Story mode: walks the pages of story.json, one key-down and one frame at a time.
#pragma once

#include "discord/presence.hpp"
#include "gui/story_seam.hpp"
#include "platform/audio.hpp"
#include "platform/clock.hpp"
#include "platform/display.hpp"

#include <nlohmann/json.hpp>

namespace pelmarino::gui {

class StoryFlow final : public StoryMode {
  public:
    StoryFlow(Display& display, Clock& clock, Audio& audio, discord::Presence& presence);

    void prepare() override;
    KeyResult handle_key(const Event& event, SDL_Surface& screen) override;
    void draw(SDL_Surface& screen) override;

  private:
    Display& display_;
    Clock& clock_;
    Audio& audio_;
    discord::Presence& presence_;
    nlohmann::ordered_json pages_;
};

}  // namespace pelmarino::gui
