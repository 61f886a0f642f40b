// The demo's music: the title tune and the three stage songs. Each stage song
// is written once as bars of chords and sung melody; the same bars make the
// instrumental, the vocal line and the chart, so every note lies on the music.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace pelmarino::demo {

// One melody note, in sixteenth steps from the start of its bar.
struct MelodyNote {
    int step = 0;
    int length = 0;
    int midi = 0;
};

// "A4:2 C5:2 -:4": note name and octave (or - for a rest), then the length in
// sixteenths. The lengths of one bar must add up to 16.
std::vector<MelodyNote> parse_melody(const std::string& text);

enum class Singer { none, opponent, player, duet };

struct Bar {
    int bpm = 120;
    std::string chords;  // one or two chord names: "C", "Am F", "G7"
    Singer singer = Singer::none;
    std::string melody;         // the singer's line (the player's in a duet)
    std::string second_melody;  // the opponent's line in a duet
    std::optional<double> scroll_speed;
    bool drums = true;
};

struct ChartEvent {
    int bar = 0;
    std::string type;
    nlohmann::ordered_json first;
    nlohmann::ordered_json second;
};

struct SongPlan {
    std::string name;   // folder and file stem
    std::string title;  // display name kept in the chart
    double speed = 1.0;
    int key_root = 60;  // tonic, for turning pitches into arrows
    bool mp3 = false;   // one mixed MP3 instead of Inst.ogg + Voices.ogg
    std::vector<Bar> bars;
    std::vector<ChartEvent> events;
};

// The chart document of a song plan (the fnf chart format).
nlohmann::ordered_json build_chart(const SongPlan& plan);
// Renders and encodes the song's audio and writes its chart into `folder`.
void write_song(const SongPlan& plan, const std::filesystem::path& folder);
void write_title_tune(const std::filesystem::path& path);

// The songs of the demo.
SongPlan lanternhop();
SongPlan brambleway();
SongPlan morrowlark();

}  // namespace pelmarino::demo
