/*
 * Maps raw input events to menu commands, and gamepad presses to the keys that mean the same. Both
 * public functions take a pad button's meaning from button_command, so a button changed there
 * changes for the menus and for the story's keys together. Nothing is remembered between calls:
 * whether a key is being held comes from the event itself.
 */
#include "platform/menu_command.hpp"

#include <SDL_mouse.h>

namespace pelmarino {

namespace {

MenuCommand key_command(SDL_Keycode key) {
    switch (key) {
        case SDLK_UP:
            return MenuCommand::up;
        case SDLK_DOWN:
            return MenuCommand::down;
        case SDLK_LEFT:
            return MenuCommand::left;
        case SDLK_RIGHT:
            return MenuCommand::right;
        case SDLK_RETURN:
            return MenuCommand::confirm;
        case SDLK_ESCAPE:
            return MenuCommand::back;
        case SDLK_DELETE:
            return MenuCommand::clear;
        default:
            return MenuCommand::none;
    }
}

MenuCommand button_command(SDL_GameControllerButton button) {
    switch (button) {
        case SDL_CONTROLLER_BUTTON_DPAD_UP:
            return MenuCommand::up;
        case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
            return MenuCommand::down;
        case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
            return MenuCommand::left;
        case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
            return MenuCommand::right;
        case SDL_CONTROLLER_BUTTON_A:
        case SDL_CONTROLLER_BUTTON_START:
            return MenuCommand::confirm;
        case SDL_CONTROLLER_BUTTON_B:
        case SDL_CONTROLLER_BUTTON_BACK:
            return MenuCommand::back;
        default:
            return MenuCommand::none;
    }
}

// The commands a held key may repeat.
bool moves(MenuCommand command) {
    return command == MenuCommand::up || command == MenuCommand::down ||
           command == MenuCommand::left || command == MenuCommand::right;
}

}  // namespace

MenuCommand menu_command(const Event& event) {
    switch (event.type) {
        case Event::Type::key_down: {
            const MenuCommand command = key_command(event.key);
            // A held Down keeps giving down, while a held Return gives confirm on its first event
            // and none on the repeats, so one long press cannot confirm the next screen as well.
            return event.repeat && !moves(command) ? MenuCommand::none : command;
        }
        case Event::Type::pad_down:
            return button_command(event.button);
        case Event::Type::mouse_motion:
            return MenuCommand::point;
        case Event::Type::mouse_down:
            // Other mouse buttons ask nothing of a menu.
            return event.mouse_button == SDL_BUTTON_LEFT ? MenuCommand::click : MenuCommand::none;
        default:
            return MenuCommand::none;
    }
}

// Releases are translated as well as presses, so a reader that sees Return go down also sees it
// come up.
Event as_menu_key(const Event& event) {
    if (event.type != Event::Type::pad_down && event.type != Event::Type::pad_up) {
        return event;
    }
    SDL_Keycode key = SDLK_UNKNOWN;
    // Going through the command makes A and Start both become Return.
    switch (button_command(event.button)) {
        case MenuCommand::up:
            key = SDLK_UP;
            break;
        case MenuCommand::down:
            key = SDLK_DOWN;
            break;
        case MenuCommand::confirm:
            key = SDLK_RETURN;
            break;
        // Left, right and back have a command but no key here, so those buttons pass through
        // unchanged, still as pad events.
        default:
            return event;
    }
    // Only a key-down carries the key's text; a key-up has none.
    return event.type == Event::Type::pad_down ? Event::key_down(key, control_text(key))
                                               : Event::key_up(key);
}

}  // namespace pelmarino
