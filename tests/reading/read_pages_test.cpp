/*
 * Follows a read page from its key to the disk: three texts make a key, marked keys gather in
 * ReadPages, and their JSON text goes to a file named after the content folder. The file tests
 * work in a real temporary folder, with callbacks that note each write and warning. They open a
 * new store over the same file to see what was really saved.
 */
#include "reading/read_pages.hpp"

#include "core/error.hpp"
#include "core/utf8_path.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pelmarino::reading {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(PageKeyTest, EachPartCountsAndTheKeyStaysTheSameAcrossVersions) {
    const PageKey key = page_key("dialogue", "Mira", "Hello there.");
    // Players' files hold these keys: a change here would make every page
    // they read unread again.
    EXPECT_EQ(key, page_key("dialogue", "Mira", "Hello there."));
    // Parsing refuses a page that is not 32 lowercase hex digits, so a key of another length could
    // not be read back.
    EXPECT_EQ(key.size(), 32U);
    EXPECT_EQ(page_key("", "", ""), "43a7cdf6ba76c2dba4ac1b8610ed2e79");
    const std::vector<PageKey> others = {
        page_key("game", "Mira", "Hello there."),
        page_key("dialogue", "Tod", "Hello there."),
        page_key("dialogue", "Mira", "Hello there!"),
        // The parts keep apart: moving a letter from one to the next is another page.
        page_key("dialogue", "Mir", "aHello there."),
    };
    for (const PageKey& other : others) {
        EXPECT_NE(other, key);
    }
}

TEST(ReadPagesTest, TheFileTextReadsBackSortedWithItsFolder) {
    ReadPages pages;
    EXPECT_TRUE(pages.mark(page_key("dialogue", "A", "one")));
    EXPECT_TRUE(pages.mark(page_key("dialogue", "B", "two")));
    // The repeat returns false and adds nothing, which is why the text reads back as two pages,
    // not three.
    EXPECT_FALSE(pages.mark(page_key("dialogue", "A", "one")));
    EXPECT_TRUE(pages.changed());
    const std::string text = pages.to_json_text("/games/my game");
    EXPECT_THAT(text, HasSubstr("\"content\": \"/games/my game\""));
    const ReadPages back = ReadPages::parse(text);
    EXPECT_EQ(back.size(), 2U);
    EXPECT_TRUE(back.contains(page_key("dialogue", "B", "two")));
    // Pages parsed from text do not count as a change, unlike the ones marked above.
    EXPECT_FALSE(back.changed());
    // The same pages marked in another order give the same bytes.
    ReadPages reversed;
    reversed.mark(page_key("dialogue", "B", "two"));
    reversed.mark(page_key("dialogue", "A", "one"));
    EXPECT_EQ(reversed.to_json_text("/games/my game"), text);
}

TEST(ReadPagesPathTest, FoldersOfOneNameKeepApartAndNamesAreSafe) {
    const fs::path data = "/data/pelmarino";
    const fs::path a = read_pages_path(data, "/games/one/story");
    const fs::path b = read_pages_path(data, "/games/two/story");
    EXPECT_NE(a, b);
    EXPECT_EQ(a.parent_path(), data / "read-pages");
    EXPECT_EQ(path_text(a.filename()).rfind("story-", 0), 0U) << a;
    EXPECT_EQ(read_pages_path(data, "/games/one/story/"), a);
    // The space, the semicolon, the dollar sign and both brackets each become an underscore, so a
    // b;c$(x) turns into a_b_c__x_ before the dash.
    const std::string odd = path_text(read_pages_path(data, "/games/a b;c$(x)").filename());
    EXPECT_EQ(odd.rfind("a_b_c__x_-", 0), 0U) << odd;
    // A name that begins with a dot gets content put in front, so the file is not a hidden one;
    // its own dots stay.
    EXPECT_EQ(
        path_text(read_pages_path(data, "/games/..hidden").filename()).rfind("content..hidden-", 0),
        0U);
}

