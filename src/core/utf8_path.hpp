// File names cross into C libraries (SDL and its family, fontconfig, the
// codecs, the C runtime) as UTF-8 bytes. std::filesystem keeps them in the
// system's own form: bytes on Linux, UTF-16 on Windows, where the programs'
// manifest makes UTF-8 the code page of every narrow file function.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pelmarino {

// The UTF-8 bytes of a path, for a C library.
inline std::string utf8_path(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string text = path.u8string();
    return {text.begin(), text.end()};
#else
    return path.string();
#endif
}

// A path as the game's messages name it: UTF-8, with forward slashes on every
// system, as content files write their paths (Windows takes them too).
inline std::string path_text(const std::filesystem::path& path) {
#ifdef _WIN32
    const std::u8string text = path.generic_u8string();
    return {text.begin(), text.end()};
#else
    return path.string();
#endif
}

// The path that UTF-8 text names (a command-line argument, a name in a file).
inline std::filesystem::path path_from_utf8(std::string_view text) {
#ifdef _WIN32
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
#else
    return std::filesystem::path(text);
#endif
}

}  // namespace pelmarino
