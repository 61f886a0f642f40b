// Runs the real game binary headless and ends it with a quit request.
#include "content_dir.hpp"
#include "core/utf8_path.hpp"
#include "platform/platform.hpp"
#include "run_process.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

TEST(RunGameTest, QuitRequestOnTheStartScreenEndsWithStatusZero) {
    Platform platform;  // for writing the fixture images
    testing::ContentDir content;
    content.write_shell_assets();
    const testing::ProcessResult run =
        testing::run_until_quit({PELMARINO_BINARY}, path_text(content.path()));
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0) << run.err;
}

// A settings file the game cannot read gives one warning with its place, the
// game plays (and ends well), and the file is left as it was.
TEST(RunGameTest, AMalformedSettingsFileWarnsOnceAndTheGamePlays) {
    Platform platform;
    testing::ContentDir content;
    content.write_shell_assets();
    const std::filesystem::path config = content.path() / "config";
    std::filesystem::create_directories(config / "pelmarino");
    const std::filesystem::path file = config / "pelmarino" / "settings.json";
    const std::string text = "{\n  \"volume\": {\"master\": 40},\n  \"downscroll\": ture\n}\n";
    std::ofstream(file, std::ios::binary) << text;
    const char* old = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = old != nullptr ? old : "";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    const testing::ProcessResult run =
        testing::run_until_quit({PELMARINO_BINARY}, path_text(content.path()));
    if (old != nullptr) {
        setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    } else {
        unsetenv("XDG_CONFIG_HOME");
    }
    EXPECT_EQ(run.signal, 0);
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> lines;
    std::istringstream err(run.err);
    for (std::string line; std::getline(err, line);) {
        lines.push_back(line);
    }
    ASSERT_EQ(lines.size(), 1u) << run.err;
    EXPECT_EQ(lines[0].rfind(path_text(file) + ":3:18: not valid JSON: ", 0), 0u) << lines[0];
    EXPECT_TRUE(lines[0].ends_with("; using the default settings")) << lines[0];
    std::ifstream in(file, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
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
