/*
 * Plays the story script page by page, turning keys, clicks and pad buttons into page turns, typed
 * answers, rhythm stages and reading modes. Handlers change the state, and draw() first lets
 * skipping or auto-forward turn the page and then paints it. Turns go through advance(), which
 * marks the page read, adds it to the history and moves current_page_. last_page_ is the page
 * whose text was last started, so a difference between the two tells draw_page() to set up a new
 * page. prepare() must run before the handlers and draw(), as it makes the objects and loads the
 * pages they use.
 */
#include "gui/story_flow.hpp"

#include "character_renderer.hpp"
#include "content/asset_paths.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/numeric.hpp"
#include "gui/shell.hpp"
#include "gui/widgets.hpp"
#include "rendering/markup.hpp"
#include "rendering/utf8.hpp"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace pelmarino::gui {

// The story script's reader, which story mode is made of.
using content::input_count;
using content::input_label;
using content::is_present;
using content::is_set;
using content::Json;
using content::kStoryFile;
using content::page_at;
using content::page_count;
using content::page_kind;
using content::PageKind;
using content::position_of;
using content::speaker_of;
using content::text_value;

namespace {

// Ignores case, so "Sudden" and "SUDDEN" match as well. The lambda takes unsigned char because
// std::tolower is undefined for negative values, which bytes of UTF-8 text can be where char is
// signed.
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

// The bit of a Ctrl key in the held set: 1 left, 2 right, 0 any other key.
int ctrl_bit(SDL_Keycode key) {
    return key == SDLK_LCTRL ? 1 : key == SDLK_RCTRL ? 2 : 0;
}

// These names go into the keys that tell read pages apart, so changing one changes the key of each
// page of that kind.
const char* kind_name(PageKind kind) {
    switch (kind) {
        case PageKind::game:
            return "game";
        case PageKind::input:
            return "input";
        case PageKind::dialogue:
            break;
    }
    return "dialogue";
}

// The count is one less than the entries grapheme_starts gives; empty text is answered first, so
// the unsigned subtraction is not reached for it.
std::size_t clusters(std::string_view text) {
    return text.empty() ? 0 : grapheme_starts(text).size() - 1;
}

}  // namespace

// Counts what the reader sees, line by line: colour and style markup is taken off and line breaks
// are not counted. For "ab\ncd" the lines are at 0 to 2 and 3 to 5, and the result is 4. The loop
// runs while start equals the size too, which handles empty text and a trailing line break as one
// empty line.
std::size_t shown_characters(std::string_view text) {
    std::size_t count = 0;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find('\n', start), text.size());
        for (const MarkupSegment& segment : split_markup(text.substr(start, end - start))) {
            count += clusters(parse_biu(segment.is_color ? segment.content : segment.text).text);
        }
        start = end + 1;
    }
    return count;
}

// Divides the page's delay by the player's speed: 30 ms at speed 2 gives 15, and at speed 4 it
// gives 7.5, rounded to 8. A speed of zero or less gives 0, and a page delay of zero or less is
// passed through unchanged.
std::int64_t player_typing_ms(std::int64_t page_ms, double typing_speed) {
    if (typing_speed == 1.0 || page_ms <= 0) {
        return page_ms;
    }
    if (typing_speed <= 0.0) {
        return 0;
    }
    const double ms = std::round(static_cast<double>(page_ms) / typing_speed);
    // The floor of 1 keeps a fast speed from turning a positive delay into 0: 1 ms at speed 4
    // rounds to 0 and becomes 1.
    return std::max<std::int64_t>(1, static_cast<std::int64_t>(ms));
}

// auto_forward_ is read from options_ because the parameter has been moved from by then, so
// options_ has to be declared before auto_forward_ in the class.
StoryFlow::StoryFlow(Display& display, Clock& clock, discord::Presence& presence, FontChain& fonts,
                     StageLauncher run_rhythm_minigame, std::function<void()> read_ahead,
                     StoryOptions options)
    : display_(display),
      clock_(clock),
      presence_(presence),
      fonts_(fonts),
      run_rhythm_minigame_(std::move(run_rhythm_minigame)),
      read_ahead_(std::move(read_ahead)),
      options_(std::move(options)),
      draw_(fonts),
      auto_forward_(options_.auto_forward) {}