// The callbacks made in open() capture the fixture, so a store must not outlive it.
class ReadPagesFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so the pattern must be a writable array.
        char pattern[] = "/tmp/pelmarino-read-pages-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
        file = dir / "read-pages" / "story-1.json";
        // The writer in open() makes no folders, so its stream would fail without this one.
        fs::create_directories(file.parent_path());
    }
    void TearDown() override { fs::remove_all(dir); }

    ReadPagesFile open() {
        return ReadPagesFile(
            file, "/games/story",
            [this](const fs::path& path, const std::string& text) {
                writes.push_back(path);
                std::ofstream(path, std::ios::binary) << text;
            },
            [this](const std::string& line) { warnings.push_back(line); });
    }
    static std::string read(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path dir, file;
    std::vector<fs::path> writes;
    std::vector<std::string> warnings;
};

TEST_F(ReadPagesFileTest, AMissingFileGivesNoPagesAndIsWrittenOnlyOnceSomethingWasRead) {
    ReadPagesFile store = open();
    EXPECT_EQ(store.pages().size(), 0U);
    store.save();
    EXPECT_TRUE(writes.empty());
    EXPECT_FALSE(fs::exists(file));
    store.pages().mark(page_key("dialogue", "A", "one"));
    store.save();
    store.save();  // nothing new: not written again
    EXPECT_EQ(writes.size(), 1U);
    // The temporary store lives to the end of the full expression, so its pages can still be asked
    // here.
    EXPECT_TRUE(open().pages().contains(page_key("dialogue", "A", "one")));
    EXPECT_TRUE(warnings.empty());
}

// Each bad file gives one warning naming it and the cause, is kept aside
// untouched under a free name, and the next save writes a fresh file.
TEST_F(ReadPagesFileTest, ABadFileIsKeptAsideWithOneWarningAndReadingStartsAfresh) {
    struct Case {
        std::string bytes;
        std::string cause;
    };
    // The faults lie deeper case by case: cut-off JSON, no object at the top, pages that is not a
    // list, an entry that is not text, and text with capitals where lowercase hex digits are
    // needed.
    const std::vector<Case> cases = {
        {"{\"pages\": [\"0ab9", "not valid JSON"},
        {"[\"0ab9f3d9d2fa5e3256ea3eba3232dc6d\"]", "not a list of read pages"},
        {"{\"pages\": {}}", "not a list of read pages"},
        {"{\"pages\": [12]}", "a page is 12, not 32 hex digits"},
        {"{\"pages\": [\"0AB9F3D9D2FA5E3256EA3EBA3232DC6D\"]}",
         "a page is \"0AB9F3D9D2FA5E3256EA3EBA3232DC6D\", not 32 hex digits"},
    };
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].bytes);
        std::ofstream(file, std::ios::binary) << cases[i].bytes;
        warnings.clear();
        ReadPagesFile store = open();
        EXPECT_EQ(store.pages().size(), 0U);
        ASSERT_EQ(warnings.size(), 1U);
        // Files kept aside in earlier rounds stay, so the names count up: .unreadable for i = 0,
        // .unreadable.2 for i = 1, up to .unreadable.5 for i = 4.
        const fs::path aside =
            path_text(file) + ".unreadable" + (i == 0 ? "" : "." + std::to_string(i + 1));
        EXPECT_THAT(warnings[0], HasSubstr(path_text(file) + ": " + cases[i].cause));
        EXPECT_THAT(warnings[0], HasSubstr("kept as " + path_text(aside)));
        EXPECT_EQ(read(aside), cases[i].bytes);
        // Opening already moves the bad file away; it does not wait for the save.
        EXPECT_FALSE(fs::exists(file));
        store.pages().mark(page_key("dialogue", "A", "one"));
        store.save();
        EXPECT_EQ(ReadPages::parse(read(file)).size(), 1U);
        fs::remove(file);
    }
}

}  // namespace
}  // namespace pelmarino::reading
