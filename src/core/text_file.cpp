/*
 * Reads a whole file into a string and turns failures into an Error that names the path.
 */
#include "core/text_file.hpp"

#include "core/error.hpp"
#include "core/utf8_path.hpp"

#include <cerrno>
#include <fstream>
#include <iterator>
#include <system_error>

namespace pelmarino {

std::string read_text_file(const std::filesystem::path& path) {
    std::error_code ignored;
    // A failed query counts as "not a directory", and opening the file then decides.
    if (std::filesystem::is_directory(path, ignored)) {
        throw Error(path_text(path) + ": cannot open: it is a directory");
    }
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        // Saved before the message is built, because the calls that build it may change errno.
        const int error = errno;
        throw Error(path_text(path) +
                    ": cannot open: " + std::error_code(error, std::generic_category()).message());
    }
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) {
        throw Error(path_text(path) + ": cannot read the file");
    }
    return text;
}

}  // namespace pelmarino
