// File names in any script reach C libraries as UTF-8 and come back intact:
// on Windows through the programs' UTF-8 code page, on Linux as they are.
#include "core/utf8_path.hpp"
#include "core/program_file.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace pelmarino {
namespace {

namespace fs = std::filesystem;

// Latin with accents, Devanagari, CJK, an emoji outside the BMP.
const std::string kName = "caf\xC3\xA9-\xE0\xA4\xA8\xE0\xA4\xAE-\xE5\x90\x8D-\xF0\x9F\x8E\xB5.txt";

TEST(Utf8Path, TextAndPathRoundTrip) {
    EXPECT_EQ(utf8_path(path_from_utf8(kName)), kName);
    EXPECT_EQ(utf8_path(path_from_utf8("folder/" + kName).filename()), kName);
    EXPECT_EQ(utf8_path(path_from_utf8("plain.txt")), "plain.txt");
}

TEST(Utf8Path, AFileNamedInAnyScriptOpensThroughTheCLibrary) {
    const fs::path dir = fs::temp_directory_path() / "pelmarino-utf8-path-test";
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path file = dir / path_from_utf8(kName);
    std::ofstream(file, std::ios::binary) << "bytes";

    std::FILE* opened = std::fopen(utf8_path(file).c_str(), "rb");
    ASSERT_NE(opened, nullptr) << utf8_path(file);
    char read[8] = {};
    EXPECT_EQ(std::fread(read, 1, sizeof read, opened), 5u);
    std::fclose(opened);
    EXPECT_EQ(std::string(read), "bytes");
    // The folder lists the name as it was given.
    EXPECT_EQ(utf8_path(fs::directory_iterator(dir)->path().filename()), kName);
    fs::remove_all(dir);
}

TEST(ProgramFile, IsThisTestProgram) {
    const fs::path program = program_file();
    ASSERT_FALSE(program.empty());
    EXPECT_TRUE(program.is_absolute());
    EXPECT_TRUE(fs::is_regular_file(program));
    EXPECT_NE(utf8_path(program.filename()).find("core_test"), std::string::npos);
}

}  // namespace
}  // namespace pelmarino