void StoryFlow::begin() {
    // The hook is optional, and calling an empty std::function would throw.
    if (read_ahead_) {
        read_ahead_();
    }
}

void StoryFlow::prepare() {
    backgrounds_ = std::make_unique<BackgroundManager>(SCREEN_WIDTH, SCREEN_HEIGHT);
    typewriter_ = std::make_unique<TextManager>(clock_, fonts_, kGameFontPath, 24,
                                                TEXTBOX_WIDTH - 2 * TEXT_MARGIN);
    // The history gets a text manager of its own, with the same font, size and width as the
    // page's, so that showing old entries leaves the typing state of the current page alone.
    history_text_ = std::make_unique<TextManager>(clock_, fonts_, kGameFontPath, 24,
                                                  TEXTBOX_WIDTH - 2 * TEXT_MARGIN);
    pages_ = content::load_story(kStoryFile);
}

// Keeps what was read when the game is left in the middle of the story; reaching the last page or
// starting a stage saves as well.
void StoryFlow::end() {
    save_read_pages();
}

// Gives the caller's store when there is one, else a set held by this object, which
// save_read_pages() does not write anywhere. read() is the same choice for changing the set.
const reading::ReadPages& StoryFlow::read_pages() const {
    return options_.read_pages != nullptr ? options_.read_pages->pages() : own_read_;
}

reading::ReadPages& StoryFlow::read() {
    return options_.read_pages != nullptr ? options_.read_pages->pages() : own_read_;
}

void StoryFlow::save_read_pages() {
    if (options_.read_pages == nullptr) {
        return;
    }
    try {
        options_.read_pages->save();
    } catch (const std::exception& e) {
        // Losing what was read is no reason to stop the game.
        std::fprintf(stderr, "%s; the pages read are not kept\n", e.what());
    }
}

// Builds the key from the page's kind, speaker and text, or from its labels for a prompt: "Name"
// and "City" become "Name\nCity\n". Pages alike in these parts share a key, so reading one marks
// the other as read. It relies on current_page_ still being the index of `page`.
reading::PageKey StoryFlow::key_of(const Json& page, PageKind kind) const {
    if (kind == PageKind::input) {
        std::string labels;
        const std::size_t count = input_count(page, current_page_, kStoryFile);
        for (std::size_t i = 0; i < count; ++i) {
            labels += input_label(page, i, current_page_, kStoryFile) + "\n";
        }
        const auto speaker = page.find("speaker");
        return reading::page_key(kind_name(kind),
                                 speaker != page.end() && speaker->is_string()
                                     ? speaker->get_ref<const std::string&>()
                                     : std::string(),
                                 labels);
    }
    // The text goes in as written in the script, before variables are filled in, so the key does
    // not depend on the player's answers.
    return reading::page_key(kind_name(kind), speaker_of(page, current_page_, kStoryFile),
                             text_value(page, "text", "", current_page_, kStoryFile));
}

// Leaves the current page, whichever way it was finished. The key and the history entry have to be
// made before current_page_ moves, since their lookups use it as the page's index. For a prompt
// the answers are taken from input_texts_, so the caller may clear those only afterwards.
void StoryFlow::advance(const Json& page, PageKind kind) {
    read().mark(key_of(page, kind));
    reading::HistoryEntry entry;
    if (kind == PageKind::input) {
        for (std::size_t i = 0; i < input_texts_.size(); ++i) {
            entry.answers.emplace_back(input_label(page, i, current_page_, kStoryFile),
                                       input_texts_[i]);
        }
    } else {
        entry.speaker = speaker_of(page, current_page_, kStoryFile);
        // The history keeps the text with the variables as they are now; a later answer does not
        // change an old entry.
        entry.text =
            variables_.substitute_text(text_value(page, "text", "", current_page_, kStoryFile));
    }
    history_.add(std::move(entry));
    ++current_page_;
    box_hidden_ = false;
    auto_timer_.restart();
    // The last page has been left: skipping has nothing more to pass over, and the read pages are
    // saved now rather than at exit.
    if (current_page_ >= page_count(pages_, kStoryFile)) {
        skip_toggled_ = false;
        save_read_pages();
    }
}

