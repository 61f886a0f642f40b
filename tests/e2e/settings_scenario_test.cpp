// The settings screen and calibration run by the scenario runner, headless on
// its manual clock, against a settings file in a throw-away config folder.
#include "content_dir.hpp"
#include "core/utf8_path.hpp"
#include "platform/platform.hpp"
#include "run_process.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace pelmarino::testing {
namespace {

namespace fs = std::filesystem;

// The first click sounds 1200 ms after calibration starts (the runner's clock
// starts at 0) and one follows every 600 ms; 4 taps find the beat, 28 count.
constexpr std::int64_t kFirstBeatMs = 1200;
constexpr std::int64_t kBeatMs = 600;
constexpr int kTaps = 32;

// The variable that names the settings' parent folder.
#ifdef _WIN32
constexpr const char* kConfigHome = "APPDATA";
#else
constexpr const char* kConfigHome = "XDG_CONFIG_HOME";
#endif

class SettingsScenarioTest : public ::testing::Test {
  protected:
    void SetUp() override {
        content.write_shell_assets();
        config = content.path() / "config";
        fs::create_directories(config);
        const char* previous = std::getenv(kConfigHome);
        if (previous != nullptr) {
            previous_config = previous;
        }
        setenv(kConfigHome, utf8_path(config).c_str(), 1);
    }
    void TearDown() override {
        if (previous_config) {
            setenv(kConfigHome, previous_config->c_str(), 1);
        } else {
            unsetenv(kConfigHome);
        }
    }

    fs::path settings_file() const { return config / "pelmarino" / "settings.json"; }

    // Runs the runner with `flag` on `script`; the result's status is checked.
    ProcessResult run(const std::string& flag, const std::string& script) {
        const fs::path script_file = content.path() / "script.txt";
        std::ofstream(script_file) << script;
        return run_process(
            {PELMARINO_SCENARIO_BINARY, flag, path_text(script_file), path_text(content.path())},
            path_text(content.path()));
    }

    nlohmann::json saved() const {
        std::ifstream in(settings_file());
        return nlohmann::json::parse(in);
    }

    void write_settings(const std::string& text) const {
        fs::create_directories(settings_file().parent_path());
        std::ofstream(settings_file()) << text;
    }

    Platform platform;
    ContentDir content;
    fs::path config;
    std::optional<std::string> previous_config;
};

// Taps Space `delay_ms` after each click (plus `jitter(i)`), saves the audio
// offset with Return, then leaves the visual step with Escape.
std::string calibration_script(std::int64_t delay_ms, int (*jitter)(int)) {
    std::ostringstream s;
    for (int i = 0; i < kTaps; ++i) {
        s << kFirstBeatMs + kBeatMs * i + delay_ms + jitter(i) << "ms key Space\n";
    }
    const std::int64_t after = kFirstBeatMs + kBeatMs * kTaps + 500;
    s << after << "ms key Return\n" << after + 500 << "ms key Escape\n";
    return s.str();
}

int steady(int) {
    return 0;
}
int wobbly(int i) {
    return (i * 7) % 11 - 5;  // within ±5 ms
}
int erratic(int i) {
    return (i * 137) % 401 - 200;  // anywhere within ±200 ms
}

TEST_F(SettingsScenarioTest, CalibrationSavesTheDelayAndMovesExactlyWithIt) {
    write_settings(R"({"downscroll": true, "theme": "night"})");
    const auto first = run("--calibrate", calibration_script(20, wobbly));
    ASSERT_EQ(first.status, 0) << first.err;
    EXPECT_NE(first.out.find("Saved audio_offset_ms 20"), std::string::npos) << first.out;
    const int offset_20 = saved()["audio_offset_ms"];
    const auto second = run("--calibrate", calibration_script(57, wobbly));
    ASSERT_EQ(second.status, 0) << second.err;
    const int offset_57 = saved()["audio_offset_ms"];
    EXPECT_EQ(offset_57 - offset_20, 37);
    // The other settings and the keys the game does not know stay.
    EXPECT_EQ(saved()["downscroll"], true);
    EXPECT_EQ(saved()["theme"], "night");
    EXPECT_FALSE(saved().contains("visual_offset_ms") && saved()["visual_offset_ms"] != 0);
}

TEST_F(SettingsScenarioTest, EarlyTapsGiveANegativeOffset) {
    const auto result = run("--calibrate", calibration_script(-45, steady));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(saved()["audio_offset_ms"], -45);
}

TEST_F(SettingsScenarioTest, ErraticTapsSaveNothing) {
    const auto result = run("--calibrate", calibration_script(0, erratic));
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_FALSE(fs::exists(settings_file()));
    EXPECT_EQ(result.out.find("Saved"), std::string::npos) << result.out;
}

// From the top row (Calibrate), 9 Downs reach the master volume and two Lefts
// take it to 90; 8 Ups reach the left lane's keys, which J binds; Up twice
// wraps round to "Save and leave".
TEST_F(SettingsScenarioTest, SettingsScreenSavesWhatWasChanged) {
    std::ostringstream s;
    int frame = 1;
    for (int i = 0; i < 9; ++i, frame += 2) {
        s << "frame " << frame << " key Down\n";
    }
    s << "frame " << frame++ << " key Left\n";
    s << "frame " << frame++ << " key Left\n";
    for (int i = 0; i < 8; ++i) {
        s << "frame " << frame++ << " key Up\n";
    }
    s << "frame " << frame++ << " key Return\n";
    s << "frame " << frame++ << " key J\n";  // Left keys: J, Left
    s << "frame " << frame++ << " capture shots/settings.png\n";
    s << "frame " << frame++ << " key Up\n";  // Calibrate
    s << "frame " << frame++ << " key Up\n";  // Save and leave
    s << "frame " << frame++ << " key Return\n";
    write_settings(R"({"theme": "night"})");
    const auto result = run("--settings", s.str());
    ASSERT_EQ(result.status, 0) << result.err;
    const auto file = saved();
    EXPECT_EQ(file["volume"]["master"], 90);
    EXPECT_EQ(file["keys"]["left"], nlohmann::json::array({"J", "Left"}));
    EXPECT_EQ(file["theme"], "night");
    EXPECT_TRUE(fs::exists(content.path() / "shots/settings.png"));
}

TEST_F(SettingsScenarioTest, ClosingTheSettingsWindowSavesNothing) {
    const std::string before = R"({"volume": {"master": 40}})";
    write_settings(before);
    const auto result = run("--settings",
                            "frame 1 key Down\nframe 2 key Return\nframe 3 key K\n"
                            "frame 4 key Down\nframe 5 key Right\nframe 6 quit\n");
    ASSERT_EQ(result.status, 0) << result.err;
    std::ifstream in(settings_file());
    std::ostringstream after;
    after << in.rdbuf();
    EXPECT_EQ(after.str(), before);
}

}  // namespace
}  // namespace pelmarino::testing
