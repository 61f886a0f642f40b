// The settings as the programs read them: bind names checked against SDL's own.
#include "gui/player_settings.hpp"

#include <gtest/gtest.h>

namespace pelmarino::gui {
namespace {

// The two name sets are kept apart: a name that is good for a key is not thereby good for a pad
// button. A failing default is printed by name, and the loops go on to the rest.
TEST(PlayerSettingsTest, BindNamesAreSdlsAndEveryDefaultIsOne) {
    const settings::BindNames names = sdl_bind_names();
    const settings::Settings defaults;
    for (std::size_t lane = 0; lane < settings::kLaneCount; ++lane) {
        for (const std::string& key : defaults.keys[lane]) {
            EXPECT_TRUE(names.is_key(key)) << key;
        }
        for (const std::string& button : defaults.pad[lane]) {
            EXPECT_TRUE(names.is_pad_button(button)) << button;
        }
    }
    // SDL itself spells this name "Keypad 4", so the lookup ignores case.
    EXPECT_TRUE(names.is_key("keypad 4"));
    EXPECT_FALSE(names.is_key("Lft"));
    EXPECT_FALSE(names.is_key("dpleft"));
    EXPECT_TRUE(names.is_pad_button("leftshoulder"));
    EXPECT_FALSE(names.is_pad_button("Left"));
}

}  // namespace
}  // namespace pelmarino::gui
