// The game's folders on Windows: %APPDATA%\pelmarino for the settings and for
// what the game keeps of the player's play, the profile's roaming folder
// when it is unset.
#include "core/xdg.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace pelmarino {
namespace {

namespace fs = std::filesystem;

TEST(XdgTest, AppDataThenTheProfilesRoamingFolder) {
    const char* old_app_data = std::getenv("APPDATA");
    const std::string saved = old_app_data != nullptr ? old_app_data : "";
    ::setenv("APPDATA", "C:\\Users\\Ana\\AppData\\Roaming", 1);
    EXPECT_EQ(config_dir(), fs::path("C:\\Users\\Ana\\AppData\\Roaming\\pelmarino"));
    EXPECT_EQ(data_dir(), config_dir());
    ::unsetenv("APPDATA");
    const char* profile = std::getenv("USERPROFILE");
    ASSERT_NE(profile, nullptr);
    EXPECT_EQ(config_dir(), fs::path(profile) / "AppData" / "Roaming" / "pelmarino");
    EXPECT_EQ(data_dir(), config_dir());
    ::setenv("APPDATA", saved.c_str(), 1);
}

}  // namespace
}  // namespace pelmarino
