/*
 * Turns songs written bar by bar as chord names and melody text into audio files and JSON charts.
 * The parsers place notes on a grid of sixteen steps per bar, and the timeline gives each bar its
 * start in seconds, even when the tempo changes. The chart and the sound are built from the same
 * timeline and the same melody text, which keeps arrows and singing together. Notes are first
 * added into buffers; reverb, levelling and encoding must come after the last one. The title tune
 * shares the parser and the accompaniment but has no chart.
 */
#include "music.hpp"

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>

#include "audio.hpp"
#include "core/error.hpp"

namespace pelmarino::demo {
namespace {

using Json = nlohmann::ordered_json;

// Gives the MIDI number, with C4 as 60: "Bb4" is 11 - 1 + 12 * 5 = 70. The size check guarantees
// that name[1] exists before it is tested for a sharp or flat. An octave that is not a number
// makes std::stoi throw its own exception instead of Error.
int note_number(const std::string& name) {
    static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                             {'G', 7}, {'A', 9}, {'B', 11}};
    if (name.size() < 2 || !base.contains(name[0])) {
        throw Error("melody: bad note name '" + name + "'");
    }
    int n = base.at(name[0]);
    std::size_t i = 1;
    if (name[i] == '#') {
        ++n;
        ++i;
    } else if (name[i] == 'b') {
        --n;
        ++i;
    }
    return n + 12 * (std::stoi(name.substr(i)) + 1);
}

// Intervals count semitones above the root, so Am is root 9 with 0, 3, 7.
struct Chord {
    int root = 0;  // pitch class
    std::vector<int> intervals;
};

// Splits the name into a letter, an optional accidental and a quality that must match one of the
// listed suffixes exactly. For "Bb" the letter gives 11, the flat lowers it to 10, and the empty
// rest selects a major triad.
Chord parse_chord(const std::string& name) {
    static const std::map<char, int> base = {{'C', 0}, {'D', 2}, {'E', 4}, {'F', 5},
                                             {'G', 7}, {'A', 9}, {'B', 11}};
    if (name.empty() || !base.contains(name[0])) {
        throw Error("chords: bad chord name '" + name + "'");
    }
    Chord c;
    c.root = base.at(name[0]);
    std::string rest = name.substr(1);
    if (!rest.empty() && (rest[0] == 'b' || rest[0] == '#')) {
        c.root += rest[0] == 'b' ? -1 : 1;
        rest = rest.substr(1);
    }
    // Wraps the two accidentals that leave the octave: Cb is -1 and becomes 11, B# is 12 and
    // becomes 0.
    c.root = (c.root + 12) % 12;
    if (rest.empty()) {
        c.intervals = {0, 4, 7};
    } else if (rest == "m") {
        c.intervals = {0, 3, 7};
    } else if (rest == "7") {
        c.intervals = {0, 4, 7, 10};
    } else if (rest == "maj7") {
        c.intervals = {0, 4, 7, 11};
    } else if (rest == "m7") {
        c.intervals = {0, 3, 7, 10};
    } else if (rest == "sus4") {
        c.intervals = {0, 5, 7};
    } else {
        throw Error("chords: unknown chord quality in '" + name + "'");
    }
    return c;
}

// A single chord lasts the whole bar, while two chords, as in "F G", take half a bar each.
std::vector<Chord> bar_chords(const std::string& text) {
    std::istringstream in(text);
    std::vector<Chord> out;
    std::string word;
    while (in >> word) {
        out.push_back(parse_chord(word));
    }
    if (out.empty() || out.size() > 2) {
        throw Error("chords: a bar needs one or two chords, got '" + text + "'");
    }
    return out;
}

// Close voicing of a chord with its lowest note at or above `floor`.
std::vector<int> voicing(const Chord& c, int floor) {
    // Each note climbs by octaves on its own, so the result keeps the order of the chord, not of
    // pitch. C major over a floor of 55 gives 60, 64, 55, with the fifth at the bottom.
    std::vector<int> notes;
    for (int i : c.intervals) {
        int n = c.root + i;
        while (n < floor) {
            n += 12;
        }
        notes.push_back(n);
    }
    return notes;
}

// Holds one start time per bar; the end is the moment at which a further bar would begin.
struct Timeline {
    std::vector<double> bar_start;  // seconds
    double end = 0;
};

// Adds up bar lengths because the tempo may differ from bar to bar. Four beats last 2 s at 120 bpm
// and about 1.714 s at 140 bpm, so a start time can't be computed from the index alone.
Timeline timeline(const std::vector<Bar>& bars) {
    Timeline t;
    double at = 0;
    for (const Bar& b : bars) {
        t.bar_start.push_back(at);
        at += 4 * 60.0 / b.bpm;
    }
    t.end = at;
    return t;
}

// Length of a sixteenth, the unit of all note positions: 0.125 s at 120 bpm. Sixteen of them equal
// the bar length used in the timeline.
double step_seconds(const Bar& b) {
    return 60.0 / b.bpm / 4;
}

// Accompaniment of one bar: electric piano off-beats, walking bass, drums.
void accompany(Buffer& inst, const Bar& bar, double start, int index, bool last_of_phrase,
               double bell_gain) {
    const double st = step_seconds(bar);
    const std::vector<Chord> chords = bar_chords(bar.chords);
    // Works in halves of eight steps. A bar with one chord plays the same pattern twice, and one
    // with two chords switches at step 8.
    for (int half = 0; half < 2; ++half) {
        const Chord& c = chords[chords.size() == 1 ? 0 : static_cast<std::size_t>(half)];
        const double h0 = start + half * 8 * st;
        // piano: a stab on the beat, then off-beat comping
        for (int s : {0, 2, 6}) {
            const double len = s == 0 ? 1.5 * st : 1.6 * st;
            int voice = 0;
            for (int n : voicing(c, 55)) {
                // Successive chord notes start 6 ms apart, like a quick roll, and move from left
                // to right: the pan runs -0.35, -0.10, 0.15 and, for a fourth note, 0.40.
                add_epiano(inst, h0 + s * st + voice * 0.006, len, midi_hz(n),
                           s == 0 ? 0.075 : 0.06, -0.35 + 0.25 * voice);
                ++voice;
            }
        }
        // bass: root, fifth, then a step towards the next root
        const int root = 36 + c.root;
        // Steps 0, 4 and 6 of the half bar carry the bass. Over a C chord the notes are 36, 43 and
        // 48.
        add_bass(inst, h0, 3 * st, midi_hz(root), 0.34);
        add_bass(inst, h0 + 4 * st, 1.6 * st, midi_hz(root + 7), 0.28);
        add_bass(inst, h0 + 6 * st, 1.6 * st, midi_hz(root + 12), 0.22);
        // A gain of zero leaves the bells out. Otherwise four of them walk through the chord on
        // every second step; a triad has only three notes, so the fourth bell wraps round to the
        // first.
        if (bell_gain > 0) {
            const std::vector<int> v = voicing(c, 72);
            for (int k = 0; k < 4; ++k) {
                add_bell(inst, h0 + k * 2 * st, st,
                         midi_hz(v[static_cast<std::size_t>(k) % v.size()]), bell_gain,
                         k % 2 == 0 ? -0.5 : 0.5);
            }
        }
    }
    // Leaving here keeps piano, bass and bells, so a bar without drums still has its harmony.
    if (!bar.drums) {
        return;
    }
    // Seeds depend only on bar and step, which makes the drums repeatable. The largest offset
    // within a bar is 15 + 11 = 26, well below 131, so the seeds of two bars never overlap.
    const auto seed = static_cast<unsigned>(index * 131);
    for (int s = 0; s < 16; ++s) {
        const double t = start + s * st;
        // Odd bars get an extra kick at step 10, which turns the beat into a pattern of two bars.
        if (s == 0 || s == 8 || (s == 10 && index % 2 == 1)) {
            add_kick(inst, t, 0.55);
        }
        if (s == 4 || s == 12) {
            add_snare(inst, t, 0.3, seed + static_cast<unsigned>(s));
            add_clap(inst, t, 0.12, seed + static_cast<unsigned>(s) + 7);
        }
        if (s % 2 == 0) {
            // Among the even steps the off-beats 2, 6, 10 and 14 are the louder ones. The flag is
            // set only on step 14 of every fourth bar.
            add_hat(inst, t, s % 4 == 2 ? 0.13 : 0.08, s == 14 && index % 4 == 3,
                    seed + static_cast<unsigned>(s) + 3);
        } else {
            add_hat(inst, t, 0.035, false, seed + static_cast<unsigned>(s) + 5);
        }
        // A short fill leads into the next phrase: snares on steps 13, 14 and 15 grow from 0.16
        // through 0.21 to 0.26.
        if (last_of_phrase && s >= 13) {
            add_snare(inst, t, 0.16 + 0.05 * (s - 13), seed + static_cast<unsigned>(s) + 11);
        }
    }
}

// Counts steps of the major scale from the key root, seven to the octave. A note between two scale
// steps takes the lower one. With root 60, E5 (76) is 16 semitones up: one octave plus degree 2,
// so 9.
int scale_degree(int midi, int key_root) {
    static const int degree_of[12] = {0, 0, 1, 1, 2, 3, 3, 4, 4, 5, 5, 6};
    const int rel = midi - key_root;
    // Integer division in C++ rounds towards zero, so notes below the root need their own branch
    // to round down. One semitone below gives octave -1 and degree 6, which is -7 + 6 = -1.
    const int octave = rel >= 0 ? rel / 12 : -((-rel + 11) / 12);
    return octave * 7 + degree_of[((rel % 12) + 12) % 12];
}

// The arrow of a sung note follows its place in the scale, so a rising line
// walks across the lanes and a repeated note keeps its arrow.
int direction_of(int midi, int key_root) {
    // The second modulo keeps the lane in 0 to 3 for negative degrees: -1 becomes 3. In C major,
    // E5, G5, A5 have degrees 9, 11, 12 and so lanes 1, 3, 0.
    return ((scale_degree(midi, key_root) % 4) + 4) % 4;
}

// Six steps or more always make a hold; four or five do so only before a rest or at the end of the
// line. Rests are not in the list and show up as a gap between one note's end and the next note's
// step. The end test comes first so that line[i + 1] is never read past the last note.
bool is_hold(const std::vector<MelodyNote>& line, std::size_t i) {
    const MelodyNote& n = line[i];
    if (n.length >= 6) {
        return true;
    }
    const bool rest_after = i + 1 == line.size() || line[i + 1].step > n.step + n.length;
    return n.length >= 4 && rest_after;
}

// Keeps three decimals, so a sixteenth at 140 bpm is written as 107.143 instead of a long
// fraction.
Json round_ms(double ms) {
    return std::round(ms * 1000.0) / 1000.0;
}

// Adds one melody line to the voice buffer. Each note sounds for 92 % of its length, which leaves
// a small gap so that repeated notes stay apart. The vowels cycle note by note and start over with
// each call; a note of six steps or more also gets the next vowel of the cycle as its second.
void sing(Buffer& voices, const std::vector<MelodyNote>& line, const Bar& bar, double start,
          int transpose, bool low_voice, double pan) {
    const double st = step_seconds(bar);
    static const Vowel high[] = {Vowel::a, Vowel::e, Vowel::a, Vowel::o};
    static const Vowel low[] = {Vowel::o, Vowel::a, Vowel::u, Vowel::o};
    std::size_t k = 0;
    for (const MelodyNote& n : line) {
        const Vowel* cycle = low_voice ? low : high;
        const Vowel v0 = cycle[k % 4];
        const Vowel v1 = cycle[(k + 1) % 4];
        add_voice(voices, start + n.step * st, n.length * st * 0.92, midi_hz(n.midi + transpose),
                  low_voice ? 0.5 : 0.42, pan, v0, n.length >= 6 ? v1 : v0);
        ++k;
    }
}

}  // namespace