// Prompts and game pages are not skippable even when read before, because they need the player.
bool StoryFlow::skippable(const Json& page, PageKind kind) const {
    return kind == PageKind::dialogue &&
           (options_.skip_unread || read_pages().contains(key_of(page, kind)));
}

// A view that exists is an open one: the handlers and draw() test history_view_, and resetting it
// closes the history.
void StoryFlow::open_history() {
    history_view_.emplace(history_, *history_text_, draw_.fonts);
}

// Makes one empty text for each box. An empty input_texts_ stands for buffers not made yet, which
// is what draw_page() and handle_input_key() test.
void StoryFlow::make_input_buffers(const Json& page) {
    input_texts_.assign(input_count(page, current_page_, kStoryFile), std::string());
    selected_input_ = 0;
}

KeyResult StoryFlow::handle_key(const Event& event, SDL_Surface& screen) {
    // Held or not is tracked on every page, so a Ctrl let go on a prompt
    // does not leave skipping on.
    ctrl_held_ |= ctrl_bit(event.key);
    // Past the last page no key has a use, and the caller is told to drop the other events of this
    // poll.
    if (current_page_ >= page_count(pages_, kStoryFile)) {
        return KeyResult::drop_rest;
    }
    // An open history takes the key before the page does, so a Return there cannot also turn the
    // page behind it.
    if (history_view_) {
        // Held Up / Down keep scrolling.
        if (history_view_->handle(event) == HistoryView::Outcome::close) {
            history_view_.reset();
        }
        return KeyResult::go_on;
    }
    Json& page = page_at(pages_, current_page_, kStoryFile);
    const PageKind kind = page_kind(page);
    // A held key is one press; a prompt's boxes take its repeats as text fields
    // do, for typing and Backspace, but never commit or move on one.
    if (event.repeat && (kind != PageKind::input || !is_editing_key(event))) {
        return KeyResult::go_on;
    }
    switch (kind) {
        // Any fresh key press starts the stage. The call returns when the stage is over, and only
        // then is the page left.
        case PageKind::game: {
            const std::string song =
                text_value(page, "song", "tutorial", current_page_, kStoryFile);
            presence_.set_presence({.details = "Playing Rhythm Game",
                                    .state = "Track: " + song,
                                    .small_image = "rhythm"});
            // The stage has the screen: the story's images not on it are let go.
            backgrounds_->release_unused();
            characters_.release_parts();
            // Saved before the stage takes over, so what was read up to here is kept even if the
            // stage does not return normally.
            save_read_pages();
            run_rhythm_minigame_(screen, song);
            presence_.set_presence(
                {.details = "Reading VN", .state = "Act Unknown", .small_image = "vn"});
            // Keys held when the stage began were let go in its loop.
            ctrl_held_ = 0;
            pad_skip_held_ = false;
            advance(page, kind);
            break;
        }
        case PageKind::input:
            handle_input_key(event, page);
            break;
        case PageKind::dialogue:
            if (box_hidden_) {
                box_hidden_ = false;  // the key only brings the box back
                // handle_key has already noted this press as held; clearing the bit again keeps a
                // Ctrl that brings the box back from also starting to skip.
                ctrl_held_ &= ~ctrl_bit(event.key);
                break;
            }
            switch (event.key) {
                case SDLK_RETURN:
                    // Return does one thing at a time: it stops toggled skipping, else completes
                    // the text being typed, else turns the page. A page still typing therefore
                    // takes two presses.
                    if (skip_toggled_) {
                        skip_toggled_ = false;  // a Return while skipping stops it
                    } else if (typewriter_->typing()) {
                        typewriter_->skip();
                    } else {
                        advance(page, kind);
                    }
                    break;
                case kHistoryKey:
                    open_history();
                    break;
                case kSkipKey:
                    skip_toggled_ = !skip_toggled_;
                    break;
                case kAutoForwardKey:
                    auto_forward_ = !auto_forward_;
                    // The wait starts afresh, so time spent on the page before the switch does not
                    // count towards turning it.
                    auto_timer_.restart();
                    break;
                case kHideKey:
                    box_hidden_ = true;
                    break;
                default:
                    break;
            }
            break;
    }
    return KeyResult::go_on;
}

