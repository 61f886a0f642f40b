// How long a song's audio file plays, read from the file itself (not from the
// sound device), so that a headless run on a manual clock knows when the song
// is over just as a run with sound does.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace pelmarino {

// The playing time of an Ogg Vorbis or MP3 file in whole ms; absent for a
// file that cannot be read or whose length the decoder cannot tell.
std::optional<std::int64_t> audio_length_ms(const std::filesystem::path& path);

}  // namespace pelmarino
