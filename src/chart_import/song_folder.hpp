// An imported chart made into a song of a content folder (content/song_folder.hpp
// says what a song folder holds): the song's name, the audio the source names
// (found beside the chart, never outside its folder), and the song folder
// written whole or not at all.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "chart_import/import_result.hpp"

namespace pelmarino::chart_import {

// A song name from a title: lower case ASCII letters and digits, every run of
// anything else one "-", none at either end ("Bring In!" gives "bring-in").
// Empty when the title has no letter or digit of ASCII.
std::string song_slug(const std::string& title);

// Whether `name` can name a song folder: letters, digits, "-", "_" and ".",
// starting with a letter or digit, so that it stays one folder below the songs.
bool is_song_name(const std::string& name);

// One file to copy into the song folder.
struct AudioCopy {
    std::filesystem::path from;
    std::string to;  // its name in the song folder
};

// The audio a song gets: what to copy, and how the report says so.
struct AudioPlan {
    std::vector<AudioCopy> copies;
    std::string line;  // "audio: ..."
};

// The copies for the audio files `report.audio_files` names, relative to the
// folder of `input`: one OGG or MP3 becomes `{song}.ogg` or `{song}.mp3`,
// Inst.ogg with Voices.ogg stay as they are. Throws an Error naming the file
// for a name that leads outside that folder, one that is there but no file,
// or a format the game does not play (with what to convert it to). No file
// named, or a named file that is not there: nothing to copy, and the line
// says what to put where (the content checker then reports the song without
// its audio).
AudioPlan plan_audio(const std::filesystem::path& input, const ImportReport& report,
                     const std::string& song, const std::filesystem::path& song_dir);

// Writes `chart` and copies `audio` into `song_dir`, which must not exist
// unless `replace`. Everything is written into a new folder beside it first
// and renamed into place, so that a failure leaves no partly written song and
// a replaced song stays whole until the new one is complete.
void write_song_folder(const std::filesystem::path& song_dir, const std::string& song,
                       const nlohmann::ordered_json& chart, const std::vector<AudioCopy>& audio,
                       bool replace);

}  // namespace pelmarino::chart_import
