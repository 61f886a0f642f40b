// A song's record across plays: written after each, read back at the next,
// the best kept; a record that cannot be read warned of once and kept aside;
// a folder that cannot be written warned of and nothing saved.
#include "records/records.hpp"

#include "core/json.hpp"
#include "core/utf8_path.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace pelmarino::records {
namespace {

namespace fs = std::filesystem;

std::string read(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Serves as the writer of the books as well as the tests' own. It creates the parent folder
// because SetUp leaves none.
void write_plain(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

Play scored(int score, std::string date) {
    Play play;
    play.date = std::move(date);
    play.score = score;
    play.accuracy = 0.9;
    play.grade = "A";
    play.counts = {3, 1, 0, 0, 1};
    play.max_combo = 4;
    play.presses = {{Direction::left, 1000, 1003.25, Judgement::sick},
                    {Direction::right, 1500, 1431.06, Judgement::bad}};
    return play;
}

// Gives each test an empty folder and gathers the warnings. Books share nothing but the files, so
// a second book() sees what the first one saved, as a later play would.
class RecordsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The test's name is part of the folder's, so different tests running at the same time do
        // not share files.
        folder_ = fs::temp_directory_path() /
                  ("pelmarino-records-" +
                   std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears what a run that never reached TearDown may have left, since an old record would
        // change the play counts.
        fs::remove_all(folder_);
    }
    void TearDown() override { fs::remove_all(folder_); }

    // The warning callback holds this, so a book must not outlive the fixture. Another chart text
    // leads to another file.
    RecordBook book(std::string_view chart = "{\"song\":{}}") {
        return RecordBook(folder_ / "records", "lanternhop", chart, write_plain,
                          [this](const std::string& line) { warnings_.push_back(line); });
    }

    fs::path folder_;
    std::vector<std::string> warnings_;
};

TEST_F(RecordsTest, PlaysAddUpAndTheBestIsKept) {
    struct Step {
        int score;
        bool new_best;
        int plays_after;
        int best_after;
    };
    // An equal score is no new best: the third play ties 500 and leaves the best alone, yet still
    // counts as a play.
    const std::vector<Step> steps{
        {500, true, 1, 500}, {300, false, 2, 500}, {500, false, 3, 500}, {900, true, 4, 900}};
    int day = 1;
    for (const Step& step : steps) {
        RecordBook b = book();
        const Play play = scored(step.score, "2026-01-0" + std::to_string(day++) + "T10:00:00Z");
        EXPECT_EQ(b.is_new_best(play), step.new_best) << step.score;
        ASSERT_TRUE(b.save(play));
        const Record after = parse_record(read(b.path()), path_text(b.path()));
        EXPECT_EQ(after.plays, step.plays_after);
        ASSERT_TRUE(after.best);
        EXPECT_EQ(after.best->score, step.best_after);
    }
    EXPECT_TRUE(warnings_.empty());
    // The best is the first play that reached 900: the fourth.
    EXPECT_EQ(book().before().best->date, "2026-01-04T10:00:00Z");
}

TEST_F(RecordsTest, TheLastPlayIsWrittenWhole) {
    RecordBook b = book();
    ASSERT_TRUE(b.save(scored(1234, "2026-02-03T04:05:06Z")));
    const nlohmann::ordered_json json = parse_json(read(b.path()), "record");
    const auto& last = json.at("last");
    // Comparing ordered_json objects also compares the order of their members, so the judgements
    // must be written in this order.
    EXPECT_EQ(last.at("counts"),
              (nlohmann::ordered_json{
                  {"sick", 3}, {"good", 1}, {"bad", 0}, {"abysmal dogshit", 0}, {"miss", 1}}));
    EXPECT_EQ(last.at("max_combo"), 4);
    EXPECT_EQ(last.at("accuracy"), 0.9);
    EXPECT_EQ(last.at("score"), 1234);
    ASSERT_EQ(last.at("presses").size(), 2u);
    // Lanes are written as numbers, left as 0 and right as 3, and judgements as words. Press times
    // keep their fractions.
    EXPECT_EQ(last.at("presses")[0],
              (nlohmann::ordered_json{
                  {"lane", 0}, {"note_ms", 1000}, {"press_ms", 1003.25}, {"judgement", "sick"}}));
    EXPECT_EQ(last.at("presses")[1].at("lane"), 3);
    EXPECT_EQ(last.at("presses")[1].at("press_ms"), 1431.06);
    EXPECT_EQ(json.at("song"), "lanternhop");
}

TEST_F(RecordsTest, AChangedChartStartsAFreshRecordAndNamesStayInTheFolder) {
    RecordBook first = book("chart one");
    ASSERT_TRUE(first.save(scored(100, "d")));
    const RecordBook changed = book("chart two");
    EXPECT_NE(changed.path(), first.path());
    EXPECT_EQ(changed.before().plays, 0);
    EXPECT_EQ(book("chart one").before().plays, 1);

    // Here ../ gives three underscores, the space one and /é another three, because é is two bytes
    // in UTF-8 and each is replaced.
    EXPECT_EQ(record_file_name("../a b/é", "0123456789abcdef"), "___a_b___-0123456789abcdef.json");
    EXPECT_EQ(chart_digest(""), "cbf29ce484222325");
    EXPECT_NE(chart_digest("a"), chart_digest("b"));
}

TEST_F(RecordsTest, AnUnreadableRecordIsWarnedOfKeptAsideAndThePlaySavedAnew) {
    const std::vector<std::string> bad_texts{"{\"plays\": 3, \"best\": ", "[1, 2]",
                                             "{\"plays\": -1}", "{\"plays\": 2, \"best\": {}}"};
    for (const std::string& bad : bad_texts) {
        SCOPED_TRACE(bad);
        fs::remove_all(folder_);
        warnings_.clear();
        // The path does not depend on a record being there, so a book on the empty folder can tell
        // where to put the bad text.
        const fs::path path = book().path();
        write_plain(path, bad);
        RecordBook b = book();
        ASSERT_EQ(warnings_.size(), 1u);
        EXPECT_NE(warnings_[0].find(path_text(path)), std::string::npos) << warnings_[0];
        EXPECT_EQ(b.before().plays, 0);
        EXPECT_TRUE(b.is_new_best(scored(10, "d")));
        ASSERT_TRUE(b.save(scored(10, "d")));
        // The save must not repeat the warning given on opening.
        EXPECT_EQ(warnings_.size(), 1u);
        EXPECT_EQ(read(fs::path(path_text(path) + ".unreadable")), bad);
        EXPECT_EQ(parse_record(read(path), "record").plays, 1);
    }
    // A second unreadable file does not overwrite the first one kept aside.
    const fs::path path = book().path();
    // The last round left a good record here and its bad text in .unreadable, so this one has to
    // take the next name, .unreadable.1.
    write_plain(path, "not json");
    ASSERT_TRUE(book().save(scored(10, "d")));
    EXPECT_EQ(read(fs::path(path_text(path) + ".unreadable.1")), "not json");
}

TEST_F(RecordsTest, NoWritableFolderGivesOneWarningAndSavesNothing) {
    // The writer reports failure by throwing. save turns that into one warning with the
    // exception's text and returns false instead of letting it through.
    RecordBook b(
        folder_ / "records", "song", "chart",
        [](const fs::path& path, std::string_view) {
            throw std::runtime_error(path_text(path.parent_path()) + ": Permission denied");
        },
        [this](const std::string& line) { warnings_.push_back(line); });
    EXPECT_FALSE(b.save(scored(10, "d")));
    ASSERT_EQ(warnings_.size(), 1u);
    EXPECT_NE(warnings_[0].find("Permission denied"), std::string::npos);
    EXPECT_FALSE(fs::exists(b.path()));
}

}  // namespace
}  // namespace pelmarino::records
