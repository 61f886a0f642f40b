#include "chart_import/chart_import.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <ostream>
#include <system_error>

#include "chart_import/chart_writer.hpp"
#include "chart_import/fnf.hpp"
#include "chart_import/osu.hpp"
#include "chart_import/stepmania.hpp"
#include "chart_import/text_lines.hpp"
#include "platform/error.hpp"
#include "platform/text_file.hpp"

namespace pelmarino::chart_import {
namespace {

// The other file of a split fnf chart: NAME-chart.json <-> NAME-metadata.json.
std::optional<std::filesystem::path> split_partner(const std::filesystem::path& input,
                                                   bool& input_is_chart) {
    const std::string stem = input.stem().string();
    for (const auto& [own, other, is_chart] :
         {std::tuple{"-chart", "-metadata", true}, std::tuple{"-metadata", "-chart", false}}) {
        if (stem.size() > std::string_view(own).size() && stem.ends_with(own)) {
            input_is_chart = is_chart;
            return input.parent_path() /
                   (stem.substr(0, stem.size() - std::string_view(own).size()) + other + ".json");
        }
    }
    return std::nullopt;
}

}  // namespace

ImportResult import_chart_file(const std::filesystem::path& input,
                               const std::optional<std::string>& difficulty) {
    const std::string extension = lowered(input.extension().string());
    const std::string source = input.string();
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
        const std::string chart_file_text = read_text_file(chart);
        return import_fnf_split(chart_file_text, chart.string(), read_text_file(metadata),
                                metadata.string(), difficulty);
    }
    if (difficulty) {
        throw Error(source +
                    ": a classic fnf chart holds one difficulty; --difficulty does not apply");
    }
    return import_fnf(read_text_file(input), source);
}

void write_chart_file(const nlohmann::ordered_json& chart, const std::filesystem::path& output) {
    std::ofstream file(output, std::ios::binary | std::ios::trunc);
    if (!file) {
        const int error = errno;
        throw Error(output.string() +
                    ": cannot write: " + std::error_code(error, std::generic_category()).message());
    }
    file << chart_text(chart) << '\n';
    file.close();
    if (!file) {
        throw Error(output.string() + ": cannot write the file");
    }
}

int run_chart_command(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::vector<std::string> paths;
    std::optional<std::string> difficulty;
    bool command_seen = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--difficulty") {
            if (i + 1 == args.size() || difficulty) {
                err << CHART_USAGE << '\n';
                return 2;
            }
            difficulty = args[++i];
        } else if (arg.starts_with("--difficulty=") && !difficulty) {
            difficulty = arg.substr(std::string_view("--difficulty=").size());
        } else if (arg.starts_with("--")) {
            err << CHART_USAGE << '\n';
            return 2;
        } else if (!command_seen) {
            if (arg != "import") {
                err << CHART_USAGE << '\n';
                return 2;
            }
            command_seen = true;
        } else {
            paths.push_back(arg);
        }
    }
    if (!command_seen || paths.size() != 2) {
        err << CHART_USAGE << '\n';
        return 2;
    }
    try {
        const std::filesystem::path output(paths[1]);
        auto result = import_chart_file(paths[0], difficulty);
        write_chart_file(result.chart, output);
        for (const auto& line :
             report_lines(result.report, output.string(), output.stem().string())) {
            out << line << '\n';
        }
    } catch (const Error& error) {
        err << error.what() << '\n';
        return 1;
    }
    return 0;
}

}  // namespace pelmarino::chart_import