// Handles what is not a key press: releases, the mouse and the pad. Releases are noted ahead of
// the early returns, so letting go while the history is open or on a prompt still ends held
// skipping.
KeyResult StoryFlow::handle_event(const Event& event, SDL_Surface& screen) {
    if (event.type == Event::Type::key_up) {
        // Clears just the released key's bit: with both Ctrl keys held the set is 3, and letting
        // go of the left one leaves 2.
        ctrl_held_ &= ~ctrl_bit(event.key);
    }
    if (event.type == Event::Type::pad_up && event.button == SDL_CONTROLLER_BUTTON_RIGHTSHOULDER) {
        pad_skip_held_ = false;
    }
    if (current_page_ >= page_count(pages_, kStoryFile)) {
        return KeyResult::go_on;
    }
    if (history_view_) {
        if (history_view_->handle(event) == HistoryView::Outcome::close) {
            history_view_.reset();
        }
        return KeyResult::go_on;
    }
    const bool press = event.type == Event::Type::mouse_down || event.type == Event::Type::pad_down;
    const Json& page = page_at(pages_, current_page_, kStoryFile);
    // Prompts and game pages do not react to clicks, the wheel or the pad buttons that arrive
    // here.
    if (page_kind(page) != PageKind::dialogue) {
        return KeyResult::go_on;
    }
    if (box_hidden_) {
        box_hidden_ = !press;  // a click or a button only brings the box back
        return KeyResult::go_on;
    }
    switch (event.type) {
        case Event::Type::mouse_down:
            if (event.mouse_button == SDL_BUTTON_LEFT) {
                // A left click is passed on as a Return press, so it follows the same steps: stop
                // skipping, complete the text, turn the page.
                return handle_key(Event::key_down(SDLK_RETURN, control_text(SDLK_RETURN)), screen);
            }
            box_hidden_ = event.mouse_button == SDL_BUTTON_MIDDLE;
            break;
        case Event::Type::mouse_wheel:
            // Turning the wheel up opens the history; turning it down does nothing while the page
            // is showing.
            if (event.wheel > 0) {
                open_history();
            }
            break;
        case Event::Type::pad_down:
            switch (event.button) {
                case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
                    open_history();
                    break;
                case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
                    pad_skip_held_ = true;
                    break;
                case SDL_CONTROLLER_BUTTON_Y:
                    box_hidden_ = true;
                    break;
                default:
                    break;
            }
            break;
        default:
            break;
    }
    return KeyResult::go_on;
}

