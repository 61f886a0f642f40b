// Where the settings live on Windows and how they are saved there: the
// counterpart of the XDG folder and of rename(2).
#include "settings/settings.hpp"

#include "core/error.hpp"

#include <windows.h>
#undef ReplaceFile  // Windows' own name for ReplaceFileW, here the settings' type

#include <atomic>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>

namespace pelmarino::settings {

namespace {

std::system_error windows_error(const std::string& what) {
    return {static_cast<int>(GetLastError()), std::system_category(), what};
}

// Replaces a settings file already at `path`, and returns only once the move has reached the disk.
// Copying is not asked for, so both paths must lie on the same volume.
void move_into_place(const std::filesystem::path& temporary, const std::filesystem::path& path) {
    if (!MoveFileExW(temporary.c_str(), path.c_str(),
                     MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        throw windows_error("cannot rename " + temporary.string());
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
    // The member gives up the handle before CloseHandle runs, so the destructor does not close it
    // a second time, even when this close fails.
    bool close() { return CloseHandle(std::exchange(handle_, INVALID_HANDLE_VALUE)) != 0; }

  private:
    HANDLE handle_;
};

}  // namespace

std::filesystem::path settings_dir() {
    // %APPDATA% (the roaming application data folder), as wide text: a user
    // name in any script is kept.
    if (const wchar_t* app_data = _wgetenv(L"APPDATA"); app_data != nullptr && *app_data != L'\0') {
        return std::filesystem::path(app_data) / "pelmarino";
    }
    // An empty APPDATA counts as unset and lands here too. With neither variable set the result is
    // the relative path AppData\Roaming\pelmarino.
    const wchar_t* profile = _wgetenv(L"USERPROFILE");
    return std::filesystem::path(profile != nullptr ? profile : L"") / "AppData" / "Roaming" /
           "pelmarino";
}

std::filesystem::path settings_path() {
    return settings_dir() / "settings.json";
}

void save_settings(const std::filesystem::path& path, const Settings& settings) {
    save_settings(path, settings, move_into_place);
}

void save_settings(const std::filesystem::path& path, const Settings& settings,
                   const ReplaceFile& replace) {
    // Shared by all saves of the process, so that two running at once get different temporary
    // names.
    static std::atomic<unsigned> counter{0};
    const std::string text = to_json_text(settings);
    // A bare file name has an empty parent path, which could not be created as a folder; "."
    // stands for it.
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    std::filesystem::path temporary;
    try {
        std::filesystem::create_directories(folder);
        // For settings.json in process 1234 the first name is ".settings.json.1234-0". It sits
        // beside the target so that the move stays on one volume.
        const std::filesystem::path name =
            folder / ("." + path.filename().string() + "." + std::to_string(GetCurrentProcessId()) +
                      "-" + std::to_string(counter++));
        // CREATE_NEW fails when the name is already taken, so another file is not overwritten.
        FileHandle file(CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file.get() == INVALID_HANDLE_VALUE) {
            throw windows_error("cannot make a temporary file in " + folder.string());
        }
        // Set only once the file exists and is ours: the handler below removes whatever this
        // names.
        temporary = name;
        DWORD written = 0;
        if (!WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written,
                       nullptr) ||
            written != text.size()) {
            throw windows_error("cannot write");
        }
        // The data must be on disk before the move, or a crash could leave the settings' name on
        // an incomplete file.
        if (!FlushFileBuffers(file.get())) {
            throw windows_error("cannot flush");
        }
        if (!file.close()) {
            throw windows_error("cannot write");
        }
        // Up to here the old settings are untouched. Clearing the name afterwards tells the
        // handler that nothing is left to remove.
        replace(temporary, path);
        temporary.clear();
    } catch (const std::exception& e) {
        // `file` has gone out of scope by now, so its handle is closed; while it was open,
        // unshared, the removal would fail. A failed removal is ignored to keep the first cause.
        if (!temporary.empty()) {
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
        }
        throw Error(path.string() + ": " + e.what());
    }
}

}  // namespace pelmarino::settings
