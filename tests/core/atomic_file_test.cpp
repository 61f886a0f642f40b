// Writing a file in one step: a temporary file beside it, flushed, renamed
// over it; a failure at any point leaves the old file as it was.
#include "core/atomic_file.hpp"

#include "core/error.hpp"
#include "core/utf8_path.hpp"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

namespace fs = std::filesystem;

// A file that can't be opened reads as "", so comparing with a non-empty text also shows that the
// file exists. Binary mode keeps line ends as written.
std::string read_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives each test a folder of its own, named after the test, and removes it afterwards.
class AtomicFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = fs::path(::testing::TempDir()) /
               ("atomic-" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // A run that was cut off may have left files here, which would show up in files().
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // Paths are relative to the test's folder, and folders are left out. The iterator promises no
    // order, so compare with more than one name only after sorting.
    std::vector<std::string> files() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::recursive_directory_iterator(dir_)) {
            if (entry.is_regular_file()) {
                names.push_back(path_text(fs::relative(entry.path(), dir_)));
            }
        }
        return names;
    }

    fs::path dir_;
};

TEST_F(AtomicFileTest, ACrashBeforeTheRenameLeavesTheOldFileWhole) {
    const fs::path path = dir_ / "records.json";
    std::ofstream(path, std::ios::binary) << "old";
    fs::path written;
    // The third argument takes the place of the last step and gets the temporary file and the
    // target. It throws a std::runtime_error, yet the caller must see an Error, so the write has
    // to turn one into the other.
    EXPECT_THROW(write_file_atomically(path, "new",
                                       [&](const fs::path& temporary, const fs::path& target) {
                                           // Written and flushed in a file of its own, in the
                                           // same folder, the old one untouched.
                                           EXPECT_EQ(target, path);
                                           EXPECT_EQ(temporary.parent_path(), path.parent_path());
                                           EXPECT_NE(temporary, path);
                                           EXPECT_EQ(read_file(temporary), "new");
                                           EXPECT_EQ(read_file(path), "old");
                                           written = temporary;
                                           throw std::runtime_error("power cut");
                                       }),
                 Error);
    // Shows that the step ran at all; without it the checks inside could be skipped unnoticed.
    EXPECT_FALSE(written.empty());
    EXPECT_EQ(read_file(path), "old");
    EXPECT_EQ(files(), std::vector<std::string>{"records.json"}) << "the temporary file stays";

    // With the usual last step the same path can be written after the failure, again with nothing
    // left beside it.
    write_file_atomically(path, "new");
    EXPECT_EQ(read_file(path), "new");
    EXPECT_EQ(files(), std::vector<std::string>{"records.json"});
}

#ifndef _WIN32  // Windows has no POSIX permissions to keep
TEST_F(AtomicFileTest, MakesTheFolderAndKeepsTheFilesPermissions) {
    const fs::path made = dir_ / "a" / "b" / "new.json";
    write_file_atomically(made, "{}\n");
    EXPECT_EQ(read_file(made), "{}\n");
    struct stat info {};
    ASSERT_EQ(::stat(made.c_str(), &info), 0);
    // The mask drops the file type bits from st_mode and keeps the permissions with the set-id and
    // sticky bits.
    EXPECT_EQ(info.st_mode & 07777, 0644u);

    // A rename brings the new file's permissions along, so the old ones must be carried over. 0600
    // differs from the 0644 of a new file, which tells kept from default.
    const fs::path own = dir_ / "own.json";
    std::ofstream(own) << "mine";
    ::chmod(own.c_str(), 0600);
    write_file_atomically(own, "still mine");
    ASSERT_EQ(::stat(own.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    EXPECT_EQ(read_file(own), "still mine");
}
#endif

TEST_F(AtomicFileTest, AWriteThatCannotHappenThrowsNamingTheFile) {
    // A plain file stands where the folder would be made.
    std::ofstream(dir_ / "pelmarino") << "not a folder";
    const fs::path path = dir_ / "pelmarino" / "settings.json";
    // Caught by hand because the start of the message is checked; ADD_FAILURE covers the case
    // where nothing is thrown.
    try {
        write_file_atomically(path, "text");
        ADD_FAILURE() << "wrote below a plain file";
    } catch (const Error& e) {
        EXPECT_TRUE(std::string(e.what()).starts_with(path_text(path) + ": ")) << e.what();
    }
    // The file in the way keeps its text, and no temporary file is left behind.
    EXPECT_EQ(read_file(dir_ / "pelmarino"), "not a folder");
    EXPECT_EQ(files(), std::vector<std::string>{"pelmarino"});
}

}  // namespace
}  // namespace pelmarino