// Reads tokens of the form name:length, with "-" for a rest. Every token moves the step on, but
// only notes are stored: "F5:8 C5:2 A4:2 F4:4" gives steps 0, 8, 10 and 12.
std::vector<MelodyNote> parse_melody(const std::string& text) {
    std::istringstream in(text);
    std::vector<MelodyNote> out;
    std::string token;
    int step = 0;
    while (in >> token) {
        const auto colon = token.find(':');
        if (colon == std::string::npos) {
            throw Error("melody: token '" + token + "' has no length");
        }
        const int length = std::stoi(token.substr(colon + 1));
        const std::string name = token.substr(0, colon);
        if (name != "-") {
            out.push_back({step, length, note_number(name)});
        }
        step += length;
    }
    // Lengths must fill the bar exactly, or later notes would drift off the grid. Empty text adds
    // up to 0 and throws as well, which is why callers skip the melody of bars without a singer.
    if (step != 16) {
        throw Error("melody: bar '" + text + "' lasts " + std::to_string(step) +
                    " sixteenths instead of 16");
    }
    return out;
}

// Writes one section per bar, with times in milliseconds from the start of the song. Needs at
// least one bar, as the song's tempo comes from the first.
Json build_chart(const SongPlan& plan) {
    const Timeline tl = timeline(plan.bars);
    Json sections = Json::array();
    int running_bpm = plan.bars.empty() ? 120 : plan.bars.front().bpm;
    for (std::size_t i = 0; i < plan.bars.size(); ++i) {
        const Bar& bar = plan.bars[i];
        const double start_ms = tl.bar_start[i] * 1000.0;
        const double step_ms = step_seconds(bar) * 1000.0;
        Json notes = Json::array();
        auto add_line = [&](const std::string& melody, int lane_offset) {
            const std::vector<MelodyNote> line = parse_melody(melody);
            for (std::size_t k = 0; k < line.size(); ++k) {
                const MelodyNote& n = line[k];
                // The hold ends one step before the note does, leaving time to release the key.
                // Twelve steps at 120 bpm give 11 * 125 = 1375 ms; a plain tap has 0.
                const double sustain = is_hold(line, k) ? (n.length - 1) * step_ms : 0.0;
                notes.push_back(Json::array({round_ms(start_ms + n.step * step_ms),
                                             direction_of(n.midi, plan.key_root) + lane_offset,
                                             round_ms(sustain)}));
            }
        };
        // Lanes 0-3 belong to the player in a must-hit section, to the opponent otherwise.
        bool must_hit = false;
        switch (bar.singer) {
            case Singer::none:
                // A bar without a singer keeps the side of the bar before it. Reading
                // sections.back() is valid because every earlier pass has pushed its section and
                // the i > 0 test excludes the first bar.
                must_hit = i > 0 && sections.back()["mustHitSection"].get<bool>();
                break;
            case Singer::opponent:
                add_line(bar.melody, 0);
                break;
            case Singer::player:
                must_hit = true;
                add_line(bar.melody, 0);
                break;
            case Singer::duet:
                must_hit = true;
                add_line(bar.melody, 0);
                // The duet counts as a must-hit section, so an offset of 4 puts the second melody
                // on the opponent's lanes 4 to 7. Its notes follow the whole first line, so the
                // list is not sorted by time.
                add_line(bar.second_melody, 4);
                break;
        }
        Json section;
        section["lengthInSteps"] = 16;
        section["mustHitSection"] = must_hit;
        section["bpm"] = bar.bpm;
        // Compares with the previous bar. The first bar never reports a change, since the running
        // value starts at its own tempo.
        section["changeBPM"] = bar.bpm != running_bpm;
        running_bpm = bar.bpm;
        if (bar.scroll_speed) {
            section["scrollSpeed"] = *bar.scroll_speed;
        }
        section["sectionNotes"] = std::move(notes);
        sections.push_back(std::move(section));
    }
    Json events = Json::array();
    for (const ChartEvent& e : plan.events) {
        // Events are placed by bar index, and at() throws if the index lies past the last bar.
        const double at = tl.bar_start.at(static_cast<std::size_t>(e.bar)) * 1000.0;
        events.push_back(
            Json::array({round_ms(at), Json::array({Json::array({e.type, e.first, e.second})})}));
    }
    Json song;
    song["song"] = plan.title;
    song["bpm"] = plan.bars.front().bpm;
    song["speed"] = plan.speed;
    // Must agree with write_song, which mixes the voices into the single MP3 and writes a separate
    // voice track only in the other case.
    song["needsVoices"] = !plan.mp3;
    song["player1"] = "tamsorel";
    song["player2"] = "grelwick";
    song["notes"] = std::move(sections);
    song["events"] = std::move(events);
    Json doc;
    doc["song"] = std::move(song);
    return doc;
}

