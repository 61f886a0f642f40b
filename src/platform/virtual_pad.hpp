// A gamepad made of software: SDL's virtual joystick with the buttons of a game
// controller, plugged in while it lives. Its presses travel SDL's own event
// path, so a scripted run works every gamepad path without a device.
#pragma once

#include <SDL_gamecontroller.h>
#include <SDL_joystick.h>

#include <memory>

namespace pelmarino {

class VirtualPad {
  public:
    // Plugs the pad in; SDL reports it as a game controller being added.
    // Throws Error when SDL cannot make it. Needs the game-controller subsystem.
    VirtualPad();
    ~VirtualPad();
    VirtualPad(const VirtualPad&) = delete;
    VirtualPad& operator=(const VirtualPad&) = delete;

    // Presses or releases `button`; SDL reports it at its next event pump.
    void set(SDL_GameControllerButton button, bool down);
    // Pulls the pad out: SDL reports it removed. Nothing is pressed after.
    void unplug();
    bool plugged() const { return joystick_ != nullptr; }

  private:
    struct JoystickDeleter {
        void operator()(SDL_Joystick* j) const noexcept { SDL_JoystickClose(j); }
    };
    std::unique_ptr<SDL_Joystick, JoystickDeleter> joystick_;  // closed by unplug
};

}  // namespace pelmarino
