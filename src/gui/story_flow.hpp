// Story mode: walks the pages of story.json one key-down and one frame at a
// time, and launches the rhythm stage from game pages.
#pragma once

#include "character_renderer.hpp"
#include "discord/presence.hpp"
#include "gui/story_script.hpp"
#include "gui/story_seam.hpp"
#include "gui/widgets.hpp"
#include "platform/clock.hpp"
#include "platform/display.hpp"
#include "rendering/background.hpp"
#include "rendering/text.hpp"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace pelmarino::gui {

// Runs one song's stage on the screen until it is quit, then returns.
using StageLauncher = std::function<void(SDL_Surface& screen, const std::string& song_name)>;

// What the player's settings change in story mode.
struct StoryOptions {
    // Multiplies every page's typing speed: 2 types twice as fast, 0 shows
    // each page whole at once.
    double typing_speed = 1.0;
    // A flagged page leaves out the corrupted menu's full-screen flash.
    bool reduce_flashing = false;
};

// The milliseconds a character of a page typed at `page_ms` takes at the
// player's `typing_speed`: 0 (all at once) for a speed of 0, never below 1 ms
// for a page that types.
std::int64_t player_typing_ms(std::int64_t page_ms, double typing_speed);

class StoryFlow final : public StoryMode {
  public:
    static constexpr std::int64_t user_text_speed = 40;
    static constexpr const char* kStoryPath = "story.json";

    StoryFlow(Display& display, Clock& clock, discord::Presence& presence, FontChain& fonts,
              StageLauncher run_rhythm_minigame, std::function<void()> read_ahead = {},
              StoryOptions options = {});

    void prepare() override;
    void begin() override;
    KeyResult handle_key(const Event& event, SDL_Surface& screen) override;
    void draw(SDL_Surface& screen) override;

    std::size_t current_page() const { return current_page_; }
    const Variables& variables() const { return variables_; }
    const std::vector<std::string>& input_texts() const { return input_texts_; }
    std::size_t selected_input() const { return selected_input_; }
    const Json& pages() const { return pages_; }
    const TextManager& typewriter() const { return *typewriter_; }

  private:
    void make_input_buffers(const Json& page);
    void handle_input_key(const Event& event, Json& page);
    void draw_page(SDL_Surface& screen, Json& page);
    void draw_character_of(SDL_Surface& screen, const Json& page);
    // Starts reading the next page's background while this page is read.
    void read_ahead_background();
    void start_text(const Json& page);

    Display& display_;
    Clock& clock_;
    discord::Presence& presence_;
    FontChain& fonts_;
    StageLauncher run_rhythm_minigame_;
    std::function<void()> read_ahead_;  // starts reading what stages need
    StoryOptions options_;

    std::unique_ptr<BackgroundManager> backgrounds_;
    std::unique_ptr<TextManager> typewriter_;
    Json pages_;
    std::size_t current_page_ = 0;
    std::optional<std::size_t> last_page_;  // page whose text was started last
    std::vector<std::string> input_texts_;
    std::size_t selected_input_ = 0;
    Variables variables_;
    DrawCache draw_;               // the text box and fonts, read in every frame
    CharacterSprites characters_;  // the page's character, composed in every frame
};

}  // namespace pelmarino::gui
