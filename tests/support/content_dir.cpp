/*
 * Builds the throw-away folder a test runs in and fills it with small generated files. The
 * constructor makes a uniquely named folder under the system's temporary path and enters it, so
 * relative paths in the code under test resolve there, and the destructor goes back and deletes
 * it. The writers join their relative names to the stored root, so they keep working even if a
 * test changes the working directory itself.
 */
#include "content_dir.hpp"
#include "core/utf8_path.hpp"

#include <SDL_image.h>

#include <unistd.h>
#include <atomic>
#include <fstream>
#include <stdexcept>

namespace pelmarino::testing {

namespace {

// The process id keeps test programs that run at the same time apart, and the counter keeps
// folders within one process apart. A folder left behind by an earlier process with the same id is
// emptied first.
std::filesystem::path fresh_dir() {
    static std::atomic<int> counter{0};
    auto dir = std::filesystem::temp_directory_path() /
               ("pelmarino-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

// Appends the low byte first, as WAV needs on any host: 22050 (0x5622) becomes 22 56 00 00.
void put_u32(std::string& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}
void put_u16(std::string& out, std::uint16_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
}

}  // namespace

std::string silent_wav(int milliseconds) {
    const std::uint32_t rate = 22050;
    // 100 ms gives 2205 samples, so 4410 data bytes. The product stays within 32 bits up to 194783
    // ms.
    const std::uint32_t samples = rate * static_cast<std::uint32_t>(milliseconds) / 1000;
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8-byte chunk header: 44 header bytes less 8 is 36, plus the
    // data.
    put_u32(out, 36 + samples * 2);
    out += "WAVEfmt ";
    put_u32(out, 16);
    put_u16(out, 1);  // PCM
    put_u16(out, 1);  // mono
    put_u32(out, rate);
    put_u32(out, rate * 2);
    put_u16(out, 2);
    put_u16(out, 16);
    out += "data";
    put_u32(out, samples * 2);
    out.append(samples * 2, '\0');
    return out;
}

// Both members are set before the body runs, so previous_ holds the folder from before the move.
ContentDir::ContentDir() : root_(fresh_dir()), previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(root_);
}

ContentDir::~ContentDir() {
    // The error_code overloads keep a failed clean-up from throwing out of the destructor. The
    // folder is left before it is removed, because some systems refuse to delete the working
    // directory.
    std::error_code ec;
    std::filesystem::current_path(previous_, ec);
    std::filesystem::remove_all(root_, ec);
}

void ContentDir::write(const std::string& relative, const std::string& bytes) {
    const auto file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes can be read back once
    // write returns.
    std::ofstream(file, std::ios::binary) << bytes;
}

void ContentDir::write_png(const std::string& relative, int width, int height, Color color) {
    const auto file = root_ / relative;
    std::filesystem::create_directories(file.parent_path());
    auto surface = make_surface(width, height);
    fill(*surface, color);
    if (IMG_SavePNG(surface.get(), utf8_path(file).c_str()) != 0) {
        throw std::runtime_error("cannot write " + path_text(file));
    }
}

void ContentDir::remove(const std::string& relative) {
    std::filesystem::remove(root_ / relative);
}

void ContentDir::write_shell_assets() {
    write_png("assets/icons/icon32.png", 32, 32, {200, 40, 90, 255});
    write_png("assets/screens/all_singers.png", 640, 360, {20, 40, 160, 255});
    write_png("assets/screens/gmenu.png", 320, 180, {10, 160, 20, 255});
    write_png("assets/icons/text_box.png", 120, 20, {250, 230, 240, 200});
    std::filesystem::create_directories(root_ / "assets/fonts");
    // Overwriting lets a test call this twice. The system font has to be installed, or copy_file
    // throws.
    std::filesystem::copy_file("/usr/share/fonts/truetype/freefont/FreeSans.ttf",
                               root_ / "assets/fonts/VarelaRound-Regular.ttf",
                               std::filesystem::copy_options::overwrite_existing);
    write("assets/songs/quinsyhollow.wav", silent_wav(100));
    write("story.json", R"([{"speaker": "Mira", "text": "Hello."}])");
}

}  // namespace pelmarino::testing
