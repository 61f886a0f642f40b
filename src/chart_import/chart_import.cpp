/*
 * Turns one chart file into the game's chart document and writes it either as a lone file or as a
 * song folder with its audio. The arguments are first sorted into an Options, then
 * import_chart_file picks a reader by the file's extension and hands back the chart together with
 * its report, which both ways of writing share. An Error thrown on the way ends up in
 * run_chart_command as one line and status 1. Report lines are printed only after the writing has
 * returned, so they describe files that were really made.
 */
#include "chart_import/chart_import.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <ostream>
#include <system_error>

#include "chart_import/chart_writer.hpp"
#include "chart_import/fnf.hpp"
#include "chart_import/osu.hpp"
#include "chart_import/song_folder.hpp"
#include "chart_import/stepmania.hpp"
#include "chart_import/text_lines.hpp"
#include "content/song_folder.hpp"
#include "core/error.hpp"
#include "core/text_file.hpp"
#include "core/utf8_path.hpp"

namespace pelmarino::chart_import {
namespace {

// The other file of a split fnf chart: NAME-chart.json <-> NAME-metadata.json.
std::optional<std::filesystem::path> split_partner(const std::filesystem::path& input,
                                                   bool& input_is_chart) {
    // For songs/tune-chart.json the stem is "tune-chart": the ending is cut off, "-metadata" put
    // in its place, and songs/tune-metadata.json comes back. Whether that file exists is not
    // checked here. input_is_chart is set only on a match, so it means something only when a path
    // is returned.
    const std::string stem = path_text(input.stem());
    for (const auto& [own, other, is_chart] :
         {std::tuple{"-chart", "-metadata", true}, std::tuple{"-metadata", "-chart", false}}) {
        // The stem has to be longer than the ending, so a file named just "-chart.json" has no
        // song name to share and is read as a classic chart.
        if (stem.size() > std::string_view(own).size() && stem.ends_with(own)) {
            input_is_chart = is_chart;
            return input.parent_path() /
                   (stem.substr(0, stem.size() - std::string_view(own).size()) + other + ".json");
        }
    }
    return std::nullopt;
}

// An fnf chart names no audio: its tracks lie beside it as Inst.ogg and
// Voices.ogg, or the instrumental alone.
ImportResult with_tracks_beside(ImportResult result, const std::filesystem::path& input) {
    // The instrumental is looked up first, so it comes before the voices in both lists.
    for (const char* track : {content::kInstTrack, content::kVoicesTrack}) {
        // With an error code the lookup does not throw; a folder that cannot be examined counts as
        // one without the track.
        std::error_code ignored;
        if (std::filesystem::is_regular_file(input.parent_path() / track, ignored)) {
            result.report.audio.push_back(in_quotes(track));
            result.report.audio_files.emplace_back(track);
        }
    }
    if (result.report.audio_files == std::vector<std::string>{content::kVoicesTrack}) {
        // Vocals without the music would play as the song.
        result.report.audio.clear();
        result.report.audio_files.clear();
    }
    return result;
}

// The positional arguments after "import" and the options. An optional without a value means the
// option was not given, which read_options uses to notice repeats and import_into to choose where
// the song's name comes from.
struct Options {
    std::vector<std::string> paths;
    std::optional<std::string> difficulty;
    std::optional<std::string> into;
    std::optional<std::string> song;
    bool force = false;
};

// The arguments after the program's name; absent on a usage error.
std::optional<Options> read_options(const std::vector<std::string>& args) {
    Options options;
    bool command_seen = false;
    // Each name points at the field of options that receives its value, so one loop serves all
    // three options that take one.
    const std::vector<std::pair<std::string, std::optional<std::string>*>> valued{
        {"--difficulty", &options.difficulty},
        {"--into", &options.into},
        {"--song", &options.song}};
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        bool taken = false;
        for (const auto& [name, value] : valued) {
            if (arg == name || arg.starts_with(name + "=")) {
                // An option given twice is a usage error, not a silent choice of the last value.
                if (value->has_value()) {
                    return std::nullopt;
                }
                // Both "--song=tune" and "--song tune" give "tune". The second form takes the next
                // argument whatever it looks like, and ++i keeps it from being read again as a
                // path.
                if (arg != name) {
                    *value = arg.substr(name.size() + 1);
                } else if (i + 1 < args.size()) {
                    *value = args[++i];
                } else {
                    return std::nullopt;
                }
                taken = true;
            }
        }
        if (taken) {
            continue;
        }
        if (arg == "--force") {
            options.force = true;
        } else if (arg.starts_with("--")) {
            return std::nullopt;
        } else if (!command_seen) {
            if (arg != "import") {
                return std::nullopt;
            }
            command_seen = true;
        } else {
            options.paths.push_back(arg);
        }
    }
    const bool into = options.into.has_value();
    // With --into the one path is the input; without it there are two, input and output. --song
    // and --force make sense only for a song folder, so on their own they are refused, not
    // ignored.
    if (!command_seen || options.paths.size() != (into ? 1u : 2u) ||
        (!into && (options.song || options.force))) {
        return std::nullopt;
    }
    return options;
}

// The song an import --into makes: its name, its folder and its audio, all
// settled before anything is written.
int import_into(const Options& options, std::ostream& out) {
    const std::filesystem::path input(options.paths[0]);
    const std::filesystem::path content_dir(*options.into);
    std::error_code ec;
    if (!std::filesystem::is_directory(content_dir, ec)) {
        throw Error(path_text(content_dir) + ": not a content folder (no such folder)");
    }
    // The chart is read before the name is settled, because without --song the name comes from the
    // title found in it.
    auto result = import_chart_file(input, options.difficulty);
    std::string song;
    if (options.song) {
        song = *options.song;
        if (!is_song_name(song)) {
            throw Error("--song " + in_quotes(song) +
                        ": a song's name is letters, digits, '-', '_' and '.', starting with a "
                        "letter or digit");
        }
    } else {
        // The title is tried first, then the input's file name; a title that leaves nothing usable
        // in a slug falls through to the second.
        song = song_slug(result.report.title);
        if (song.empty()) {
            song = song_slug(path_text(input.stem()));
        }
        if (song.empty()) {
            throw Error(path_text(input) + ": no song name can be made from the title " +
                        in_quotes(result.report.title) + "; name one with --song NAME");
        }
    }
    const std::filesystem::path song_dir = content_dir / content::song_folder(song);
    // The audio is planned before the folder is written, so an Error raised while planning leaves
    // no half-made song behind.
    const AudioPlan audio = plan_audio(input, result.report, song, song_dir);
    write_song_folder(song_dir, song, result.chart, audio.copies, options.force);
    for (const auto& line :
         report_lines(result.report, path_text(song_dir / (song + ".json")), song, audio.line)) {
        out << line << '\n';
    }
    out << "play: pelmarino-stage-test " << path_text(content_dir) << " --song " << song << '\n';
    return 0;
}

}  // namespace

