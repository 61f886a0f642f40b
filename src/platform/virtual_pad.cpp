#include "platform/virtual_pad.hpp"

#include "platform/sdl_ptrs.hpp"

#include <SDL.h>

namespace pelmarino {

VirtualPad::VirtualPad() {
    // Buttons in SDL's game-controller order: SDL maps button i of such a
    // pad to controller button i. Axes for the sticks and triggers.
    const int index = SDL_JoystickAttachVirtual(
        SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX, SDL_CONTROLLER_BUTTON_MAX, 0);
    if (index < 0) {
        throw_sdl_error("SDL_JoystickAttachVirtual");
    }
    joystick_.reset(SDL_JoystickOpen(index));
    if (!joystick_) {
        SDL_JoystickDetachVirtual(index);
        throw_sdl_error("SDL_JoystickOpen");
    }
}

VirtualPad::~VirtualPad() {
    unplug();
}

void VirtualPad::set(SDL_GameControllerButton button, bool down) {
    if (joystick_) {
        SDL_JoystickSetVirtualButton(joystick_.get(), button, down ? SDL_PRESSED : SDL_RELEASED);
    }
}

void VirtualPad::unplug() {
    if (!joystick_) {
        return;
    }
    // The device index of a virtual pad may have moved since it was plugged in.
    const SDL_JoystickID id = SDL_JoystickInstanceID(joystick_.get());
    joystick_.reset();
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        if (SDL_JoystickGetDeviceInstanceID(i) == id) {
            SDL_JoystickDetachVirtual(i);
            return;
        }
    }
}

}  // namespace pelmarino
