// Checks the fuzz targets share: a broken promise stops the run like a crash.
#pragma once

#include <string_view>

#include "platform/error.hpp"

namespace pelmarino::fuzz {

inline void check(bool condition) {
    if (!condition) {
        __builtin_trap();
    }
}

// Bad input is reported on one line, whatever the input held.
inline void check_one_line(const Error& error) {
    const std::string_view message = error.what();
    check(!message.empty() && message.find_first_of("\r\n") == std::string_view::npos);
}

}  // namespace pelmarino::fuzz
