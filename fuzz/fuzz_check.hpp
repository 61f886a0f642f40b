// Checks the fuzz targets share: a broken promise stops the run like a crash.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/fault_sink.hpp"

namespace pelmarino::fuzz {

// The broken promise's place goes to the log first: a trap's stack names only
// the function it was inlined into.
// (The compilers' builtins: this clang's library has no std::source_location.)
inline void check(bool condition, const char* file = __builtin_FILE(),
                  int line = __builtin_LINE()) {
    if (!condition) {
        std::fprintf(stderr, "broken promise at %s:%d\n", file, line);
        __builtin_trap();
    }
}

// Bad input is reported on one line, whatever the input held.
inline void check_one_line(const Error& error) {
    const std::string_view message = error.what();
    check(!message.empty() && message.find_first_of("\r\n") == std::string_view::npos);
}

// Every finding of the content checker points into the text (1-based line
// and column, the line one the text has) with a one-line message; when the
// reader refused the text, at least one of them is an error.
template <typename Findings>
inline void check_findings(const Findings& findings, std::string_view text, bool reader_refused) {
    std::size_t lines = 1;
    for (const char c : text) {
        lines += c == '\n' ? 1 : 0;
    }
    bool any_error = false;
    for (const auto& finding : findings) {
        check(finding.line >= 1 && static_cast<std::size_t>(finding.line) <= lines);
        check(finding.column >= 1);
        check(!finding.message.empty() &&
              finding.message.find_first_of("\r\n") == std::string::npos);
        any_error = any_error || finding.severity == Severity::error;
    }
    check(!reader_refused || any_error);
}

}  // namespace pelmarino::fuzz
