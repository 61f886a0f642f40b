// Keeps the sound libraries' own messages off standard error, which holds only
// the game's lines: ALSA's about a machine without a sound card (SDL then runs
// silent and the audio service says so in its own line) and the MP3 decoder's
// about damaged frames (the mixer skips them, or reports a file it cannot
// play through the game's error).
#pragma once

namespace pelmarino {

// Once, before the audio subsystem starts; later calls do nothing new.
void quiet_sound_libraries();

}  // namespace pelmarino
