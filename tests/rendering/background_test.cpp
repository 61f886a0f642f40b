#include "rendering/background.hpp"

#include "core/error.hpp"
#include "fixtures.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include <cmath>

namespace pelmarino {
namespace {

using testing_fixtures::TempDir;
using testing_fixtures::write_png;

constexpr Color kRed{255, 0, 0, 255};
constexpr Color kBlue{0, 0, 255, 255};
constexpr Color kGreen{0, 200, 0, 255};
constexpr Color kWhite{255, 255, 255, 255};

class BackgroundTest : public ::testing::Test {
  protected:
    void SetUp() override {
        write_png(dir.path() / "red.png", 2, 2, kRed);
        write_png(dir.path() / "blue.png", 3, 1, kBlue);
        write_png(dir.path() / "green.png", 1, 1, kGreen);
        screen = make_surface(8, 6);
        SDL_SetSurfaceBlendMode(screen.get(), SDL_BLENDMODE_NONE);
    }

    // Whether names differing in case only name different files here (not on
    // Windows' file systems).
    bool case_sensitive_files() const { return !std::filesystem::exists(dir.path() / "RED.PNG"); }

    // One story frame: white fill, then the background.
    Color frame() {
        fill(*screen, kWhite);
        manager.draw(*screen);
        return read_pixel(*screen, 5, 3);
    }