// Renders the backing and the voices into two buffers of equal length, so that each can have its
// own reverb and they can still be mixed frame by frame. The extra 2.5 s hold the closing chord
// and its echo. The plan needs at least one bar.
void write_song(const SongPlan& plan, const std::filesystem::path& folder) {
    const Timeline tl = timeline(plan.bars);
    Buffer inst(tl.end + 2.5);
    Buffer voices(tl.end + 2.5);
    for (std::size_t i = 0; i < plan.bars.size(); ++i) {
        const Bar& bar = plan.bars[i];
        const double start = tl.bar_start[i];
        // A change of singer in the next bar ends the phrase and brings the snare fill. The last
        // bar has no successor and gets none.
        const bool phrase_end = i + 1 < plan.bars.size() && plan.bars[i + 1].singer != bar.singer;
        accompany(inst, bar, start, static_cast<int>(i), phrase_end,
                  bar.singer == Singer::none ? 0.06 : 0.0);
        switch (bar.singer) {
            case Singer::none:
                break;
            case Singer::opponent:
                // The opponent sings two octaves below the written line and the player one: a
                // written E5 (76) sounds as 52 or 64. The chart keeps the written pitch, so this
                // shift does not move any arrows.
                sing(voices, parse_melody(bar.melody), bar, start, -24, true, 0.25);
                break;
            case Singer::player:
                sing(voices, parse_melody(bar.melody), bar, start, -12, false, -0.25);
                break;
            case Singer::duet:
                sing(voices, parse_melody(bar.melody), bar, start, -12, false, -0.25);
                sing(voices, parse_melody(bar.second_melody), bar, start, -24, true, 0.25);
                break;
        }
    }
    // the last chord rings out
    const Bar& last = plan.bars.back();
    // If the last bar has two chords, the second one is held.
    for (int n : voicing(bar_chords(last.chords).back(), 55)) {
        add_epiano(inst, tl.end, 1.5, midi_hz(n), 0.08, 0.0);
    }
    add_kick(inst, tl.end, 0.5);
    // Runs after the closing chord is in, so that it echoes too, and before mixing, because the
    // two tracks get different amounts.
    reverb(inst, 0.18);
    reverb(voices, 0.3, 0.82);
    std::filesystem::create_directories(folder);
    if (plan.mp3) {
        Buffer mix = inst;
        mix.mix_in(voices, 1.1);
        master(mix);
        write_mp3(folder / (plan.name + ".mp3"), mix);
    } else {
        // both tracks share one gain so that their balance survives
        Buffer mix = inst;
        mix.mix_in(voices, 1.0);
        // Starting just above zero keeps the division below finite when the song is silent.
        float top = 1e-6f;
        for (std::size_t i = 0; i < mix.frames(); ++i) {
            top = std::max({top, std::abs(mix.left[i]), std::abs(mix.right[i])});
        }
        // The peak is taken from the sum, which can be louder than either track. A peak of 1.7
        // gives a gain of 0.5, so both files played together reach 0.85.
        const double g = 0.85 / top;
        for (Buffer* b : {&inst, &voices}) {
            for (std::size_t i = 0; i < b->frames(); ++i) {
                b->left[i] = static_cast<float>(b->left[i] * g);
                b->right[i] = static_cast<float>(b->right[i] * g);
            }
        }
        write_ogg(folder / "Inst.ogg", inst, false, 0.3f);
        write_ogg(folder / "Voices.ogg", voices, true, 0.2f);
    }
    std::ofstream chart(folder / (plan.name + ".json"));
    chart << build_chart(plan).dump(1) << '\n';
    // One test covers a failed open too, because a stream that did not open ignores what is
    // written to it.
    if (!chart) {
        throw Error((folder / (plan.name + ".json")).string() + ": write failed");
    }
}

