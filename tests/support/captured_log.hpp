// The log lines a piece of code writes to standard output.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace pelmarino::testing_support {

// Runs `step` and returns the lines it wrote to standard output; what it
// throws is passed on, with the capture ended.
inline std::vector<std::string> log_of(const std::function<void()>& step) {
    ::testing::internal::CaptureStdout();
    try {
        step();
    } catch (...) {
        ::testing::internal::GetCapturedStdout();
        throw;
    }
    std::istringstream out(::testing::internal::GetCapturedStdout());
    std::vector<std::string> lines;
    for (std::string line; std::getline(out, line);) {
        lines.push_back(line);
    }
    return lines;
}

}  // namespace pelmarino::testing_support
