// Tiny PNG fixtures written into a fresh temporary folder per test.
#pragma once

#include "core/utf8_path.hpp"
#include "platform/image.hpp"

#include <gtest/gtest.h>

#include <SDL_image.h>

#include <unistd.h>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace pelmarino::testing_fixtures {

// A folder that lives as long as the object. Suite, test name and process id keep parallel test
// processes apart. Create it only while a test runs, since GoogleTest has no current test info
// otherwise, and once per test: a second would get the same path and empty it.
class TempDir {
  public:
    TempDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        path_ = std::filesystem::temp_directory_path() /
                ("pelmarino-" + std::string(info->test_suite_name()) + "-" + info->name() + "-" +
                 std::to_string(::getpid()));
        // Clears leftovers of a crashed run whose process id came up again.
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        // The error_code overload reports failure without throwing, which in a destructor would
        // end the program.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // A copy would delete the folder while the other object still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct Dot {
    int x, y;
    Color color;
};

// A w×h PNG filled with `background`, with single pixels set on top.
inline void write_png(const std::filesystem::path& path, int w, int h, Color background,
                      const std::vector<Dot>& dots = {}) {
    std::filesystem::create_directories(path.parent_path());
    SurfacePtr image = make_surface(w, h);
    fill(*image, background);
    for (const Dot& dot : dots) {
        fill_rect(*image, {dot.x, dot.y, 1, 1}, dot.color);
    }
    ASSERT_EQ(IMG_SavePNG(image.get(), utf8_path(path).c_str()), 0) << IMG_GetError();
}

}  // namespace pelmarino::testing_fixtures