void write_title_tune(const std::filesystem::path& path) {
    // F major, 120 bpm, 16 bars that loop back into their start.
    struct TitleBar {
        const char* chords;
        const char* melody;
    };
    const TitleBar bars[] = {
        {"F", "A4:2 C5:2 F5:4 E5:2 D5:2 C5:4"},     {"Dm", "D5:2 E5:2 F5:2 D5:2 A4:6 -:2"},
        {"Bb", "Bb4:2 D5:2 F5:4 G5:2 F5:2 D5:4"},   {"C", "C5:2 D5:2 E5:2 G5:2 C5:4 -:4"},
        {"F", "A4:2 C5:2 F5:4 A5:4 G5:2 F5:2"},     {"Am", "E5:4 C5:2 E5:2 A5:6 -:2"},
        {"Bb C", "D5:2 F5:2 Bb5:4 G5:2 E5:2 C5:4"}, {"F", "F5:12 -:4"},
        {"Bb", "F5:2 G5:2 A5:2 Bb5:2 A5:4 F5:4"},   {"F", "A5:2 G5:2 F5:2 C5:2 F5:8"},
        {"Gm", "Bb4:2 D5:2 G5:4 F5:2 D5:2 Bb4:4"},  {"C7", "C5:2 E5:2 G5:4 Bb5:4 A5:2 G5:2"},
        {"F", "A5:4 F5:2 C5:2 A4:4 C5:4"},          {"Dm", "D5:2 F5:2 A5:4 G5:2 F5:2 D5:4"},
        {"Gm C", "G5:4 Bb5:4 A5:4 G5:4"},           {"F", "F5:8 C5:2 A4:2 F4:4"},
    };
    const double st = 60.0 / 120 / 4;
    const double bar_len = 16 * st;
    // The 16 is the number of rows in the table and has to change with it. A bar lasts 2 s here,
    // so the buffer holds 32.05 s.
    Buffer music(16 * bar_len + 0.05);
    int index = 0;
    for (const TitleBar& b : bars) {
        Bar bar;
        bar.bpm = 120;
        bar.chords = b.chords;
        bar.drums = index > 0;  // the first bar lets the melody start alone
        const double start = index * bar_len;
        // Fills come on every fourth bar here, since there are no singers whose change could mark
        // a phrase.
        accompany(music, bar, start, index, index % 4 == 3, 0.0);
        for (const MelodyNote& n : parse_melody(b.melody)) {
            add_pluck(music, start + n.step * st, n.length * st * 0.9, midi_hz(n.midi), 0.2, -0.1);
            // The second half of the tune doubles the melody with bells an octave higher.
            if (index >= 8) {
                add_bell(music, start + n.step * st, n.length * st, midi_hz(n.midi + 12), 0.06,
                         0.4);
            }
        }
        ++index;
    }
    reverb(music, 0.22);
    master(music);
    write_wav(path, music);
}

