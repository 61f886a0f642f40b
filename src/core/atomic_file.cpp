/*
 * Builds the new contents in a uniquely named hidden file in the target's own folder, then flushes
 * and closes it before handing it to the replace step that gives it the target's name. A failure
 * up to and including that step is thrown into one catch block, which removes the temporary file
 * and rethrows the cause as an Error under the target's path.
 */
#include "core/atomic_file.hpp"

#include "core/error.hpp"
#include "core/utf8_path.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <system_error>
#include <utility>

namespace pelmarino {

namespace {

std::system_error os_error(const std::string& what) {
    return {errno, std::generic_category(), what};
}

void rename_into_place(const std::filesystem::path& temporary, const std::filesystem::path& path) {
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        throw os_error("cannot rename " + path_text(temporary));
    }
}

// A descriptor closed when it goes out of scope.
class FileDescriptor {
  public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() {
        // close() leaves -1 here, so a descriptor closed early is not closed again.
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    // Closes now, reporting a failure (a write the kernel could not finish).
    bool close() { return ::close(std::exchange(fd_, -1)) == 0; }

  private:
    int fd_;
};

}  // namespace

void write_file_atomically(const std::filesystem::path& path, std::string_view text) {
    write_file_atomically(path, text, rename_into_place);
}

void write_file_atomically(const std::filesystem::path& path, std::string_view text,
                           const ReplaceFile& replace) {
    const std::filesystem::path folder =
        path.has_parent_path() ? path.parent_path() : std::filesystem::path(".");
    // Declared outside the try so that the catch can see it; empty means there is nothing to
    // remove.
    std::filesystem::path temporary;
    try {
        std::filesystem::create_directories(folder);
        // mkstemp overwrites the six X's in place, hence the writable string. Sharing the target's
        // folder keeps the rename within one file system.
        std::string name = path_text(folder / ("." + path_text(path.filename()) + ".XXXXXX"));
        FileDescriptor fd(::mkstemp(name.data()));
        if (fd.get() < 0) {
            throw os_error("cannot make a temporary file in " + path_text(folder));
        }
        temporary = name;
        struct stat old {};
        // mkstemp creates the file for its owner alone, so the mode has to be set explicitly.
        const mode_t mode = ::stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
        ::fchmod(fd.get(), mode);
        std::size_t written = 0;
        // A write may take fewer bytes than asked: if 4 of 10 go through, the next call starts at
        // byte 4 with 6 left.
        while (written < text.size()) {
            const ssize_t n = ::write(fd.get(), text.data() + written, text.size() - written);
            if (n < 0) {
                if (errno == EINTR) {
                    continue;
                }
                throw os_error("cannot write");
            }
            written += static_cast<std::size_t>(n);
        }
        // Flushed before the rename, or a power cut could leave the new name on incomplete data.
        if (::fsync(fd.get()) != 0) {
            throw os_error("cannot flush");
        }
        if (!fd.close()) {
            throw os_error("cannot write");
        }
        replace(temporary, path);
        temporary.clear();
        // The rename itself lasts once the folder is on the disk.
        if (const FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY));
            dir.get() >= 0) {
            ::fsync(dir.get());
        }
    } catch (const std::exception& e) {
        if (!temporary.empty()) {
            // The non-throwing remove keeps the original cause in `e` as the one reported.
            std::error_code ignored;
            std::filesystem::remove(temporary, ignored);
        }
        throw Error(path_text(path) + ": " + e.what());
    }
}

}  // namespace pelmarino
