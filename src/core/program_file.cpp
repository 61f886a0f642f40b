/*
 * Asks the system for the path of the running executable; a failed query gives an empty path.
 */
#include "core/program_file.hpp"

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

namespace pelmarino {

std::filesystem::path program_file() {
#ifdef _WIN32
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, name.data(), DWORD(name.size()));
        if (length == 0) {
            return {};
        }
        // A length equal to the buffer's size means the name was cut, so the loop doubles the
        // buffer and asks again.
        if (length < name.size()) {
            name.resize(length);
            return name;
        }
        name.resize(name.size() * 2);
    }
#else
    std::error_code ec;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : program;
#endif
}

}  // namespace pelmarino