// Song in C that jumps from 120 to 140 bpm at bar 20, which starts at 40 s. Bars count from 0
// wherever they are used as an index.
SongPlan lanternhop() {
    SongPlan p;
    p.name = "lanternhop";
    p.title = "Lanternhop";
    p.speed = 1.4;
    p.key_root = 60;
    auto bar = [](int bpm, const char* chords, Singer s, const char* melody,
                  const char* second = "") {
        Bar b;
        b.bpm = bpm;
        b.chords = chords;
        b.singer = s;
        b.melody = melody;
        b.second_melody = second;
        return b;
    };
    const Singer opp = Singer::opponent;
    const Singer pl = Singer::player;
    const Singer none = Singer::none;
    p.bars = {
        bar(120, "C", none, ""),
        bar(120, "G", none, ""),
        // call and answer over I - vi - IV - V
        bar(120, "C", opp, "E5:2 G5:2 A5:2 G5:2 E5:4 C5:4"),
        bar(120, "Am", opp, "A4:2 C5:2 E5:2 C5:2 A4:8"),
        bar(120, "C", pl, "E5:2 G5:2 C6:2 G5:2 E5:4 G5:4"),
        bar(120, "Am", pl, "A5:2 G5:2 E5:2 D5:2 C5:8"),
        bar(120, "F", opp, "F5:2 A5:2 C6:4 A5:2 F5:2 -:4"),
        bar(120, "G", opp, "G5:2 F5:2 E5:2 D5:2 B4:4 -:4"),
        bar(120, "F", pl, "A5:2 C6:2 A5:4 F5:2 A5:2 -:4"),
        bar(120, "G", pl, "G5:4 B5:4 D6:4 -:4"),
        bar(120, "F", opp, "C5:2 C5:2 A4:2 C5:2 F5:4 E5:4"),
        bar(120, "G", opp, "D5:2 D5:2 B4:2 D5:2 G5:8"),
        bar(120, "Em", pl, "E5:2 E5:2 B4:2 E5:2 G5:4 E5:4"),
        bar(120, "Am", pl, "C5:2 E5:2 A5:4 G5:2 E5:2 -:4"),
        bar(120, "Dm", opp, "F5:2 E5:2 D5:2 A4:2 D5:4 F5:4"),
        bar(120, "G", opp, "G5:2 F5:2 D5:2 B4:2 G4:8"),
        bar(120, "C", pl, "E5:2 F5:2 G5:4 C6:4 G5:2 E5:2"),
        bar(120, "C", pl, "C5:12 -:4"),
        // the break: fireworks on screen, no notes
        bar(120, "F", none, ""),
        bar(120, "G", none, ""),
        // faster now
        bar(140, "C", opp, "G5:2 E5:2 C5:2 E5:2 G5:4 C6:4"),
        bar(140, "G", opp, "D5:2 G5:2 B5:4 A5:2 G5:2 -:4"),
        bar(140, "Am", pl, "A5:2 C6:2 A5:2 E5:2 A5:4 -:4"),
        bar(140, "F", pl, "F5:2 A5:2 C6:4 A5:4 -:4"),
        bar(140, "C", opp, "E5:2 G5:2 C6:2 B5:2 G5:4 E5:4"),
        bar(140, "G", opp, "D5:4 G5:4 B5:4 -:4"),
        bar(140, "Am", pl, "C6:2 B5:2 A5:2 E5:2 C5:4 E5:4"),
        bar(140, "G", pl, "F5:2 G5:2 A5:4 B5:4 -:4"),
        bar(140, "F", Singer::duet, "A5:4 C6:4 A5:4 F5:4", "F5:4 A5:4 F5:4 C5:4"),
        bar(140, "G", Singer::duet, "G5:4 B5:4 D6:8", "D5:4 G5:4 B5:8"),
        bar(140, "C", pl, "C6:12 -:4"),
        bar(140, "C", none, ""),
    };
    // Bar 20 is the first at the faster tempo, and the event below changes the speed at the same
    // bar. Adding or removing a bar before it means moving both indexes, as well as the event at
    // bar 18, where the break starts at 36 s.
    p.bars[20].scroll_speed = 1.7;
    p.events = {{18, "vid", "", ""}, {20, "Change Scroll Speed", "1.7", ""}};
    return p;
}

