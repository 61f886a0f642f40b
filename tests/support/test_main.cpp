// The main of every test program: the game's tests run headless, on SDL's
// dummy video and audio drivers, unless the caller chose others, and without
// the player's settings.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // No test plays with the settings or gamepad mappings of whoever runs it:
    // tests that want a settings file make a folder of their own.
    setenv("XDG_CONFIG_HOME", "/nonexistent/pelmarino-tests", 1);
    // Nor with their records: tests that want a records folder make their own.
    setenv("XDG_DATA_HOME", "/nonexistent/pelmarino-tests", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
