// Decoding content files the way the game does, without a screen or a sound
// card, to tell whether they can be used: SDL runs on its dummy video and
// audio drivers whatever the environment says, so nothing is shown or heard.
#pragma once

#include "platform/platform.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace pelmarino {

class FileProbe {
  public:
    FileProbe();
    ~FileProbe();
    FileProbe(const FileProbe&) = delete;
    FileProbe& operator=(const FileProbe&) = delete;

    // Each gives nothing when the file decodes, else the cause in words.
    std::optional<std::string> image_fault(const std::filesystem::path& path) const;
    std::optional<std::string> font_fault(const std::filesystem::path& path) const;
    // A whole sound file for a mixing channel (the songs' OGG tracks).
    std::optional<std::string> sound_fault(const std::filesystem::path& path) const;
    // A streamed music track (WAV, MP3).
    std::optional<std::string> music_fault(const std::filesystem::path& path) const;

  private:
    std::optional<std::string> audio_fault(const std::filesystem::path& path, bool as_music) const;

    struct DummyDrivers {
        DummyDrivers();
    };
    DummyDrivers drivers_;  // before the platform starts
    Platform platform_;
    bool audio_open_ = false;
    std::string audio_cause_;
};

}  // namespace pelmarino
