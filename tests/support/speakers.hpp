// SDL's disk audio driver as a pair of speakers: an Audio opened while
// DiskSpeakers lives writes what it would play (44.1 kHz 16-bit stereo, one
// buffer of 1024 frames per audio callback) to a file instead of a sound card.
#pragma once

#include "core/utf8_path.hpp"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace pelmarino::testing {

// Whether a test can read the file while the driver writes it: SDL on Windows
// opens it for itself alone, so the tests that listen to it run elsewhere.
#ifdef _WIN32
inline constexpr bool kDiskSpeakersReadable = false;
#else
inline constexpr bool kDiskSpeakersReadable = true;
#endif
inline constexpr const char* kDiskSpeakersUnreadable =
    "SDL's disk audio file cannot be read while SDL writes it here";

class DiskSpeakers {
  public:
    // `delay_ms` is the pause after each buffer (SDL paces like a sound card
    // by default; 1 runs many times faster than the sound would play).
    DiskSpeakers(std::filesystem::path file, int delay_ms) : file_(std::move(file)) {
        set("SDL_AUDIODRIVER", "disk");
        set("SDL_DISKAUDIOFILE", utf8_path(file_));
        set("SDL_DISKAUDIODELAY", std::to_string(delay_ms));
    }
    ~DiskSpeakers() {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            if (it->second) {
                setenv(it->first.c_str(), it->second->c_str(), 1);
            } else {
                unsetenv(it->first.c_str());
            }
        }
    }
    DiskSpeakers(const DiskSpeakers&) = delete;
    DiskSpeakers& operator=(const DiskSpeakers&) = delete;

    // Interleaved left/right samples written so far.
    std::vector<std::int16_t> samples() const {
        std::ifstream in(file_, std::ios::binary);
        const std::string bytes{std::istreambuf_iterator<char>(in), {}};
        std::vector<std::int16_t> out(bytes.size() / 2);
        for (std::size_t i = 0; i < out.size(); ++i) {
            out[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                               static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        }
        return out;
    }

  private:
    void set(const std::string& name, const std::string& value) {
        const char* old = std::getenv(name.c_str());
        saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }

    std::filesystem::path file_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// The first stereo frame at or after `from` in which either channel reaches
// `level` in magnitude; nullopt when none does.
inline std::optional<std::size_t> onset(const std::vector<std::int16_t>& stereo, std::size_t from,
                                        int level) {
    for (std::size_t frame = from; 2 * frame + 1 < stereo.size(); ++frame) {
        if (std::abs(stereo[2 * frame]) >= level || std::abs(stereo[2 * frame + 1]) >= level) {
            return frame;
        }
    }
    return std::nullopt;
}

}  // namespace pelmarino::testing
