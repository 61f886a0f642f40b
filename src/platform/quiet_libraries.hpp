// Keeps the libraries' own messages off standard error, which holds only the
// game's lines: ALSA's about a machine without a sound card (SDL then runs
// silent and the audio service says so in its own line) and SDL's log (such
// as its notice that sound goes to a file); what fails reaches the game
// through SDL's error text. The MP3 decoder is made quiet where the game makes
// it (platform/sound_file.cpp).
#pragma once

namespace pelmarino {

// Once, before SDL starts; later calls do nothing new.
void quiet_libraries();

}  // namespace pelmarino