SongPlan brambleway() {
    SongPlan p;
    p.name = "brambleway";
    p.title = "Brambleway";
    p.speed = 1.5;
    p.key_root = 67;  // G major
    // Selects the single mixed file, brambleway.mp3, instead of separate backing and voice tracks.
    p.mp3 = true;
    auto bar = [](const char* chords, Singer s, const char* melody) {
        Bar b;
        b.bpm = 100;
        b.chords = chords;
        b.singer = s;
        b.melody = melody;
        return b;
    };
    const Singer opp = Singer::opponent;
    const Singer pl = Singer::player;
    const Singer none = Singer::none;
    p.bars = {
        bar("G", none, ""),
        bar("D", none, ""),
        bar("G", opp, "B4:2 D5:2 G5:4 F#5:2 E5:2 D5:4"),
        bar("Em", opp, "E5:2 G5:2 B5:4 A5:2 G5:2 E5:4"),
        bar("G", pl, "D5:2 G5:2 B5:4 A5:2 G5:2 F#5:4"),
        bar("Em", pl, "G5:2 B5:2 E6:4 D6:2 B5:2 G5:4"),
        bar("C", opp, "C5:2 E5:2 G5:2 E5:2 C6:8"),
        bar("D", opp, "D5:2 F#5:2 A5:2 F#5:2 D5:8"),
        bar("C", pl, "E5:2 G5:2 C6:2 G5:2 E6:8"),
        bar("D7", pl, "F#5:2 A5:2 D6:2 C6:2 A5:8"),
        bar("Am", opp, "A4:2 C5:2 E5:2 A5:2 G5:4 E5:4"),
        bar("D", opp, "F#5:4 A5:4 D6:4 -:4"),
        bar("Am", pl, "C6:2 B5:2 A5:2 E5:2 A5:4 C6:4"),
        bar("D", pl, "D6:4 C6:2 A5:2 F#5:8"),
        bar("G", Singer::duet, "G5:12 -:4"),
        bar("G", none, ""),
    };
    // The helper above takes only one melody, so the second voice is set by index. Bar 14 must
    // stay the duet: other kinds of bar ignore this text.
    p.bars[14].second_melody = "B4:12 -:4";
    p.events = {{10, "Change Scroll Speed", "1.25", "1"}};
    return p;
}

