// Runs the real game binary headless and ends it with a quit request.
#include "content_dir.hpp"
#include "platform/platform.hpp"
#include "run_process.hpp"

#include <gtest/gtest.h>

#include <string>

namespace pelmarino {
namespace {

TEST(RunGameTest, QuitRequestOnTheStartScreenEndsWithStatusZero) {
    Platform platform;  // for writing the fixture images
    testing::ContentDir content;
    content.write_shell_assets();
    const testing::ProcessResult run =
        testing::run_until_quit({PELMARINO_BINARY}, content.path().string());
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0) << run.err;
}

#ifdef PELMARINO_DEMO_DIR
TEST(RunGameTest, DemoContentStartsAndQuits) {
    const testing::ProcessResult run =
        testing::run_until_quit({PELMARINO_BINARY}, PELMARINO_DEMO_DIR);
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0) << run.err;
}
#endif

}  // namespace
}  // namespace pelmarino
