// The game's folders on Windows: the roaming application data folder holds
// both the settings and what the game keeps of the player's play.
#include "core/xdg.hpp"

#include <cstdlib>

namespace pelmarino {

namespace {

// %APPDATA%\pelmarino, read as wide text so that a user name in any script is
// kept; %USERPROFILE%\AppData\Roaming\pelmarino when it is unset.
std::filesystem::path app_data_dir() {
    if (const wchar_t* app_data = _wgetenv(L"APPDATA"); app_data != nullptr && *app_data != L'\0') {
        return std::filesystem::path(app_data) / "pelmarino";
    }
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    return std::filesystem::path(profile != nullptr ? profile : L"") / "AppData" / "Roaming" /
           "pelmarino";
}

}  // namespace

std::filesystem::path config_dir() {
    return app_data_dir();
}

std::filesystem::path data_dir() {
    return app_data_dir();
}

}  // namespace pelmarino
