// pelmarino-check [--help] [--version] [--json] [CONTENT_DIR]: every finding of a content folder
// (default: the working directory), one a line, and a summary on standard
// error. Exit status 0 without errors, 1 with any, 2 for a usage error.
#include "check/content_check.hpp"
#include "command_line/command_line.hpp"

#include <cstdio>
#include <exception>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

int main(int argc, char** argv) {
    using namespace pelmarino;
    const auto reading =
        command_line::read_arguments(command_line::CHECK, argc, argv, std::cout, std::cerr);
    if (!reading.run) {
        return reading.status;
    }
    const bool as_json = reading.run->has("--json");
    const std::string dir = reading.run->operands.empty() ? "" : reading.run->operands[0];
    std::error_code ec;
    if (!dir.empty() && !std::filesystem::is_directory(dir, ec)) {
        std::cerr << "pelmarino-check: " << dir << ": not a folder\n";
        return 2;
    }
    try {
        const auto findings = pelmarino::check::check_content(dir.empty() ? "." : dir);
        if (as_json) {
            std::cout << pelmarino::check::findings_to_json(findings).dump(2) << '\n';
        } else {
            std::cout << pelmarino::check::format_findings(findings);
        }
        std::cout.flush();
        std::cerr << pelmarino::check::summary_line(findings, dir.empty() ? "." : dir) << '\n';
        for (const auto& finding : findings) {
            if (finding.severity == pelmarino::Severity::error) {
                return 1;
            }
        }
        return 0;
    } catch (const std::exception& e) {
        std::cerr << "pelmarino-check: " << e.what() << '\n';
        return 1;
    }
}
