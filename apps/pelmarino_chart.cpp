// pelmarino-chart import INPUT (OUTPUT.json | --into CONTENT_DIR [--song NAME]
// [--force]) [--difficulty NAME]: brings a chart of another rhythm game, and
// with --into its audio, into the game's formats.
#include <iostream>
#include <string>
#include <vector>

#include "chart_import/chart_import.hpp"
#include "command_line/command_line.hpp"

int main(int argc, char** argv) {
    using namespace pelmarino;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (const auto status =
            command_line::answer_help_or_version(command_line::CHART, args, std::cout)) {
        return *status;
    }
    return chart_import::run_chart_command(args, std::cout, std::cerr);
}
