// A throw-away content folder with the files the shell reads, made fresh for a
// test and entered as the working directory; the previous one is restored after.
#pragma once

#include "platform/image.hpp"

#include <filesystem>
#include <string>

namespace pelmarino::testing {

class ContentDir {
  public:
    ContentDir();
    ~ContentDir();
    ContentDir(const ContentDir&) = delete;
    ContentDir& operator=(const ContentDir&) = delete;

    const std::filesystem::path& path() const { return root_; }

    // Writes a file (folders made as needed), relative to the content folder.
    void write(const std::string& relative, const std::string& bytes);
    // A w×h PNG of one colour.
    void write_png(const std::string& relative, int width, int height, Color color);
    void remove(const std::string& relative);

    // The shell's files: icon, start-screen and corrupted-menu images, text box,
    // game font (a copy of FreeSans), title music and a one-page story.
    void write_shell_assets();

  private:
    std::filesystem::path root_;
    std::filesystem::path previous_;
};

// A short silent 16-bit mono WAV file's bytes.
std::string silent_wav(int milliseconds);

}  // namespace pelmarino::testing
