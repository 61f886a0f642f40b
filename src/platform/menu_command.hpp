// What a key, a gamepad button or the mouse asks of a screen that is a menu:
// the start menu, the settings screen, calibration's result. Every such screen
// reads its input through menu_command, so the same key or button does the
// same thing on each.
//
//   command   keyboard               gamepad          mouse
//   up        Up                     D-pad up
//   down      Down                   D-pad down
//   left      Left                   D-pad left
//   right     Right                  D-pad right
//   confirm   Return                 a, start
//   back      Escape                 b, back
//   clear     Delete
//   point                                             moving (at event.x, event.y)
//   click                                             the left button (at event.x, event.y)
//
// A held key's repeats move (up, down, left, right) but never confirm, go
// back or clear. The keypad's Enter is no Return here: in the story's prompts
// it types, as it always has.
#pragma once

#include "platform/events.hpp"

namespace pelmarino {

enum class MenuCommand { none, up, down, left, right, confirm, back, clear, point, click };

MenuCommand menu_command(const Event& event);

// The story reads keys: a gamepad's up, down and confirm buttons come back as
// the key-downs (and key-ups) of Up, Down and Return, so that a pad works the
// story's pages and prompts. Any other event, and any other button, comes
// back as it is.
Event as_menu_key(const Event& event);

}  // namespace pelmarino
