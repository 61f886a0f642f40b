// A content file read whole, for the readers that parse it from memory.
#pragma once

#include <filesystem>
#include <string>

namespace pelmarino {

// The file's bytes. Throws Error "PATH: cannot open: CAUSE" (a folder included:
// it would otherwise read as an empty document) or "PATH: cannot read the file".
std::string read_text_file(const std::filesystem::path& path);

}  // namespace pelmarino
