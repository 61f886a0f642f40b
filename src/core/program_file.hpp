// The running program's own file, for what is found beside it (the demo
// content, the Windows build's fonts.conf).
#pragma once

#include <filesystem>

namespace pelmarino {

// Empty when the system does not say.
std::filesystem::path program_file();

}  // namespace pelmarino
