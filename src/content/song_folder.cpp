/*
 * Builds the paths of a song's folder and chart, lists the songs that have one, and decides which
 * audio files a song plays from. The choice of audio and the messages to authors draw on the same
 * track names and the same extension list, so a format added to that list reaches both. Whether a
 * file exists is asked through the caller's function when choosing audio, but on the disk when
 * listing songs.
 */
#include "content/song_folder.hpp"
#include "core/utf8_path.hpp"

#include <algorithm>
#include <array>
#include <cctype>

namespace pelmarino::content {

namespace {

// The extensions of a song's one track, in the order the stage prefers them.
constexpr std::array<std::string_view, 2> kOneTrackExtensions{".mp3", ".ogg"};

std::string lowered(std::string_view text) {
    std::string out(text);
    // The character goes in as unsigned because std::tolower is undefined for negative values,
    // which bytes above 127 would be where char is signed.
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return out;
}

std::string one_track(const std::string& song_name, std::string_view extension) {
    return song_name + std::string(extension);
}

std::string two_tracks() {
    return std::string(kInstTrack) + " and " + kVoicesTrack;
}

}  // namespace

std::filesystem::path song_folder(const std::string& song_name) {
    return std::filesystem::path(SONGS_DIR) / song_name;
}

std::filesystem::path song_chart(const std::string& song_name) {
    return song_folder(song_name) / (song_name + ".json");
}

std::vector<std::string> songs_in(const std::filesystem::path& songs_dir) {
    namespace fs = std::filesystem;
    std::vector<std::string> songs;
    std::error_code ec;
    // An error while opening or stepping ends the walk without throwing: a missing folder gives an
    // empty list, and a later failure keeps the songs found so far.
    for (fs::directory_iterator it(songs_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = path_text(it->path().filename());
        // An error code apart from the loop's own, so that one entry that cannot be examined is
        // passed over and the walk goes on.
        std::error_code ignored;
        if (fs::is_regular_file(it->path() / (name + ".json"), ignored)) {
            songs.push_back(name);
        }
    }
    // A directory is walked in no promised order, so the sort is what makes the list the same each
    // time.
    std::sort(songs.begin(), songs.end());
    return songs;
}

std::vector<std::filesystem::path> song_audio_files(
    const std::filesystem::path& folder, const std::string& song_name,
    const std::function<bool(const std::filesystem::path&)>& is_file) {
    const auto inst = folder / kInstTrack;
    const auto voices = folder / kVoicesTrack;
    // Half a pair does not count: with Inst.ogg alone the search goes on to the single tracks.
    if (is_file(inst) && is_file(voices)) {
        return {inst, voices};
    }
    for (const std::string_view extension : kOneTrackExtensions) {
        if (const auto track = folder / one_track(song_name, extension); is_file(track)) {
            return {track};
        }
    }
    return {};
}

std::optional<std::string> one_track_name(const std::string& song_name,
                                          std::string_view extension) {
    // Lowered before the search, so ".OGG" is accepted and gives a name ending in ".ogg". The dot
    // is part of the match: "ogg" gives nothing.
    const std::string lower = lowered(extension);
    if (std::find(kOneTrackExtensions.begin(), kOneTrackExtensions.end(), lower) ==
        kOneTrackExtensions.end()) {
        return std::nullopt;
    }
    return one_track(song_name, lower);
}

std::string song_audio_needed(const std::string& song_name) {
    std::string text = "needs " + two_tracks();
    for (const std::string_view extension : kOneTrackExtensions) {
        text += ", or " + one_track(song_name, extension);
    }
    return text;
}

std::string song_audio_choices(const std::string& song_name) {
    std::string text;
    // Walks the list backwards, as authors are told of the .ogg first while the stage looks for
    // the .mp3 first.
    for (auto it = kOneTrackExtensions.rbegin(); it != kOneTrackExtensions.rend(); ++it) {
        text += (text.empty() ? "" : " or ") + one_track(song_name, *it);
    }
    return text + ", or " + two_tracks();
}

}  // namespace pelmarino::content
