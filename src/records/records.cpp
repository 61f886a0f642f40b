/*
 * Turns a finished tally into a Play, folds it into the song's record and stores the result as
 * JSON. RecordBook finds its file by song and chart digest and reads it once, into before_. save
 * builds the new record from before_ and the play but leaves before_ as it was, so a second save
 * counts from the same starting point. Faults in the JSON get the file's name in parse_record and
 * end as a warning in the constructor, which marks the file for save to move aside.
 */
#include "records/records.hpp"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <system_error>
#include <utility>

#include "core/error.hpp"
#include "core/json.hpp"
#include "core/utf8_path.hpp"

namespace pelmarino::records {

namespace {

using Json = nlohmann::ordered_json;

// Takes its labels from the same table as read_best, so what is written here can be read there.
Json counts_json(const JudgementCounts& counts) {
    Json out = Json::object();
    for (const JudgementWindow& entry : JUDGEMENT_WINDOWS) {
        out[std::string(entry.label)] = counts[static_cast<std::size_t>(entry.judgement)];
    }
    return out;
}

// Song ms kept to a thousandth: enough for any press, no binary noise.
double kept_ms(double ms) {
    // 1234.56789 becomes 1234567.89, rounds to 1234568 and is kept as 1234.568.
    return std::round(ms * 1000.0) / 1000.0;
}

// A cause without the file's name, thrown by the readers below; parse_record catches it and adds
// the name.
struct Fault {
    std::string cause;
};

// The reference points into `object` and is good only as long as that lives.
const Json& member(const Json& object, const char* key) {
    const auto it = object.find(key);
    if (it == object.end()) {
        throw Fault{std::string("no \"") + key + "\""};
    }
    return *it;
}

int whole(const Json& object, const char* key) {
    const Json& value = member(object, key);
    // The type in the JSON decides, not the value: 3.0 and "3" are both refused.
    if (!value.is_number_integer()) {
        throw Fault{std::string("\"") + key + "\" is not a whole number"};
    }
    return value.get<int>();
}

Best read_best(const Json& best) {
    if (!best.is_object()) {
        throw Fault{"\"best\" is not an object"};
    }
    Best out;
    out.score = whole(best, "score");
    const Json& accuracy = member(best, "accuracy");
    if (!accuracy.is_number() || accuracy.get<double>() < 0 || accuracy.get<double>() > 1) {
        throw Fault{"\"accuracy\" is not a number from 0 to 1"};
    }
    out.accuracy = accuracy.get<double>();
    const Json& grade = member(best, "grade");
    const Json& date = member(best, "date");
    if (!grade.is_string() || !date.is_string()) {
        throw Fault{"\"grade\" and \"date\" must be texts"};
    }
    out.grade = grade.get<std::string>();
    out.date = date.get<std::string>();
    // Unlike the other members this one may be missing: the record is still accepted, with
    // full_combo false.
    if (const auto fc = best.find("full_combo"); fc != best.end() && fc->is_boolean()) {
        out.full_combo = fc->get<bool>();
    }
    const Json& counts = member(best, "counts");
    if (!counts.is_object()) {
        throw Fault{"\"counts\" is not an object"};
    }
    // Every label must be there; one missing count makes the whole record unreadable.
    for (const JudgementWindow& entry : JUDGEMENT_WINDOWS) {
        out.counts[static_cast<std::size_t>(entry.judgement)] =
            whole(counts, std::string(entry.label).c_str());
    }
    return out;
}

// A sibling of `path` that does not exist yet: NAME.unreadable, then .1, .2 ...
std::filesystem::path free_aside_name(const std::filesystem::path& path) {
    std::filesystem::path aside = path;
    aside += ".unreadable";
    std::error_code ec;
    // With NAME.unreadable and NAME.unreadable.1 taken, the result ends in .2. An error from
    // exists counts as free and ends the loop.
    for (int n = 1; std::filesystem::exists(aside, ec); ++n) {
        aside = path;
        aside += ".unreadable." + std::to_string(n);
    }
    return aside;
}

}  // namespace

// Copies everything out of the tally, so counting on afterwards does not change the Play.
Play play_of(const ScoreTally& tally, std::string date) {
    Play play;
    play.date = std::move(date);
    play.counts = tally.counts();
    play.max_combo = tally.max_combo();
    play.accuracy = tally.accuracy();
    play.score = tally.score();
    play.grade = std::string(tally.grade());
    play.full_combo = tally.full_combo();
    play.holds = tally.holds();
    play.holds_held = tally.holds_held();
    play.presses = tally.presses();
    return play;
}

std::string chart_digest(std::string_view chart_bytes) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : chart_bytes) {
        // The XOR comes before the multiplication, as FNV-1a has it. Without the cast a byte of
        // 0x80 or more could be sign-extended and flip the upper bits too, giving another digest
        // on platforms where char is signed.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    // 16 digits and the closing zero; the padding in the format keeps small hashes at full length.
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string record_file_name(std::string_view song, std::string_view digest) {
    std::string name;
    for (const char c : song) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                           (c >= '0' && c <= '9') || c == '-' || c == '_';
        // Works byte by byte: "My Song!" becomes "My_Song_", and a letter of two bytes in UTF-8
        // becomes two underscores.
        name += plain ? c : '_';
    }
    return name + "-" + std::string(digest) + ".json";
}