    Platform platform;
    TempDir dir;
    BackgroundManager manager{8, 6, dir.path()};
    SurfacePtr screen;
};

// One channel of a crossfade draw over white: (1 - a) N + a (a P + (1 - a) 255).
int blend(int previous, int next, int alpha) {
    const double a = alpha / 255.0;
    return static_cast<int>(std::lround((1 - a) * next + a * (a * previous + (1 - a) * 255)));
}

TEST_F(BackgroundTest, WhiteUntilANameIsGivenThenTheFirstShowsAtOnce) {
    EXPECT_EQ(frame(), kWhite);
    manager.set_background("red.png");
    EXPECT_EQ(frame(), kRed);
    // Scaled to the whole screen.
    EXPECT_EQ(read_pixel(*screen, 0, 0), kRed);
    EXPECT_EQ(read_pixel(*screen, 7, 5), kRed);
}

TEST_F(BackgroundTest, CrossfadeBlendsTwentySixDrawsThenShowsTheNewImage) {
    manager.set_background("red.png");
    frame();
    manager.set_background("blue.png");
    for (int draw = 1; draw <= 27; ++draw) {
        const Color pixel = frame();
        if (draw <= 26) {
            const int alpha = 255 - 10 * (draw - 1);
            EXPECT_NEAR(pixel.r, blend(255, 0, alpha), 2) << "draw " << draw;
            EXPECT_NEAR(pixel.g, blend(0, 0, alpha), 2) << "draw " << draw;
            EXPECT_NEAR(pixel.b, blend(0, 255, alpha), 2) << "draw " << draw;
        } else {
            EXPECT_EQ(pixel, kBlue);
            EXPECT_FALSE(manager.previous().has_value());
        }
        // Story mode passes the page's name every frame: that changes nothing.
        manager.set_background("blue.png");
    }
    // Halfway through, the picture is lightened towards white.
    manager.set_background("red.png");
    for (int i = 0; i < 13; ++i) {
        frame();
    }
    const Color half = frame();
    EXPECT_GT(half.g, 50);
}

TEST_F(BackgroundTest, AFadeFinishedEarlyShowsTheNewImageAlone) {
    manager.set_background("red.png");
    frame();
    manager.set_background("blue.png");
    EXPECT_NE(frame(), kBlue);
    manager.finish_fade();
    EXPECT_EQ(frame(), kBlue);
    EXPECT_FALSE(manager.previous().has_value());
    manager.set_background("blue.png");  // the same name: still no fade
    EXPECT_EQ(frame(), kBlue);
}

TEST_F(BackgroundTest, ChangeMidFadeRestartsFromTheImageFadingIn) {
    manager.set_background("red.png");
    frame();
    manager.set_background("blue.png");
    for (int i = 0; i < 5; ++i) {
        frame();
    }
    manager.set_background("green.png");
    EXPECT_EQ(manager.previous(), "blue.png");
    EXPECT_EQ(manager.alpha(), 255);
    // At full alpha the previous image covers everything: blue, no red left.
    EXPECT_EQ(frame(), kBlue);
    const Color second = frame();
    EXPECT_NEAR(second.r, blend(0, 0, 245), 2);
    EXPECT_NEAR(second.g, blend(0, 200, 245), 2);
    EXPECT_NEAR(second.b, blend(255, 0, 245), 2);
}

TEST_F(BackgroundTest, SuddenInAnyCaseAndFadeFalseCutAtOnce) {
    // "sudden" is also the name of the image shown, exactly as written.
    if (!case_sensitive_files()) {
        GTEST_SKIP() << "names differing in case name the same file here";
    }
    write_png(dir.path() / "SUDDEN", 1, 1, kGreen);
    write_png(dir.path() / "SuDdEn", 1, 1, kBlue);
    manager.set_background("red.png");
    frame();
    manager.set_background("SUDDEN");
    EXPECT_EQ(frame(), kGreen);
    manager.set_background("SuDdEn");
    EXPECT_EQ(frame(), kBlue);
    manager.set_background("red.png", false);
    EXPECT_EQ(frame(), kRed);
    EXPECT_FALSE(manager.previous().has_value());
}

TEST_F(BackgroundTest, CachedImagesStayOpaqueAndNamesKeepTheirCase) {
    if (!case_sensitive_files()) {
        GTEST_SKIP() << "names differing in case name the same file here";
    }
    write_png(dir.path() / "Red.png", 1, 1, kGreen);
    manager.set_background("red.png");
    frame();
    manager.set_background("Red.png");
    for (int i = 0; i < 27; ++i) {
        frame();
    }
    EXPECT_EQ(frame(), kGreen);
    EXPECT_EQ(manager.cached(), 2u);
    // A cut back shows the cached image fully opaque after it was faded.
    manager.set_background("red.png", false);
    EXPECT_EQ(frame(), kRed);
    EXPECT_EQ(manager.cached(), 2u);
}

TEST_F(BackgroundTest, ReleasingKeepsOnlyWhatIsOnScreenAndReloadsTheRest) {
    manager.set_background("red.png");
    frame();
    manager.set_background("green.png");
    frame();  // crossfading: both are on screen
    manager.release_unused();
    EXPECT_EQ(manager.cached(), 2u);
    for (int i = 0; i < 30; ++i) {
        frame();
    }
    manager.release_unused();  // the fade is over
    EXPECT_EQ(manager.cached(), 1u);
    EXPECT_EQ(frame(), kGreen);
    // A released image is read again, as it is now on disk.
    write_png(dir.path() / "red.png", 1, 1, kBlue);
    manager.set_background("red.png", false);
    EXPECT_EQ(frame(), kBlue);
}

TEST_F(BackgroundTest, PrefetchedImagesShowAsLoadedOnesAndFailWhenShown) {
    manager.prefetch("green.png");
    manager.prefetch("green.png");
    manager.prefetch("nowhere.png");  // no error until it is shown
    EXPECT_EQ(manager.cached(), 0u);
    manager.set_background("green.png");
    EXPECT_EQ(frame(), kGreen);
    EXPECT_EQ(read_pixel(*screen, 7, 5), kGreen);  // scaled to the screen
    manager.prefetch("green.png");                 // kept already: nothing to do
    EXPECT_EQ(manager.cached(), 1u);
    // The same error as loading it when shown.
    auto error_of = [&](BackgroundManager& backgrounds) {
        backgrounds.set_background("nowhere.png", false);
        try {
            backgrounds.draw(*screen);
        } catch (const Error& e) {
            return std::string(e.what());
        }
        return std::string("no error");
    };
    BackgroundManager unprefetched{8, 6, dir.path()};
    const std::string expected = error_of(unprefetched);
    EXPECT_NE(expected.find("nowhere.png"), std::string::npos) << expected;
    EXPECT_EQ(error_of(manager), expected);
}

TEST_F(BackgroundTest, MissingImageFailsAtTheNextDrawNamingTheFile) {
    manager.set_background("nowhere.png");
    try {
        frame();
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("nowhere.png"), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace pelmarino
