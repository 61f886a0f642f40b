#include "gui/story_flow.hpp"

#include "character_renderer.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/numeric.hpp"
#include "gui/shell.hpp"
#include "gui/widgets.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace pelmarino::gui {

namespace {

bool is_sudden(const std::string& name) {
    std::string lower = name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "sudden";
}

// A key that changes the selected box's text: anything but Return and the
// keys that pick a box.
bool is_editing_key(const Event& event) {
    return event.key != SDLK_RETURN && event.key != SDLK_UP && event.key != SDLK_DOWN;
}

}  // namespace

std::int64_t player_typing_ms(std::int64_t page_ms, double typing_speed) {
    if (typing_speed == 1.0 || page_ms <= 0) {
        return page_ms;
    }
    if (typing_speed <= 0.0) {
        return 0;
    }
    const double ms = std::round(static_cast<double>(page_ms) / typing_speed);
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(ms));
}

StoryFlow::StoryFlow(Display& display, Clock& clock, discord::Presence& presence, FontChain& fonts,
                     StageLauncher run_rhythm_minigame, std::function<void()> read_ahead,
                     StoryOptions options)
    : display_(display),
      clock_(clock),
      presence_(presence),
      fonts_(fonts),
      run_rhythm_minigame_(std::move(run_rhythm_minigame)),
      read_ahead_(std::move(read_ahead)),
      options_(options),
      draw_(fonts) {}

void StoryFlow::begin() {
    if (read_ahead_) {
        read_ahead_();
    }
}

void StoryFlow::prepare() {
    backgrounds_ = std::make_unique<BackgroundManager>(SCREEN_WIDTH, SCREEN_HEIGHT);
    typewriter_ = std::make_unique<TextManager>(clock_, fonts_, kGameFontPath, 24,
                                                TEXTBOX_WIDTH - 2 * TEXT_MARGIN);
    pages_ = load_story(kStoryPath);
}

void StoryFlow::make_input_buffers(const Json& page) {
    input_texts_.assign(input_count(page, current_page_, kStoryPath), std::string());
    selected_input_ = 0;
}

KeyResult StoryFlow::handle_key(const Event& event, SDL_Surface& screen) {
    if (current_page_ >= page_count(pages_, kStoryPath)) {
        return KeyResult::drop_rest;
    }
    Json& page = page_at(pages_, current_page_, kStoryPath);
    const PageKind kind = page_kind(page);
    // A held key is one press; a prompt's boxes take its repeats as text fields
    // do, for typing and Backspace, but never commit or move on one.
    if (event.repeat && (kind != PageKind::input || !is_editing_key(event))) {
        return KeyResult::go_on;
    }
    switch (kind) {
        case PageKind::game: {
            const std::string song =
                text_value(page, "song", "tutorial", current_page_, kStoryPath);
            presence_.set_presence({.details = "Playing Rhythm Game",
                                    .state = "Track: " + song,
                                    .small_image = "rhythm"});
            // The stage has the screen: the story's images not on it are let go.
            backgrounds_->release_unused();
            characters_.release_parts();
            run_rhythm_minigame_(screen, song);
            presence_.set_presence(
                {.details = "Reading VN", .state = "Act Unknown", .small_image = "vn"});
            ++current_page_;
            break;
        }
        case PageKind::input:
            handle_input_key(event, page);
            break;
        case PageKind::dialogue:
            if (event.key == SDLK_RETURN) {
                if (typewriter_->typing()) {
                    typewriter_->skip();
                } else {
                    ++current_page_;
                }
            }
            break;
    }
    return KeyResult::go_on;
}

void StoryFlow::handle_input_key(const Event& event, Json& page) {
    // A key can reach an input page before its first frame made the buffers
    // (an earlier key of the same frame turned to it): make them now, as that
    // frame would have.
    if (input_texts_.empty()) {
        make_input_buffers(page);
    }
    const auto count = static_cast<std::int64_t>(input_texts_.size());
    if (event.key == SDLK_UP) {
        selected_input_ = static_cast<std::size_t>(
            mod_floor(static_cast<std::int64_t>(selected_input_) - 1, count));
    } else if (event.key == SDLK_DOWN) {
        selected_input_ = static_cast<std::size_t>(
            mod_floor(static_cast<std::int64_t>(selected_input_) + 1, count));
    } else if (handle_input_event(event, input_texts_, selected_input_)) {
        for (std::size_t i = 0; i < input_texts_.size(); ++i) {
            variables_.store(input_label(page, i, current_page_, kStoryPath), input_texts_[i]);
        }
        input_texts_.clear();
        page["inputs_done"] = true;
        ++current_page_;
    }
}

