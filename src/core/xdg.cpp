/*
 * Builds the two folder paths from environment variables on each call, without creating anything
 * on disk. Both functions share one rule and differ in the variable and the fallback.
 */
#include "core/xdg.hpp"

#include <cstdlib>

namespace pelmarino {

namespace {

// `variable`/pelmarino when it holds an absolute path, else ~/`fallback`/pelmarino.
std::filesystem::path game_dir(const char* variable, const std::filesystem::path& fallback) {
    const char* base = std::getenv(variable);
    if (base != nullptr && base[0] == '/') {
        return std::filesystem::path(base) / "pelmarino";
    }
    const char* home = std::getenv("HOME");
    // Without HOME the result is relative, such as .config/pelmarino.
    return std::filesystem::path(home != nullptr ? home : "") / fallback / "pelmarino";
}

}  // namespace

std::filesystem::path config_dir() {
    return game_dir("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path data_dir() {
    return game_dir("XDG_DATA_HOME", std::filesystem::path(".local") / "share");
}

}  // namespace pelmarino
