// A song folder of a content folder, `assets/minigame/songs/{song}/`: its
// chart `{song}.json` and its audio, either Inst.ogg with Voices.ogg (played
// together) or one track, `{song}.mp3` or `{song}.ogg` (played on the music
// stream). The stage plays from it, the content checker and the chart
// converter tell authors what to put in it, all in the words made here.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pelmarino::content {

inline constexpr const char* SONGS_DIR = "assets/minigame/songs";

// The two tracks of a song played together.
inline constexpr const char* kInstTrack = "Inst.ogg";
inline constexpr const char* kVoicesTrack = "Voices.ogg";

// A song's folder, `SONGS_DIR/{song_name}`, and its chart, `{song_name}.json` there.
std::filesystem::path song_folder(const std::string& song_name);
std::filesystem::path song_chart(const std::string& song_name);

// The songs of `songs_dir` (`SONGS_DIR` in a content folder): its folders that
// hold a chart named after them, sorted by name.
std::vector<std::string> songs_in(const std::filesystem::path& songs_dir);

// The files a song's audio plays from, as `is_file` finds them in `folder`:
// Inst.ogg and Voices.ogg when both are there, else `{song_name}.mp3`, else
// `{song_name}.ogg` (one track on the music stream, as the MP3); none when
// none of these is there.
std::vector<std::filesystem::path> song_audio_files(
    const std::filesystem::path& folder, const std::string& song_name,
    const std::function<bool(const std::filesystem::path&)>& is_file);

// The name a song's one track takes in its folder for a file with
// `extension` (".mp3", ".OGG", ...): `{song_name}.mp3` or `{song_name}.ogg`;
// nothing for a format the stage does not play as one track.
std::optional<std::string> one_track_name(const std::string& song_name, std::string_view extension);

// What a song folder without audio lacks:
// "needs Inst.ogg and Voices.ogg, or {song}.mp3, or {song}.ogg".
std::string song_audio_needed(const std::string& song_name);

// The audio an author can put in a song folder, the simplest first:
// "{song}.ogg or {song}.mp3, or Inst.ogg and Voices.ogg".
std::string song_audio_choices(const std::string& song_name);

}  // namespace pelmarino::content
