/*
 * Collects what an importer dropped and turns the finished ImportReport into lines of text for
 * people. The importers call drop while they read, and report_lines runs once the counts and names
 * are filled in. It changes nothing in the report, and joined, counted and decimal_text shape the
 * pieces of its lines.
 */
#include "chart_import/import_report.hpp"

#include <array>
#include <cmath>
#include <cstdio>

#include "content/song_folder.hpp"
#include "core/numeric.hpp"
#include "core/utf8_path.hpp"

namespace pelmarino::chart_import {

void ImportReport::drop(const std::string& kind, std::size_t count) {
    // A zero count must not create an entry, since report_lines takes an empty map to mean that
    // nothing was dropped. Callers can therefore pass a total without testing it, as import_osu
    // does.
    if (count > 0) {
        dropped[kind] += count;
    }
}

std::string counted(std::size_t count, const std::string& singular, const std::string& plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

std::string decimal_text(double value, int decimals) {
    // Infinity and NaN have no decimals to trim, so they go to format_real.
    if (!std::isfinite(value)) {
        return format_real(value);
    }
    std::array<char, 64> buffer{};
    std::snprintf(buffer.data(), buffer.size(), "%.*f", decimals, value);
    std::string text = buffer.data();
    // Zeros are trimmed only behind a point: 120.500 gives 120.5 and 120.000 gives 120. Without
    // this test, 120 printed with no decimals would shrink to 12.
    if (text.find('.') != std::string::npos) {
        text.erase(text.find_last_not_of('0') + 1);
        if (text.back() == '.') {
            text.pop_back();
        }
    }
    // A tiny negative value such as -0.0001 rounds to -0.000 and is trimmed to -0, which is shown
    // as 0.
    return text == "-0" ? "0" : text;
}

namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const auto& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

}  // namespace

std::vector<std::string> report_lines(const ImportReport& report, const std::string& output,
                                      const std::string& song_name, const std::string& audio_line) {
    std::vector<std::string> lines;
    std::string read = "read: " + report.format;
    if (!report.title.empty()) {
        read += " \"" + report.title + "\"";
    }
    // The importers put the quotes around the chart's name themselves, so none are added here,
    // unlike for the title.
    if (!report.chart.empty()) {
        read += ", chart " + report.chart;
    }
    if (!report.choice.empty()) {
        read += ", " + report.choice;
    }
    lines.push_back(read);

    std::string notes = "notes: " + std::to_string(report.player_notes) + " for the player, " +
                        std::to_string(report.opponent_notes) + " for the opponent; " +
                        counted(report.holds, "hold", "holds");
    lines.push_back(notes);

    // The tempo and its change count always come first, followed by the source's other timing, as
    // in "tempo: 120 bpm, 2 changes, 1 stop".
    std::vector<std::string> timing{decimal_text(report.bpm) + " bpm",
                                    counted(report.tempo_changes, "change", "changes")};
    timing.insert(timing.end(), report.timing.begin(), report.timing.end());
    lines.push_back("tempo: " + joined(timing));

    for (const auto& remark : report.remarks) {
        lines.push_back("note: " + remark);
    }
    if (report.dropped.empty()) {
        lines.push_back("dropped: nothing");
    } else {
        std::vector<std::string> kinds;
        // The map is sorted by kind, so the order does not depend on where things stood in the
        // source: "slider 3, spinner 1".
        for (const auto& [kind, count] : report.dropped) {
            kinds.push_back(kind + " " + std::to_string(count));
        }
        lines.push_back("dropped: " + joined(kinds));
    }
    std::string audio = audio_line;
    // With no line from the caller, the text tells where to put the audio by hand and adds the
    // names the source gave, if there are some.
    if (audio.empty()) {
        audio = "audio: not brought along; put " + content::song_audio_choices(song_name) +
                ", in " + content::song_folder(song_name).generic_string() + "/ beside " +
                path_text(content::song_chart(song_name).filename());
        if (!report.audio.empty()) {
            audio += " (the source plays " + joined(report.audio) + ")";
        }
    }
    lines.push_back(audio);
    lines.push_back("wrote: " + output + " (" + counted(report.sections, "section", "sections") +
                    ", " + counted(report.events, "event", "events") + ")");
    return lines;
}

}  // namespace pelmarino::chart_import
