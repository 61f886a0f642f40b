// Story mode: walks the pages of story.json one key-down and one frame at a
// time, and launches the rhythm stage from game pages.
//
// Pages are entered in order and never left backwards; what the reader has
// besides Return are views and modes over that order:
// - the history (Page Up, the wheel up, the pad's left shoulder) shows the
//   pages read in this run;
// - auto-forward (F5, or the setting) turns a page whose text is whole after
//   a wait that grows with its length (reading/auto_forward.hpp);
// - skipping (Tab toggles; Ctrl or the pad's right shoulder while held)
//   turns a page a frame with its text whole and crossfades cut short, over
//   pages read before in any run (all pages with skip_unread), and stops at a
//   prompt, a game page or the first page not read;
// - H, the middle button or the pad's y hides the text box until the next
//   key, click or button, which only brings it back;
// - a left click acts as Return.
// Neither mode answers a prompt or starts a song. A page counts as read once
// it is left.
#pragma once

#include "character_renderer.hpp"
#include "content/story_script.hpp"
#include "discord/presence.hpp"
#include "gui/history_view.hpp"
#include "gui/story_seam.hpp"
#include "gui/widgets.hpp"
#include "platform/clock.hpp"
#include "platform/display.hpp"
#include "reading/auto_forward.hpp"
#include "reading/history.hpp"
#include "reading/read_pages.hpp"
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
    // Auto-forward is on from the start; F5 toggles it either way.
    bool auto_forward = false;
    std::int64_t auto_forward_delay_ms = reading::kDefaultAutoForwardDelayMs;
    // Skipping passes over pages not read before too.
    bool skip_unread = false;
    // The pages read in earlier runs, kept in their file (not owned); none
    // given: pages read count for this run only.
    reading::ReadPagesFile* read_pages = nullptr;
    // Whether the page's voice still plays; auto-forward waits for it.
    std::function<bool()> voice_playing{};
};

// The keys of story mode besides Return.
inline constexpr SDL_Keycode kHistoryKey = SDLK_PAGEUP;
inline constexpr SDL_Keycode kAutoForwardKey = SDLK_F5;
inline constexpr SDL_Keycode kSkipKey = SDLK_TAB;
inline constexpr SDL_Keycode kHideKey = SDLK_h;

// What the reader sees of a page's text, counted for auto-forward: markup
// markers and line breaks left out, each grapheme cluster one character.
std::size_t shown_characters(std::string_view text);

// The milliseconds a character of a page typed at `page_ms` takes at the
// player's `typing_speed`: 0 (all at once) for a speed of 0, never below 1 ms
// for a page that types.
std::int64_t player_typing_ms(std::int64_t page_ms, double typing_speed);

class StoryFlow final : public StoryMode {
  public:
    static constexpr std::int64_t user_text_speed = 40;

    StoryFlow(Display& display, Clock& clock, discord::Presence& presence, FontChain& fonts,
              StageLauncher run_rhythm_minigame, std::function<void()> read_ahead = {},
              StoryOptions options = {});

    void prepare() override;
    void begin() override;
    KeyResult handle_key(const Event& event, SDL_Surface& screen) override;
    KeyResult handle_event(const Event& event, SDL_Surface& screen) override;
    void draw(SDL_Surface& screen) override;
    // Keeps the pages read in their file.
    void end() override;

    std::size_t current_page() const { return current_page_; }
    const content::Variables& variables() const { return variables_; }
    const std::vector<std::string>& input_texts() const { return input_texts_; }
    std::size_t selected_input() const { return selected_input_; }
    const content::Json& pages() const { return pages_; }
    const TextManager& typewriter() const { return *typewriter_; }
    const reading::History& history() const { return history_; }
    // The history view while it is open.
    const HistoryView* history_view() const { return history_view_ ? &*history_view_ : nullptr; }
    bool auto_forward() const { return auto_forward_; }
    bool skipping() const { return skip_toggled_ || skip_held(); }
    bool box_hidden() const { return box_hidden_; }
    const reading::ReadPages& read_pages() const;

  private:
    // Leaves the page on screen for the next one: it counts as read and goes
    // into the history.
    void advance(const content::Json& page, content::PageKind kind);
    reading::ReadPages& read();
    reading::PageKey key_of(const content::Json& page, content::PageKind kind) const;
    bool skip_held() const { return ctrl_held_ != 0 || pad_skip_held_; }
    // Whether skipping passes over this page.
    bool skippable(const content::Json& page, content::PageKind kind) const;
    // At the start of a frame, before the page is drawn: skipping or
    // auto-forward may turn the page shown in the frames before.
    void turn_by_mode();
    void open_history();
    void save_read_pages();
    void draw_markers(SDL_Surface& screen);
    void make_input_buffers(const content::Json& page);
    void handle_input_key(const Event& event, content::Json& page);
    void draw_page(SDL_Surface& screen, content::Json& page);
    void draw_character_of(SDL_Surface& screen, const content::Json& page);
    // Starts reading the next page's background while this page is read.
    void read_ahead_background();
    void start_text(const content::Json& page);

    Display& display_;
    Clock& clock_;
    discord::Presence& presence_;
    FontChain& fonts_;
    StageLauncher run_rhythm_minigame_;
    std::function<void()> read_ahead_;  // starts reading what stages need
    StoryOptions options_;

    std::unique_ptr<BackgroundManager> backgrounds_;
    std::unique_ptr<TextManager> typewriter_;
    content::Json pages_;
    std::size_t current_page_ = 0;
    std::optional<std::size_t> last_page_;  // page whose text was started last
    std::vector<std::string> input_texts_;
    std::size_t selected_input_ = 0;
    content::Variables variables_;
    DrawCache draw_;               // the text box and fonts, read in every frame
    CharacterSprites characters_;  // the page's character, composed in every frame

    reading::History history_;
    std::unique_ptr<TextManager> history_text_;  // lays out the history's entries
    std::optional<HistoryView> history_view_;
    reading::ReadPages own_read_;  // without a file: this run's
    bool auto_forward_ = false;
    reading::AutoForwardTimer auto_timer_;
    std::size_t page_characters_ = 0;  // of the page whose text started last
    bool skip_toggled_ = false;
    int ctrl_held_ = 0;  // the Ctrl keys down: 1 left, 2 right
    bool pad_skip_held_ = false;
    bool box_hidden_ = false;
};

}  // namespace pelmarino::gui
