// Where the game finds its files in a content folder, relative to it: the
// game reads them there and the content checker looks at the same places.
// The song folders have a module of their own (content/song_folder.hpp).
#pragma once

#include <string>
#include <string_view>

namespace pelmarino::content {

// The story script (content/story_script.hpp).
inline constexpr const char* kStoryFile = "story.json";

// The shell's own files.
inline constexpr const char* kIconPath = "assets/icons/icon32.png";
inline constexpr const char* kStartScreenPath = "assets/screens/all_singers.png";
inline constexpr const char* kGlitchedMenuPath = "assets/screens/gmenu.png";
inline constexpr const char* kTextBoxPath = "assets/icons/text_box.png";

// The menus' music: `{kMusicFolder}/{name}.{type}`; the title music is one of them.
inline constexpr const char* kMusicFolder = "assets/songs";
inline constexpr const char* kTitleSong = "quinsyhollow";
inline constexpr const char* kTitleSongType = "wav";
inline std::string song_file(std::string_view song_name, std::string_view song_type) {
    return std::string(kMusicFolder) + "/" + std::string(song_name) + "." + std::string(song_type);
}

// What story pages name: backgrounds by file name, characters by folder.
inline constexpr const char* kBackgroundsFolder = "assets/backgrounds";
inline constexpr const char* kCharactersFolder = "assets/characters";

// The video a chart's "vid" event plays when it names none.
inline constexpr std::string_view kDefaultVideoPath = "assets/video/default.mp4";

// The rhythm stage: its backdrop, its two singers and the note atlas.
inline constexpr const char* STAGE_BACKDROP = "assets/minigame/backgrounds/orvanfield.png";
inline constexpr const char* STAGE_OPPONENT = "grelwick";
inline constexpr const char* STAGE_PLAYER = "tamsorel";
inline constexpr const char* STAGE_NOTE_IMAGE = "assets/minigame/notes/NOTE_assets.png";
inline constexpr const char* STAGE_NOTE_XML = "assets/minigame/notes/NOTE_assets.xml";
inline constexpr const char* kStageCharactersFolder = "assets/minigame/characters";
// The stage test entry's layered backdrop.
inline constexpr const char* kStageTestBackdropFolder = "assets/minigame/backgrounds/lakeside";

// A singer's atlas without its extension: the image is {stem}.png, the frame
// list {stem}.xml.
inline std::string character_stem(std::string_view name) {
    return std::string(kStageCharactersFolder) + "/" + std::string(name);
}

}  // namespace pelmarino::content
