// pelmarino-chart import INPUT OUTPUT.json [--difficulty NAME]: brings a chart
// of another rhythm game into the game's chart format.
#include <iostream>
#include <string>
#include <vector>

#include "chart_import/chart_import.hpp"

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    return pelmarino::chart_import::run_chart_command(args, std::cout, std::cerr);
}
