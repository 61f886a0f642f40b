/*
 * Runs the program's main loop on one thread: each pass fills the canvas, handles the polled
 * events, draws the menu or the story, presents the frame and waits for the next tick.
 * StartMenu::in_start_screen decides who gets an event and who draws; it starts true and nothing
 * here sets it back once the game begins. The story is driven in a fixed order: prepare() before
 * the loop, begin() when the game is started, then its handlers and draw(), and end() after the
 * last frame.
 */
#include "gui/shell.hpp"

#include "content/asset_paths.hpp"
#include "core/log.hpp"
#include "core/numeric.hpp"
#include "gui/widgets.hpp"
#include "platform/menu_command.hpp"

namespace pelmarino::gui {

namespace {

// Decodes and scales the file anew on each call and keeps neither surface, which suits a picture
// shown once. A screen redrawn each frame goes through DrawCache instead, as draw_start_screen
// does.
void draw_full_screen_image(SDL_Surface& screen, const char* path) {
    auto image = load_image(path, Alpha::opaque);
    auto scaled = scale(*image, SCREEN_WIDTH, SCREEN_HEIGHT, Filter::plain);
    blit(screen, *scaled, 0, 0);
}

}  // namespace

void load_song(Audio& audio, const std::string& song_name, const std::string& song_type,
               int loops) {
    audio.play_music(content::song_file(song_name, song_type), loops);
}

void draw_start_screen(SDL_Surface& screen, int selected_option,
                       const std::array<std::string, 3>& options, DrawCache& cache) {
    blit(screen,
         cache.images.get(content::kStartScreenPath, Alpha::opaque, SCREEN_WIDTH, SCREEN_HEIGHT,
                          Filter::plain),
         0, 0);
    // Rows are 70 pixels apart and 50 high, so the three boxes start at y 450, 520 and 590 with 20
    // pixels between them.
    for (int i = 0; i < static_cast<int>(options.size()); ++i) {
        draw_option_box(screen, cache.fonts, options[static_cast<std::size_t>(i)],
                        static_cast<int>(floor_div(SCREEN_WIDTH, 2)) - 600, 450 + 70 * i, 300, 50,
                        i == selected_option);
    }
}

// Draws without presenting: the caller has to present the canvas and hold it for as long as the
// picture should stay.
void draw_glitched_menu(SDL_Surface& screen, FontFileCache& fonts) {
    draw_full_screen_image(screen, content::kGlitchedMenuPath);
    const int centre = static_cast<int>(floor_div(SCREEN_WIDTH, 2));
    draw_text(screen, fonts, "Vessaly Club", {centre - 150, 100}, {255, 0, 0, 255}, 48);
    draw_text(screen, fonts, "St_rt", {centre - 100, 250}, {200, 0, 0, 255}, 32);
    draw_text(screen, fonts, "Load.chr [missing]", {centre - 100, 300}, {180, 0, 0, 255}, 32);
    draw_text(screen, fonts, "Exi__", {centre - 100, 350}, {255, 255, 255, 255}, 32);
}

// Changes the menu state and tells the caller what to do, but carries out none of it itself. Any
// option other than 0 and 1 counts as exit, so a new entry in start_options needs a case of its
// own here.
MenuAction apply_start_menu_key(StartMenu& menu, const Event& event) {
    const auto count = static_cast<std::int64_t>(start_options.size());
    switch (menu_command(event)) {
        case MenuCommand::up:
            // The floored remainder wraps upwards from the first row: 0 - 1 is -1, which gives 2
            // with three options. A plain % would give -1.
            menu.selected_option = static_cast<int>(mod_floor(menu.selected_option - 1, count));
            return MenuAction::none;
        case MenuCommand::down:
            menu.selected_option = static_cast<int>(mod_floor(menu.selected_option + 1, count));
            return MenuAction::none;
        case MenuCommand::confirm:
            switch (menu.selected_option) {
                case 0:
                    menu.in_start_screen = false;
                    return MenuAction::start_game;
                case 1:
                    return MenuAction::load_disabled;
                default:
                    return MenuAction::exit;
            }
        default:
            return MenuAction::none;
    }
}

int run_gui(ShellContext& context, StoryMode& story) {
    Display& display = context.display;
    display.set_caption("Pelmarino");
    {
        auto icon = load_image(content::kIconPath, Alpha::per_pixel);
        display.set_icon(*icon);
    }
    FrameLimiter frame_clock(context.clock);
    context.presence.set_presence({.details = "In Main Menu"});
    story.prepare();
    bool running = true;
    // One repeat after the first play, so the title song is heard twice and then ends.
    load_song(context.audio, content::kTitleSong, content::kTitleSongType, 1);

    StartMenu menu;
    DrawCache cache(context.fonts);
    // The loop draws to this one reference for its whole life, F11 toggles included, so the canvas
    // has to stay the same surface.
    SDL_Surface& screen = display.canvas();
    while (true) {
        fill(screen, {255, 255, 255, 255});
        for (const Event& polled : context.events.poll()) {
            if (polled.type == Event::Type::quit) {
                running = false;
                continue;
            }
            if (polled.is_key_down(SDLK_F11)) {
                display.toggle_fullscreen();
            }
            // Tested for each event, not once a frame: keys that follow the confirming one in the
            // same poll already go to the story.
            if (!menu.in_start_screen) {
                // The story reads keys; a pad's D-pad and a/start work its pages and prompts.
                const Event event = as_menu_key(polled);
                if (event.type != Event::Type::key_down) {
                    // Clicks, the wheel and the pad's other buttons: the reader's views.
                    if (story.handle_event(event, screen) == KeyResult::drop_rest) {
                        break;
                    }
                    continue;
                }
                // Story mode decides what a held key's repeats do.
                if (story.handle_key(event, screen) == KeyResult::drop_rest) {
                    break;
                }
                continue;
            }
            if (polled.repeat) {
                continue;  // a held key is one press on the menu
            }
            switch (apply_start_menu_key(menu, polled)) {
                case MenuAction::start_game:
                    context.presence.set_presence({.details = "Reading VN",
                                                   .state = "Act 1: Beginning",
                                                   .small_image = "vn",
                                                   .small_text = "Story Mode"});
                    story.begin();
                    break;
                case MenuAction::load_disabled: {
                    log_line("Load option is disabled.");
                    if (context.settings.reduce_flashing) {
                        break;  // no full-screen flash of the corrupted menu
                    }
                    // The picture is presented from inside the event loop, and the delay holds up
                    // input and drawing for half a second. The menu is drawn over it later in the
                    // same pass.
                    auto image = load_image(content::kGlitchedMenuPath, Alpha::opaque);
                    auto scaled = scale(*image, SCREEN_WIDTH, SCREEN_HEIGHT, Filter::plain);
                    blit(screen, *scaled, 0, 0);
                    display.present();
                    context.clock.delay_ms(500);
                    break;
                }
                case MenuAction::exit:
                    running = false;
                    break;
                case MenuAction::none:
                    break;
            }
        }
        if (menu.in_start_screen) {
            draw_start_screen(screen, menu.selected_option, start_options, cache);
        } else {
            story.draw(screen);
        }
        display.present();
        frame_clock.tick(kMenuFps);
        // Tested after the frame is presented, so a quit request still finishes the pass it came
        // in.
        if (!running) {
            break;
        }
    }
    story.end();
    return 0;
}

}  // namespace pelmarino::gui
