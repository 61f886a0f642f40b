/*
 * Reads a program's arguments against its Syntax table, answers --help and --version, and settles
 * which content folder the program runs in. A run of play_content goes through read_arguments,
 * which yields either Arguments or a status to end with, then find_content, then a change of the
 * process's working directory, and only then the caller's function. The Syntax tables drive both
 * the reading and the texts, so a new option belongs in flags or valued and also in the operands
 * and help strings. A program that reads its own arguments enters through answer_help_or_version
 * instead. Wrong usage ends in status 2; a content folder that cannot be found or entered is
 * thrown as an Error.
 */
#include "command_line/command_line.hpp"

#include "core/error.hpp"
#include "core/program_file.hpp"
#include "core/utf8_path.hpp"

#include <algorithm>
#include <iostream>
#include <sstream>
#include <system_error>

namespace pelmarino::command_line {

namespace fs = std::filesystem;

// The tables hold vectors, so they are built during start-up and must not be read from another
// file's static initialiser. Both flags here may be given together; read_arguments merely records
// them, and which one wins is up to the program.
const Syntax GAME{"pelmarino",
                  "[CONTENT_DIR]",
                  0,
                  1,
                  {"--settings", "--calibrate"},
                  "Plays the story in CONTENT_DIR, a folder holding story.json and assets/.\n"
                  "Without CONTENT_DIR it plays the working directory when that holds story.json,\n"
                  "otherwise the demo content installed with the game (PREFIX/share/pelmarino).\n"
                  "\n"
                  "Keys: Up, Down and Return in the menu and the story; A S W D or the arrow keys\n"
                  "on the stage, where Escape or Return pauses (Resume, Restart, Leave the song);\n"
                  "F11 switches full screen; closing the window quits.\n"
                  "\n"
                  "  --settings   open the settings screen (keys, gamepad, volumes, text speed,\n"
                  "               flashing, downscroll, timing offsets) instead of the story\n"
                  "  --calibrate  go straight to calibrating the audio and visual offsets\n"
                  "  --help       print this text and exit\n"
                  "  --version    print the version and exit\n"};

// The initialisers are positional: the empty braces are flags, and valued comes last, after the
// help text. The reader checks each option on its own, so the choice between --from and --loop,
// and the form and range of the values, are left to the program.
const Syntax STAGE_TEST{
    "pelmarino-stage-test",
    "[CONTENT_DIR] [--song NAME] [--from TIME | --loop A-B] [--rate R]",
    0,
    1,
    {},
    "Plays a song alone on the rhythm stage, in a resizable window, from CONTENT_DIR\n"
    "(a folder holding story.json and assets/). Without CONTENT_DIR it uses the\n"
    "working directory when that holds story.json, otherwise the demo content\n"
    "installed with the game (PREFIX/share/pelmarino).\n"
    "\n"
    "Keys: A S W D or the arrow keys; Escape or Return pauses (Resume, Restart, the\n"
    "rate in steps of 0.05 with Left and Right, Loop from here, Leave the song);\n"
    "F11 switches full screen; closing the window quits.\n"
    "\n"
    "  --song NAME  the song of assets/minigame/songs/NAME (default: morrowlark)\n"
    "  --from TIME  start the song at TIME, seconds (42.5) or minutes and seconds\n"
    "               (1:30); the notes before it are passed over\n"
    "  --rate R     play the song R times as fast, 0.5 to 2.0, the pitch kept; the\n"
    "               judgement windows stay in milliseconds of real time\n"
    "  --loop A-B   play the passage from A to B (times as for --from) again and\n"
    "               again, each pass after a one-second lead-in, with its counts\n"
    "               shown when it ends\n"
    "  --help       print this text and exit\n"
    "  --version    print the version and exit\n",
    {"--song", "--from", "--rate", "--loop"}};

// SCRIPT is operand 0 and CONTENT_DIR operand 1. This does not fit play_content, which takes the
// first operand as the content folder. The reader also accepts the valued options without --stage.
const Syntax SCENARIO{
    "pelmarino-scenario",
    "[--stage [--song NAME] [--from TIME | --loop A-B] [--rate R]] SCRIPT [CONTENT_DIR]",
    1,
    2,
    {"--stage", "--settings", "--calibrate"},
    "Runs the game headless in CONTENT_DIR (default: the working directory) on a\n"
    "clock that advances one frame period per frame, plays the timed inputs of\n"
    "SCRIPT into it and saves the frames it asks for as PNG files (paths relative\n"
    "to CONTENT_DIR). The game's log lines go to standard output.\n"
    "\n"
    "SCRIPT has one step a line, '#' starting a comment:\n"
    "  frame 5 capture shots/start.png    frame 6 key Return\n"
    "  frame 30 type \"Wren\"               frame 40 down Left   frame 70 up Left\n"
    "  2500ms key A \"a\"                   frame 90 resize 800 600   frame 99 quit\n"
    "  frame 60 focus-lost                the window loses the focus\n"
    "\n"
    "  --stage      run the stage test entry instead of the game, with its --song,\n"
    "               --from, --rate and --loop (see pelmarino-stage-test --help)\n"
    "  --settings   run the settings screen instead of the game\n"
    "  --calibrate  run the calibration of the timing offsets instead of the game\n"
    "  --help       print this text and exit\n"
    "  --version    print the version and exit\n",
    {"--song", "--from", "--rate", "--loop"}};

// The 2 promised here for a usage error is the status that misuse gives, so the two must change
// together.
const Syntax CHECK{"pelmarino-check",
                   "[--json] [CONTENT_DIR]",
                   0,
                   1,
                   {"--json"},
                   "Reads everything the game would read from CONTENT_DIR (default: the working\n"
                   "directory), without a window or a sound card, and prints every fault at once,\n"
                   "one a line: FILE:LINE:COL: error|warning: message. A summary goes to standard\n"
                   "error. Exit status 0 without errors, 1 with any, 2 for a usage error.\n"
                   "\n"
                   "  --json     print the findings as a JSON array instead\n"
                   "  --help     print this text and exit\n"
                   "  --version  print the version and exit\n"};

// Both option lists are empty, so read_arguments would turn down --into or --force as unknown. The
// operand counts play no part in answering --help or --version, which return before the operands
// are counted.
const Syntax CHART{
    "pelmarino-chart",
    "import INPUT (OUTPUT.json | --into CONTENT_DIR [--song NAME] [--force]) [--difficulty NAME]",
    2,
    3,
    {},
    "Turns a chart of another rhythm game (StepMania .sm or .ssc, osu!mania .osu, or\n"
    "an fnf .json chart, with or without its metadata file) into this game's chart\n"
    "format, and says what came along and what did not.\n"
    "\n"
    "With --into, makes the song assets/minigame/songs/NAME/ in CONTENT_DIR: the\n"
    "chart NAME.json and the audio the source names (an OGG or MP3 file beside the\n"
    "chart, copied as NAME.ogg or NAME.mp3; an fnf chart's Inst.ogg and Voices.ogg).\n"
    "\n"
    "  --into CONTENT_DIR  the content folder to add the song to\n"
    "  --song NAME         the song's name (default: made from the source's title)\n"
    "  --force             replace a song of that name\n"
    "  --difficulty NAME   the chart of that difficulty, where the file holds several\n"
    "  --help              print this text and exit\n"
    "  --version           print the version and exit\n"};

// Knows plain flags only: for an option of Syntax::valued it gives false even when the option was
// given, so ask value for those.
bool Arguments::has(std::string_view flag) const {
    return std::find(flags.begin(), flags.end(), flag) != flags.end();
}

// A linear search is enough for a handful of options. read_arguments refuses a second value for
// the same option, so at most one pair matches. An empty string is a given value, as from
// "--song=", and differs from nullopt.
std::optional<std::string> Arguments::value(std::string_view option) const {
    for (const auto& [name, given] : values) {
        if (name == option) {
            return given;
        }
    }
    return std::nullopt;
}

std::optional<int> answer_help_or_version(const Syntax& syntax,
                                          const std::vector<std::string>& arguments,
                                          std::ostream& out) {
    // The option must be the sole argument: "import --help" yields nothing here and stays with the
    // program's own reader.
    if (arguments.size() != 1 || (arguments[0] != "--help" && arguments[0] != "--version")) {
        return std::nullopt;
    }
    // read_arguments skips element 0, where a program's name stands, so an empty string fills that
    // place.
    const char* argv[] = {"", arguments[0].c_str()};
    // Nothing is written here, because both options return before any misuse can be reported.
    std::ostringstream unused;
    return read_arguments(syntax, 2, argv, out, unused).status;
}

std::string usage_line(const Syntax& syntax) {
    return "usage: " + std::string(syntax.program) + " [--help] [--version] " +
           std::string(syntax.operands);
}

std::string version_text(const Syntax& syntax) {
    return std::string(syntax.program) + " " + PELMARINO_VERSION;
}

namespace {

// An empty run with status 2 tells the caller to end at once. Each usage error goes through here,
// so the reason is followed by the usage line every time.
Reading misuse(const Syntax& syntax, const std::string& why, std::ostream& err) {
    err << syntax.program << ": " << why << "\n" << usage_line(syntax) << "\n";
    return {std::nullopt, 2};
}

// The option of Syntax::valued that `argument` gives: "--song" for "--song"
// and for "--song=NAME".
std::optional<std::string_view> valued_option(const Syntax& syntax, std::string_view argument) {
    for (const std::string_view option : syntax.valued) {
        // The character after the name must be '=', so "--songs" does not pass for "--song". The
        // size test comes first because a string_view must not be indexed at its own length.
        if (argument == option ||
            (argument.starts_with(option) && argument.size() > option.size() &&
             argument[option.size()] == '=')) {
            return option;
        }
    }
    return std::nullopt;
}

}  // namespace

// One pass from left to right, stopping at the first thing that settles the run. So "--bogus
// --help" is a usage error, while "--help --bogus" prints the help. Operands are counted after the
// loop, which lets --help work with too few or too many of them.
Reading read_arguments(const Syntax& syntax, int argc, const char* const* argv, std::ostream& out,
                       std::ostream& err) {
    Arguments arguments;
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view argument = argv[i];
        // A lone "-" is too short to be an option and counts as an operand, as does everything
        // after "--".
        const bool option = !options_ended && argument.size() > 1 && argument[0] == '-';
        if (!option) {
            arguments.operands.emplace_back(argument);
        } else if (argument == "--") {
            options_ended = true;
        } else if (argument == "--help") {
            out << usage_line(syntax) << "\n\n" << syntax.help << std::flush;
            return {std::nullopt, 0};
        } else if (argument == "--version") {
            out << version_text(syntax) << "\n" << std::flush;
            return {std::nullopt, 0};
        } else if (std::find(syntax.flags.begin(), syntax.flags.end(), argument) !=
                   syntax.flags.end()) {
            // A flag given twice is stored twice, which has does not notice. A flag with a value,
            // such as "--json=x", matches neither list and ends as an unknown option.
            arguments.flags.emplace_back(argument);
        } else if (const auto valued = valued_option(syntax, argument)) {
            const std::string name(*valued);
            if (arguments.value(name)) {
                return misuse(syntax, "option '" + name + "' given twice", err);
            }
            std::string given;
            // valued_option has matched, so a longer argument must have '=' right after the name.
            // For "--song=abc" the name has 6 characters and the value starts at 7; "--song="
            // gives an empty value.
            if (argument.size() > name.size()) {
                given = argument.substr(name.size() + 1);
            } else if (i + 1 < argc) {
                // The next argument is taken whatever it looks like, even with a leading dash:
                // "--song --help" sets the song to "--help". Advancing i keeps the loop from
                // reading it again.
                given = argv[++i];
            } else {
                return misuse(syntax, "option '" + name + "' needs a value", err);
            }
            arguments.values.emplace_back(name, std::move(given));
        } else {
            return misuse(syntax, "unknown option '" + std::string(argument) + "'", err);
        }
    }
    const std::size_t count = arguments.operands.size();
    if (count < syntax.min_operands) {
        return misuse(syntax, "missing " + std::string(syntax.operands), err);
    }
    if (count > syntax.max_operands) {
        // The first surplus operand has the index max_operands: with a maximum of 1, "a b" names
        // "b".
        return misuse(syntax,
                      "unexpected argument '" + arguments.operands[syntax.max_operands] + "'", err);
    }
    return {std::move(arguments), 0};
}

