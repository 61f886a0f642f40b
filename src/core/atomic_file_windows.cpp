// The atomic write on Windows: the temporary file is made with CreateFileW and
// moved over the file with MoveFileExW, the counterpart of rename(2).
#include "core/atomic_file.hpp"

#include "core/error.hpp"
#include "core/utf8_path.hpp"

#include <windows.h>
#undef ReplaceFile  // Windows' own name for ReplaceFileW, here the writer's last step

#include <atomic>
#include <string>
#include <system_error>
#include <utility>

namespace pelmarino {

namespace {

std::system_error windows_error(const std::string& what) {
    return {static_cast<int>(GetLastError()), std::system_category(), what};
}

void move_into_place(const std::filesystem::path& temporary, const std::filesystem::path& path) {
    if (!MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw windows_error("cannot rename " + path_text(temporary));
    }
}

// A handle closed when it goes out of scope.
class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : handle_(handle) {}
    ~FileHandle() {
        if (handle_ != INVALID_HANDLE_VALUE) {
            CloseHandle(handle_);
        }
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return handle_; }
    // Closes now, reporting a failure.
    bool close() { return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

  private:
    HANDLE handle_;
};

}  // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view text) {
    write_file_atomically(path, text, move_into_place);
}

void write_file_atomically(const std::filesystem::path& path, std::string_view text,
                           const ReplaceFile& replace) {
    static std::atomic<unsigned> counter{0};
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::filesystem::path temporary;
    try {
        std::filesystem::create_directories(folder);
        // A name no other writer uses: this process's id and its own count.
        const std::filesystem::path name =
            folder / ("." + path_text(path.filename()) + "." +
                      std::to_string(GetCurrentProcessId()) + "-" + std::to_string(counter++));
        // The new file takes the folder's permissions, as Windows gives them.
        FileHandle file(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) {
            throw windows_error("cannot make a temporary file in " + path_text(folder));
        }
        temporary = name;
        DWORD written = 0;
        if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                       nullptr) ||
            written != text.size()) {
            throw windows_error("cannot write");
        }
        if (!FlushFileBuffers(file.get())) {
            throw windows_error("cannot flush");
        }
        if (!file.close()) {
            throw windows_error("cannot write");
        }
        replace(temporary, path);
        temporary.clear();
    } catch (const std::exception& e) {
        if (!temporary.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
        }
        throw Error(path_text(path) + ": " + e.what());
    }
}

}  // namespace pelmarino