SongPlan morrowlark() {
    SongPlan p;
    p.name = "morrowlark";
    p.title = "Morrowlark";
    p.speed = 1.3;
    // Minor uses the same scale table. C5 (72) lies 15 semitones above 57, which gives degree 7 +
    // 1 = 8 and lane 0.
    p.key_root = 57;  // A minor
    auto bar = [](const char* chords, Singer s, const char* melody) {
        Bar b;
        b.bpm = 110;
        b.chords = chords;
        b.singer = s;
        b.melody = melody;
        return b;
    };
    const Singer opp = Singer::opponent;
    const Singer pl = Singer::player;
    const Singer none = Singer::none;
    p.bars = {
        bar("Am", none, ""),
        bar("F G", none, ""),
        bar("Am", opp, "A4:2 C5:2 E5:4 D5:2 C5:2 A4:4"),
        bar("F G", opp, "F5:4 E5:4 D5:4 B4:4"),
        bar("Am", pl, "E5:2 A5:2 C6:4 B5:2 A5:2 E5:4"),
        bar("F G", pl, "A5:4 G5:4 F5:4 D5:4"),
        bar("Dm", opp, "D5:2 F5:2 A5:4 G5:2 F5:2 D5:4"),
        bar("E7", opp, "E5:2 G#5:2 B5:4 D6:8"),
        bar("Dm", pl, "F5:2 A5:2 D6:4 C6:2 A5:2 F5:4"),
        bar("E7", pl, "G#5:4 B5:4 E6:8"),
        bar("Am", Singer::duet, "C6:4 B5:4 A5:8"),
        bar("Am", none, ""),
    };
    // Bar 10 is the duet, and its second line must fill 16 steps like the first: 4 + 4 + 8.
    p.bars[10].second_melody = "A4:4 G#4:4 A4:8";
    p.events = {{2, "Change Scroll Speed", "1.3", ""}};
    return p;
}

}  // namespace pelmarino::demo
