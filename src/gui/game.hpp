// The game as a program: the real platform, window, clock, input, audio and
// presence, handed to the shell.
#pragma once

#include "gui/shell.hpp"

#include <functional>

namespace pelmarino::gui {

// The game (shell, story mode and stages) on the given platform services.
int run_game_with(ShellContext& context);

// Runs the whole game in the working directory; returns the exit status.
int run_game();

// Runs `body` on the real platform, window, clock, input, audio and presence.
int run_with_platform(const std::function<int(ShellContext&)>& body);

// Runs `body` and turns any failure into one line on standard error and
// status 1, so bad input never aborts or dumps core.
int guarded_main(const std::function<int()>& body);

}  // namespace pelmarino::gui
