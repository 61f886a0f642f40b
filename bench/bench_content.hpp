// A working directory for a benchmark: the demo content's assets (the folder
// the demo_content target writes, linked, not copied) with a story of the
// benchmark's own, entered for the benchmark's lifetime.
#pragma once

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace pelmarino::bench {

inline std::filesystem::path demo_dir() {
    return PELMARINO_DEMO_DIR;
}

class DemoContent {
  public:
    explicit DemoContent(const nlohmann::ordered_json& story) {
        const auto assets = demo_dir() / "assets";
        if (!std::filesystem::is_directory(assets)) {
            throw std::runtime_error(assets.string() +
                                     " is missing: build the demo_content target");
        }
        std::string pattern =
            (std::filesystem::temp_directory_path() / "pelmarino-bench-XXXXXX").string();
        if (mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot make a folder from " + pattern);
        }
        root_ = pattern;
        std::filesystem::create_directory_symlink(assets, root_ / "assets");
        std::ofstream(root_ / "story.json") << story.dump(2);
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(root_);
    }
    ~DemoContent() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::remove_all(root_, ec);
    }
    DemoContent(const DemoContent&) = delete;
    DemoContent& operator=(const DemoContent&) = delete;

    const std::filesystem::path& path() const { return root_; }

  private:
    std::filesystem::path root_;
    std::filesystem::path previous_;
};

}  // namespace pelmarino::bench