// Moves between the boxes, edits the selected one or commits them all. The caller has already
// filtered out repeats of Up, Down and Return.
void StoryFlow::handle_input_key(const Event& event, Json& page) {
    // A key can reach an input page before its first frame made the buffers
    // (an earlier key of the same frame turned to it): make them now, as that
    // frame would have.
    if (input_texts_.empty()) {
        make_input_buffers(page);
    }
    const auto count = static_cast<std::int64_t>(input_texts_.size());
    // The selection wraps at both ends: with two boxes, Up from box 0 gives -1, which the floored
    // remainder turns into 1.
    if (event.key == SDLK_UP) {
        selected_input_ = static_cast<std::size_t>(
            mod_floor(static_cast<std::int64_t>(selected_input_) - 1, count));
    } else if (event.key == SDLK_DOWN) {
        selected_input_ = static_cast<std::size_t>(
            mod_floor(static_cast<std::int64_t>(selected_input_) + 1, count));
    } else if (handle_input_event(event, input_texts_, selected_input_)) {
        for (std::size_t i = 0; i < input_texts_.size(); ++i) {
            variables_.store(input_label(page, i, current_page_, kStoryFile), input_texts_[i]);
        }
        // The order matters: advance() copies the answers into the history, and clearing them then
        // makes the next prompt start with fresh boxes. `page` still refers to the prompt that was
        // answered, because advance() moves the index and not the pages.
        advance(page, PageKind::input);
        input_texts_.clear();
        page["inputs_done"] = true;
    }
}

// Turns at most one page a frame. The last_page_ test holds back until the current page has been
// set up by draw_page(), so skipping shows each page for a frame: at the shell's 30 fps, up to 30
// pages a second. An open history or a hidden box pauses both modes.
void StoryFlow::turn_by_mode() {
    if (history_view_ || box_hidden_ || last_page_ != current_page_ ||
        current_page_ >= page_count(pages_, kStoryFile)) {
        return;
    }
    const Json& page = page_at(pages_, current_page_, kStoryFile);
    const PageKind kind = page_kind(page);
    if (skipping()) {
        if (skippable(page, kind)) {
            advance(page, kind);
            return;
        }
        // Only the toggle is cleared here; the state of held keys and buttons follows their
        // releases.
        skip_toggled_ = false;  // a prompt, a game page or a page not read
    }
    if (auto_forward_ && kind == PageKind::dialogue) {
        // Typing is brought up to date first, so that the timer is asked about the text as it
        // stands now.
        typewriter_->update();
        if (auto_timer_.due(clock_.ticks_ms(), !typewriter_->typing(),
                            options_.voice_playing && options_.voice_playing(), page_characters_,
                            options_.auto_forward_delay_ms)) {
            advance(page, kind);
        }
    }
}

void StoryFlow::draw(SDL_Surface& screen) {
    // The history is drawn instead of the page, and returning here also keeps skipping and
    // auto-forward from turning pages behind it.
    if (history_view_) {
        history_view_->draw(screen);
        return;
    }
    turn_by_mode();
    if (current_page_ >= page_count(pages_, kStoryFile)) {
        draw_text(screen, draw_.fonts, "THE END",
                  {static_cast<int>(floor_div(SCREEN_WIDTH, 2)) - 80,
                   static_cast<int>(floor_div(SCREEN_HEIGHT, 2))},
                  {0, 0, 0, 255}, 48);
        return;
    }
    draw_page(screen, page_at(pages_, current_page_, kStoryFile));
}

