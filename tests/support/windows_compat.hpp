// The few POSIX calls the tests make, for the Windows build (given to every
// test source there with -include): environment variables and fresh folders.
#pragma once

#ifdef _WIN32
#include <direct.h>
#include <io.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name) != nullptr) {
        return 0;
    }
    return _putenv_s(name, value);
}

// An empty value removes a variable on Windows.
inline int unsetenv(const char* name) {
    return _putenv_s(name, "");
}

// Windows has no POSIX permissions to take away: tests run as if by root and
// leave out what needs them.
inline unsigned geteuid() {
    return 0;
}

inline char* mkdtemp(char* name_template) {
    if (_mktemp_s(name_template, strlen(name_template) + 1) != 0 || _mkdir(name_template) != 0) {
        return nullptr;
    }
    return name_template;
}
#endif
