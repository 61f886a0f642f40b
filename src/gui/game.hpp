// The game as a program: the real platform, window, clock, input, audio and
// presence, handed to the shell.
#pragma once

namespace pelmarino::gui {

// Runs the whole game in the working directory; returns the exit status.
int run_game();

// Runs `body` and turns any failure into one line on standard error and
// status 1, so bad input never aborts or dumps core.
int guarded_main(int (*body)());

}  // namespace pelmarino::gui