// Paints from back to front: background, character, text box, then the prompt's boxes or the
// speaker and text. The first frame of a page also starts its text and looks ahead to the next
// background.
void StoryFlow::draw_page(SDL_Surface& screen, Json& page) {
    // The flash comes once a page: "flashed" is set in the loaded script in memory, and also when
    // reduced flashing leaves the picture out. The picture is presented at once and held for 500
    // ms, then the page is drawn over it.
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
    // A page skipping passes over shows its text whole and no crossfade.
    const bool passing = skipping() && !box_hidden_ && skippable(page, kind);
    // A page that names no background leaves the manager's current one in place.
    if (is_present(page, "background")) {
        const std::string name = text_value(page, "background", "", current_page_, kStoryFile);
        backgrounds_->set_background(name, !is_sudden(name));
    }
    // Has to come after set_background(), which may begin a fade, and before draw(), which would
    // show it.
    if (passing) {
        backgrounds_->finish_fade();
    }
    backgrounds_->draw(screen);
    if (is_present(page, "position")) {
        draw_character_of(screen, page);
    }
    // True in the first frame of a page. start_text() comes first because the skip() below acts on
    // the text it has just started.
    if (last_page_ != current_page_) {
        start_text(page);
        last_page_ = current_page_;
        read_ahead_background();
        if (passing) {
            typewriter_->skip();
        }
    }
    if (box_hidden_) {
        typewriter_->update();  // typing goes on behind
        return;
    }
    draw_textbox(screen, draw_.images);
    if (kind == PageKind::input) {
        // The boxes are stacked 60 pixels apart, at y 100, 160, 220 and so on, with the label to
        // the left of each.
        for (std::size_t i = 0; i < input_texts_.size(); ++i) {
            const int y = 100 + 60 * static_cast<int>(i);
            draw_text(screen, draw_.fonts, input_label(page, i, current_page_, kStoryFile) + ":",
                      {50, y});
            draw_input_box(screen, draw_.fonts, {150, y}, 300, 40, input_texts_.at(i),
                           i == selected_input_);
        }
        return;
    }
    const std::string speaker = speaker_of(page, current_page_, kStoryFile);
    draw_text(screen, draw_.fonts, speaker + ":",
              {TEXTBOX_X + TEXT_MARGIN, TEXTBOX_Y + TEXT_MARGIN});
    typewriter_->update();
    // The timer's answer is left unused here: turning is left to turn_by_mode() in a later frame,
    // so a page is not changed halfway through its drawing.
    if (auto_forward_ && kind == PageKind::dialogue) {
        // The wait begins in the frame the text shows whole.
        auto_timer_.due(clock_.ticks_ms(), !typewriter_->typing(),
                        options_.voice_playing && options_.voice_playing(), page_characters_,
                        options_.auto_forward_delay_ms);
    }
    typewriter_->draw(screen, TEXTBOX_X + TEXT_MARGIN, TEXTBOX_Y + TEXT_MARGIN + 30);
    draw_markers(screen);
}

void StoryFlow::draw_markers(SDL_Surface& screen) {
    // Skipping is named first, as turn_by_mode() also tries it before auto-forward; with neither
    // on, nothing is drawn.
    const char* marker = skipping() ? "SKIP" : auto_forward_ ? "AUTO" : nullptr;
    if (marker == nullptr) {
        return;
    }
    const Rect box{SCREEN_WIDTH - 110, 14, 90, 34};
    fill_rounded_rect(screen, box, {40, 36, 48, 255}, 8);
    draw_text(screen, draw_.fonts, marker, {box.x + 16, box.y + 4}, {255, 255, 255, 255}, 22);
}

// Asks for the next page's background while the current one is read. After the last page, or when
// the entry has another shape than expected, it does nothing and raises no error.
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

// A character that fails to render is logged and left out, and the rest of the page is still
// drawn. The call is made each frame, so the message repeats while the page is showing. A null
// sprite means there is nothing to draw.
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

// Runs once when a page is first drawn. A prompt gets empty text, which replaces what the page
// before it had left in the typewriter.
void StoryFlow::start_text(const Json& page) {
    if (page_kind(page) == PageKind::input) {
        typewriter_->start("", user_text_speed);
        return;
    }
    const std::string text =
        variables_.substitute_text(text_value(page, "text", "", current_page_, kStoryFile));
    // Counted after substitution, so the length of the player's own answers goes into the
    // auto-forward timing.
    page_characters_ = shown_characters(text);
    auto_timer_.restart();
    std::int64_t speed = user_text_speed;
    // The page's own speed replaces the default. A bad value is thrown again with the file and
    // page number added, and unlike a character error it is not caught here.
    if (is_present(page, "text_speed")) {
        try {
            speed = typing_speed_ms(page.at("text_speed"));
        } catch (const Error& e) {
            throw Error(std::string(kStoryFile) + ": page " + std::to_string(current_page_) + ": " +
                        e.what());
        }
    }
    // The player's setting is applied last, so it scales the page's own speed and the default
    // alike.
    typewriter_->start(text, player_typing_ms(speed, options_.typing_speed));
}

}  // namespace pelmarino::gui
