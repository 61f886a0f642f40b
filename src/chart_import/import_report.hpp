// What an import read and what it could not bring along, for the converter's
// report.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <vector>

namespace pelmarino::chart_import {

struct ImportReport {
    std::string format;  // "StepMania .ssc", "osu!mania", ...
    std::string title;   // the song's title, when the source names one
    std::string chart;   // which chart of the file: "Hard (meter 9)"
    std::string choice;  // why that one: "the hardest of Easy, Hard"
    std::size_t player_notes = 0;
    std::size_t opponent_notes = 0;
    std::size_t holds = 0;
    double bpm = 0.0;                            // the tempo at the start
    std::size_t tempo_changes = 0;               // changes after the first tempo
    std::vector<std::string> timing;             // other timing the source used: "1 stop", ...
    std::map<std::string, std::size_t> dropped;  // kind -> count
    std::vector<std::string> remarks;            // conversions worth knowing about
    std::vector<std::string> audio;              // audio files the source names, quoted
    std::vector<std::string> audio_files;        // the same as written, beside the source
    std::size_t sections = 0;
    std::size_t events = 0;

    void drop(const std::string& kind, std::size_t count = 1);
};

// A real number for people to read: rounded to `decimals` places, without
// trailing zeros or a lone point (270.0000000000003 gives "270", -0.2 "-0.2").
std::string decimal_text(double value, int decimals = 3);

// "1 stop", "2 stops".
std::string counted(std::size_t count, const std::string& singular, const std::string& plural);

// The report's lines; `song_name` is the name the game will know the song by.
// `audio_line` says what became of the audio; empty: that it was not brought.
std::vector<std::string> report_lines(const ImportReport& report, const std::string& output,
                                      const std::string& song_name,
                                      const std::string& audio_line = "");

}  // namespace pelmarino::chart_import