Record parse_record(std::string_view text, const std::string& file_name) {
    const Json json = parse_json(text, file_name);
    try {
        if (!json.is_object()) {
            throw Fault{"not a JSON object"};
        }
        Record record;
        record.plays = whole(json, "plays");
        if (record.plays < 0) {
            throw Fault{"\"plays\" is below 0"};
        }
        // A missing or null "best" is valid and leaves the record without one, whatever "plays"
        // says.
        if (const auto best = json.find("best"); best != json.end() && !best->is_null()) {
            record.best = read_best(*best);
        }
        return record;
    } catch (const Fault& fault) {
        throw Error(file_name + ": " + fault.cause);
    }
}

Record with_play(const Record& record, const Play& play) {
    Record next = record;
    ++next.plays;
    // With a best of 900, a play of 900 adds to the count but leaves the best alone. is_new_best
    // makes the same comparison, and the two must stay in step.
    if (!record.best || play.score > record.best->score) {
        next.best =
            Best{play.score, play.accuracy, play.grade, play.full_combo, play.counts, play.date};
    }
    return next;
}

std::string to_json_text(const Record& record, const Play& last, std::string_view song,
                         std::string_view digest) {
    Json out = Json::object();
    out["song"] = song;
    out["chart"] = digest;
    out["plays"] = record.plays;
    // Without a best the key is left out, which parse_record accepts.
    if (record.best) {
        const Best& best = *record.best;
        out["best"] = Json{{"score", best.score},
                           {"accuracy", best.accuracy},
                           {"grade", best.grade},
                           {"full_combo", best.full_combo},
                           {"counts", counts_json(best.counts)},
                           {"date", best.date}};
    }
    // Made as an array from the start, so a play without presses is written as [] and not null.
    Json presses = Json::array();
    for (const PressRecord& press : last.presses) {
        presses.push_back({{"lane", direction_index(press.lane)},
                           {"note_ms", press.note_ms},
                           {"press_ms", kept_ms(press.press_ms)},
                           {"judgement", judgement_label(press.judgement)}});
    }
    // parse_record does not read this part back, so each save replaces the last play of the one
    // before.
    out["last"] = Json{{"date", last.date},
                       {"counts", counts_json(last.counts)},
                       {"max_combo", last.max_combo},
                       {"accuracy", last.accuracy},
                       {"score", last.score},
                       {"grade", last.grade},
                       {"full_combo", last.full_combo},
                       {"holds", last.holds},
                       {"holds_held", last.holds_held},
                       {"presses", std::move(presses)}};
    return out.dump(1) + "\n";
}

RecordBook::RecordBook(std::filesystem::path folder, std::string song, std::string_view chart_bytes,
                       WriteFile write, Warn warn)
    : song_(std::move(song)),
      digest_(chart_digest(chart_bytes)),
      write_(std::move(write)),
      warn_(std::move(warn)) {
    // Set in the body because path_ is declared before song_ and digest_, and so would be
    // initialised before the two it is built from.
    path_ = folder / record_file_name(song_, digest_);
    std::error_code ec;
    // before_ stays at no plays and no best, so the first save writes 1 play.
    if (!std::filesystem::exists(path_, ec)) {
        return;
    }
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    try {
        // Also catches a failed open, which leaves the stream in a failed state.
        if (!in) {
            throw Error(path_text(path_) + ": cannot be read");
        }
        before_ = parse_record(text.str(), path_text(path_));
    } catch (const Error& e) {
        // The file itself is not touched yet; it stays in place unless a play is saved.
        unreadable_ = true;
        warn_(std::string(e.what()) +
              "; the record is kept aside and this play counts as the first");
    }
}

bool RecordBook::is_new_best(const Play& play) const {
    // before_ does not change in save, so the answer is the same before and after it.
    return !before_.best || play.score > before_.best->score;
}

bool RecordBook::save(const Play& play) {
    if (unreadable_) {
        const std::filesystem::path aside = free_aside_name(path_);
        std::error_code ec;
        std::filesystem::rename(path_, aside, ec);
        if (ec) {
            warn_(path_text(path_) + ": cannot be moved aside (" + ec.message() +
                  "); this play is not saved");
            return false;
        }
        // The bad file is gone from path_. Were the flag left set, a second save would move the
        // new record aside.
        unreadable_ = false;
    }
    try {
        // Building the text is inside the try as well, since dump throws on a string that is not
        // valid UTF-8.
        write_(path_, to_json_text(with_play(before_, play), play, song_, digest_));
    } catch (const std::exception& e) {
        warn_(std::string("No writable folder for records: ") + e.what() +
              "; this play is not saved");
        return false;
    }
    return true;
}

}  // namespace pelmarino::records
