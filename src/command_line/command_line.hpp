// The command lines of the game's programs: options, usage line, help and
// version texts, and the content folder the game plays when none is named.
#pragma once

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace pelmarino::command_line {

// What a program accepts besides --help and --version, and what its --help says.
struct Syntax {
    std::string_view program;   // its name in the usage line and the version text
    std::string_view operands;  // e.g. "[CONTENT_DIR]"
    std::size_t min_operands = 0;
    std::size_t max_operands = 0;
    std::vector<std::string_view> flags;  // its own options, e.g. "--stage"
    std::string_view help;                // what --help prints after the usage line
    // Its own options that take a value, e.g. "--song": `--song NAME` or `--song=NAME`.
    std::vector<std::string_view> valued{};
};

// The game: `pelmarino [CONTENT_DIR]`.
extern const Syntax GAME;
// The stage test entry: `pelmarino-stage-test [CONTENT_DIR] [--song NAME]
// [--from TIME | --loop A-B] [--rate R]`.
extern const Syntax STAGE_TEST;
// The scenario runner: `pelmarino-scenario [--stage [--song NAME] [--from TIME |
// --loop A-B] [--rate R]] SCRIPT [CONTENT_DIR]`.
extern const Syntax SCENARIO;
// The content checker: `pelmarino-check [--json] [CONTENT_DIR]`.
extern const Syntax CHECK;
// The chart converter: `pelmarino-chart import INPUT (OUTPUT.json | --into
// CONTENT_DIR [--song NAME] [--force]) [--difficulty NAME]`. Its own arguments are read by the
// converter (an option with a value); only --help and --version are answered here.
extern const Syntax CHART;

// The arguments of a run, once read.
struct Arguments {
    std::vector<std::string> flags;  // those of Syntax::flags that were given
    std::vector<std::string> operands;
    std::vector<std::pair<std::string, std::string>> values;  // of Syntax::valued

    bool has(std::string_view flag) const;
    // The value given to an option of Syntax::valued; absent when not given.
    std::optional<std::string> value(std::string_view option) const;
};

// What reading the arguments came to: the arguments to run with, or the
// status to end with at once (--help and --version print to `out` and give 0;
// an unknown option or a wrong number of operands prints the usage line to
// `err` and gives 2). "--" ends the options.
struct Reading {
    std::optional<Arguments> run;
    int status = 0;
};

Reading read_arguments(const Syntax& syntax, int argc, const char* const* argv, std::ostream& out,
                       std::ostream& err);

// For a program that reads its own arguments: when they are just --help or
// --version, prints what read_arguments prints for them and gives 0; else nothing.
std::optional<int> answer_help_or_version(const Syntax& syntax,
                                          const std::vector<std::string>& arguments,
                                          std::ostream& out);

// "usage: pelmarino [--help] [--version] [CONTENT_DIR]"
std::string usage_line(const Syntax& syntax);

// "pelmarino 0.1.0"
std::string version_text(const Syntax& syntax);

// The folder holding the running program.
std::filesystem::path program_folder();

// The demo content installed with the game, as laid out beside a program in
// `program_folder`: PREFIX/share/pelmarino for PREFIX/bin.
std::filesystem::path installed_content(const std::filesystem::path& program_folder);

// The content folder to play: the named one; else the working directory when
// it holds story.json; else the installed demo content when it holds
// story.json. With neither, an Error that says where it looked and how to name
// a folder.
std::filesystem::path find_content(const Syntax& syntax,
                                   const std::optional<std::filesystem::path>& named,
                                   const std::filesystem::path& working_dir,
                                   const std::filesystem::path& program_folder);

// The main of a program that plays content (the game, the stage test entry):
// reads the arguments, enters the content folder and runs `play` there.
// Returns the status to exit with; failures are Errors.
int play_content(const Syntax& syntax, int argc, const char* const* argv,
                 const std::function<int()>& play);
// The same for a program that reads its own options too.
int play_content(const Syntax& syntax, int argc, const char* const* argv,
                 const std::function<int(const Arguments&)>& play);

}  // namespace pelmarino::command_line
