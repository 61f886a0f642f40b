// A stage's content written into a throw-away working folder: the note atlas,
// character atlases, backdrops, a chart and its audio, all tiny.
#pragma once

#include "../tools/atlas_fixture.hpp"
#include "click_track.hpp"
#include "content_dir.hpp"
#include "core/utf8_path.hpp"
#include "generator/audio.hpp"
#include "platform/image.hpp"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace pelmarino::testing_support {

// `one_ogg`: the song's own `{name}.ogg` alone; `mp3_and_ogg`: the MP3 with an
// unreadable `{name}.ogg` beside it, which the MP3 wins over.
enum class SongAudio { two_tracks, mp3, both, none, one_ogg, mp3_and_ogg };

// MPEG-1 layer III frames of silence (128 kbit/s, 44.1 kHz): a valid MP3.
inline std::string silent_mp3(int frames = 20) {
    std::string out;
    for (int i = 0; i < frames; ++i) {
        std::string frame(417, '\0');
        frame[0] = static_cast<char>(0xFF);
        frame[1] = static_cast<char>(0xFB);
        frame[2] = static_cast<char>(0x90);
        frame[3] = static_cast<char>(0x64);
        out += frame;
    }
    return out;
}

class StageContent {
  public:
    explicit StageContent(pelmarino::testing::ContentDir& dir) : dir_(dir) {}

    void write_atlas(const std::string& stem, const std::vector<FrameSpec>& frames) {
        const Atlas atlas = build_atlas(frames);
        dir_.write(stem + ".xml", atlas.xml);
        const auto png = dir_.path() / (stem + ".png");
        if (IMG_SavePNG(atlas.image.get(), utf8_path(png).c_str()) != 0) {
            ADD_FAILURE() << "IMG_SavePNG: " << IMG_GetError();
        }
    }

    // A character with one 20×40 frame per animation, colours from `first`.
    void write_character(const std::string& name, int first) {
        std::vector<FrameSpec> frames;
        for (const char* base : {"Idle", "Left", "Down", "Up", "Right"}) {
            frames.push_back({std::string(base) + "0000", 20, 40, palette(first++), {}});
        }
        write_atlas("assets/minigame/characters/" + name, frames);
    }

    void write_notes() { write_atlas("assets/minigame/notes/NOTE_assets", note_atlas_frames()); }

    // fnf chart: `player` and `opponent` are [time, lane 0-3, sustain] entries.
    void write_song(const std::string& name, const nlohmann::json& player,
                    const nlohmann::json& opponent, const nlohmann::json& events,
                    SongAudio audio = SongAudio::two_tracks) {
        nlohmann::json notes = nlohmann::json::array();
        for (const auto& entry : opponent) {
            notes.push_back(nlohmann::json::array({entry[0], entry[1].get<int>() + 4, entry[2]}));
        }
        for (const auto& entry : player) {
            notes.push_back(entry);
        }
        nlohmann::json section = nlohmann::json::object();
        section["sectionNotes"] = notes;
        section["mustHitSection"] = true;
        nlohmann::json song = nlohmann::json::object();
        song["bpm"] = 120;
        song["speed"] = 1.0;
        song["notes"] = nlohmann::json::array({section});
        song["events"] = events;
        nlohmann::json chart = nlohmann::json::object();
        chart["song"] = song;
        const std::string dir = "assets/minigame/songs/" + name + "/";
        dir_.write(dir + name + ".json", chart.dump());
        if (audio == SongAudio::two_tracks || audio == SongAudio::both) {
            write_tracks(name, pelmarino::demo::Buffer(0.1), pelmarino::demo::Buffer(0.1));
        }
        if (audio == SongAudio::mp3 || audio == SongAudio::mp3_and_ogg) {
            dir_.write(dir + name + ".mp3", silent_mp3());
        }
        if (audio == SongAudio::mp3_and_ogg) {
            dir_.write(dir + name + ".ogg", "not audio");
        }
        if (audio == SongAudio::one_ogg) {
            pelmarino::demo::write_ogg(dir_.path() / (dir + name + ".ogg"),
                                       pelmarino::demo::Buffer(0.1), false, 0.0f);
        }
        if (audio == SongAudio::both) {
            // Never read: the two tracks win. Unreadable, so reading it would fail.
            dir_.write(dir + name + ".mp3", "not audio");
        }
    }

    // The song's `Inst.ogg` (stereo) and `Voices.ogg` (mono, as vocals often are).
    void write_tracks(const std::string& name, const pelmarino::demo::Buffer& inst,
                      const pelmarino::demo::Buffer& voices) {
        const auto dir = dir_.path() / "assets/minigame/songs" / name;
        std::filesystem::create_directories(dir);
        pelmarino::demo::write_ogg(dir / "Inst.ogg", inst, false, 0.0f);
        pelmarino::demo::write_ogg(dir / "Voices.ogg", voices, true, 0.0f);
    }

  private:
    pelmarino::testing::ContentDir& dir_;
};

}  // namespace pelmarino::testing_support