// If the program's path is empty its parent is empty too, and find_content then skips the
// installed demo.
fs::path program_folder() {
    return program_file().parent_path();
}

fs::path installed_content(const fs::path& program_folder) {
#ifdef _WIN32
    // The Windows folder keeps the programs at its top, the demo beside them.
    return program_folder / "demo";
#else
    // The folder must come without a trailing slash: the parent of "/usr/bin" is "/usr", but the
    // parent of "/usr/bin/" is "/usr/bin".
    return program_folder.parent_path() / "share" / "pelmarino";
#endif
}

fs::path find_content(const Syntax& syntax, const std::optional<fs::path>& named,
                      const fs::path& working_dir, const fs::path& program_folder) {
    // A named folder is returned unchecked, so that a mistake in it is reported for that folder
    // instead of quietly playing other content.
    if (named) {
        return *named;
    }
    std::error_code ec;
    // With an error code the test gives false instead of throwing, so a folder that cannot be
    // examined counts as one without story.json.
    if (fs::is_regular_file(working_dir / "story.json", ec)) {
        return working_dir;
    }
    std::string looked = "no story.json in the working directory (" + path_text(working_dir) + ")";
    if (!program_folder.empty()) {
        const fs::path demo = installed_content(program_folder);
        if (fs::is_regular_file(demo / "story.json", ec)) {
            return demo;
        }
        looked += " nor in the installed demo content (" + path_text(demo) + ")";
    }
    throw Error(std::string(syntax.program) + ": " + looked +
                "; name a content folder: " + std::string(syntax.program) + " CONTENT_DIR");
}

int play_content(const Syntax& syntax, int argc, const char* const* argv,
                 const std::function<int()>& play) {
    // The wrapper drops the arguments and refers to play by reference, which holds because the
    // call ends before play goes out of scope.
    return play_content(
        syntax, argc, argv,
        std::function<int(const Arguments&)>([&](const Arguments&) { return play(); }));
}

int play_content(const Syntax& syntax, int argc, const char* const* argv,
                 const std::function<int(const Arguments&)>& play) {
    Reading reading = read_arguments(syntax, argc, argv, std::cout, std::cerr);
    if (!reading.run) {
        return reading.status;
    }
    std::optional<fs::path> named;
    if (!reading.run->operands.empty()) {
        named = reading.run->operands.front();
    }
    // A relative folder and the working directory are both meant as they are at the start, so this
    // must come before the change of directory below.
    const fs::path content = find_content(syntax, named, fs::current_path(), program_folder());
    std::error_code ec;
    // From here on relative paths in the whole process start at the content folder, so a relative
    // path from the command line no longer means what the user typed.
    fs::current_path(content, ec);
    if (ec) {
        throw Error(path_text(content) + ": cannot enter the content folder: " + ec.message());
    }
    return play(*reading.run);
}

}  // namespace pelmarino::command_line
