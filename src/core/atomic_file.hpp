// Writing a file so that a crash or a power cut leaves either the old file or
// the new one, whole: the text goes to a temporary file beside it, is flushed
// to the disk, and then renamed over it.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace pelmarino {

// The last step of a write: puts the written, flushed temporary file in the
// place of the file. rename(2) in the game; tests put a crash here.
using ReplaceFile =
    std::function<void(const std::filesystem::path& temporary, const std::filesystem::path& path)>;

// Writes `text` to `path` atomically, making its folder when missing. The file
// keeps the permissions it had; a new one is readable by all. Throws Error
// "{path}: {cause}" when it cannot, the temporary file removed.
void write_file_atomically(const std::filesystem::path& path, std::string_view text);
void write_file_atomically(const std::filesystem::path& path, std::string_view text,
                           const ReplaceFile& replace);

}  // namespace pelmarino