ImportResult import_chart_file(const std::filesystem::path& input,
                               const std::optional<std::string>& difficulty) {
    // Lowercased so that TUNE.SM is read like tune.sm.
    const std::string extension = lowered(path_text(input.extension()));
    const std::string source = path_text(input);
    if (extension == ".sm" || extension == ".ssc") {
        return import_stepmania(read_text_file(input), source,
                                extension == ".sm" ? SimfileKind::sm : SimfileKind::ssc,
                                difficulty);
    }
    if (extension == ".osu") {
        return import_osu(read_text_file(input), source, difficulty);
    }
    if (extension != ".json") {
        throw Error(source + ": unknown chart format (.sm, .ssc, .osu or .json are read)");
    }
    bool input_is_chart = true;
    if (const auto partner = split_partner(input, input_is_chart)) {
        const auto& chart = input_is_chart ? input : *partner;
        const auto& metadata = input_is_chart ? *partner : input;
        // Read into a variable first because the order in which a call's arguments are evaluated
        // is not fixed; this way the chart is always opened before the metadata.
        const std::string chart_file_text = read_text_file(chart);
        return with_tracks_beside(
            import_fnf_split(chart_file_text, path_text(chart), read_text_file(metadata),
                             path_text(metadata), difficulty),
            input);
    }
    // Refused so that a requested difficulty is not silently ignored.
    if (difficulty) {
        throw Error(source +
                    ": a classic fnf chart holds one difficulty; --difficulty does not apply");
    }
    return with_tracks_beside(import_fnf(read_text_file(input), source), input);
}

void write_chart_file(const nlohmann::ordered_json& chart, const std::filesystem::path& output) {
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    if (!file) {
        // errno is saved before the message is built, since the calls that build it may change it.
        const int error = errno;
        throw Error(path_text(output) +
                    ": cannot write: " + std::error_code(error, std::generic_category()).message());
    }
    file << chart_text(chart) << '\n';
    // Closing flushes what is still buffered, so a disk that fills up at the very end is caught by
    // the check below and not lost in the destructor.
    file.close();
    if (!file) {
        throw Error(path_text(output) + ": cannot write the file");
    }
}

int run_chart_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    const std::optional<Options> options = read_options(args);
    if (!options) {
        err << CHART_USAGE << '\n';
        return 2;
    }
    try {
        if (options->into) {
            return import_into(*options, out);
        }
        const std::filesystem::path output(options->paths[1]);
        // Import first, write second: a chart that cannot be read leaves an existing output file
        // untouched.
        auto result = import_chart_file(options->paths[0], options->difficulty);
        write_chart_file(result.chart, output);
        for (const auto& line :
             report_lines(result.report, path_text(output), path_text(output.stem()))) {
            out << line << '\n';
        }
    } catch (const Error& error) {
        err << error.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace pelmarino::chart_import