void StoryFlow::draw(SDL_Surface& screen) {
    if (current_page_ >= page_count(pages_, kStoryPath)) {
        draw_text(screen, draw_.fonts, "THE END",
                  {static_cast<int>(floor_div(SCREEN_WIDTH, 2)) - 80,
                   static_cast<int>(floor_div(SCREEN_HEIGHT, 2))},
                  {0, 0, 0, 255}, 48);
        return;
    }
    draw_page(screen, page_at(pages_, current_page_, kStoryPath));
}

void StoryFlow::draw_page(SDL_Surface& screen, Json& page) {
    if (is_set(page, "glitch_menu_flash") && !is_set(page, "flashed")) {
        if (!options_.reduce_flashing) {
            draw_glitched_menu(screen, draw_.fonts);
            display_.present();
            clock_.delay_ms(500);
        }
        page["flashed"] = true;
    }
    const PageKind kind = page_kind(page);
    if (kind == PageKind::input && input_texts_.empty()) {
        make_input_buffers(page);
    }
    if (is_present(page, "background")) {
        const std::string name = text_value(page, "background", "", current_page_, kStoryPath);
        backgrounds_->set_background(name, !is_sudden(name));
    }
    backgrounds_->draw(screen);
    if (is_present(page, "position")) {
        draw_character_of(screen, page);
    }
    draw_textbox(screen, draw_.images);
    if (last_page_ != current_page_) {
        start_text(page);
        last_page_ = current_page_;
        read_ahead_background();
    }
    if (kind == PageKind::input) {
        for (std::size_t i = 0; i < input_texts_.size(); ++i) {
            const int y = 100 + 60 * static_cast<int>(i);
            draw_text(screen, draw_.fonts, input_label(page, i, current_page_, kStoryPath) + ":",
                      {50, y});
            draw_input_box(screen, draw_.fonts, {150, y}, 300, 40, input_texts_.at(i),
                           i == selected_input_);
        }
        return;
    }
    const std::string speaker = speaker_of(page, current_page_, kStoryPath);
    draw_text(screen, draw_.fonts, speaker + ":",
              {TEXTBOX_X + TEXT_MARGIN, TEXTBOX_Y + TEXT_MARGIN});
    typewriter_->update();
    typewriter_->draw(screen, TEXTBOX_X + TEXT_MARGIN, TEXTBOX_Y + TEXT_MARGIN + 30);
}

void StoryFlow::read_ahead_background() {
    // A look only: the next page is checked when it is shown.
    const std::size_t next = current_page_ + 1;
    if (!pages_.is_array() || next >= pages_.size() || !pages_[next].is_object()) {
        return;
    }
    const auto found = pages_[next].find("background");
    if (found != pages_[next].end() && found->is_string()) {
        backgrounds_->prefetch(found->get_ref<const std::string&>());
    }
}

void StoryFlow::draw_character_of(SDL_Surface& screen, const Json& page) {
    try {
        const auto [x, y] = position_of(page);
        const SDL_Surface* sprite = characters_.render(page);
        if (sprite) {
            blit(screen, *sprite, static_cast<int>(trunc_to_int(x)),
                 static_cast<int>(trunc_to_int(y)));
        }
    } catch (const std::exception& e) {
        log_line("[!] Character render error on page " + std::to_string(current_page_) + ": " +
                 e.what());
    }
}

void StoryFlow::start_text(const Json& page) {
    if (page_kind(page) == PageKind::input) {
        typewriter_->start("", user_text_speed);
        return;
    }
    const std::string text =
        variables_.substitute_text(text_value(page, "text", "", current_page_, kStoryPath));
    std::int64_t speed = user_text_speed;
    if (is_present(page, "text_speed")) {
        try {
            speed = typing_speed_ms(page.at("text_speed"));
        } catch (const Error& e) {
            throw Error(std::string(kStoryPath) + ": page " + std::to_string(current_page_) + ": " +
                        e.what());
        }
    }
    typewriter_->start(text, player_typing_ms(speed, options_.typing_speed));
}

}  // namespace pelmarino::gui
