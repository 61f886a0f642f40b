/*
 * Names a song, finds its audio beside the chart and puts the finished song folder in place.
 * plan_audio runs first and only looks: it decides which files to copy under which names, writes
 * the report's audio line and throws if the audio cannot be used. write_song_folder then takes the
 * planned copies, builds the whole folder under a scratch name and renames it into place, so a
 * failure on the way does not leave a half-written song under the final name.
 */
#include "chart_import/song_folder.hpp"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <system_error>

#include "chart_import/chart_import.hpp"
#include "chart_import/text_lines.hpp"
#include "content/song_folder.hpp"
#include "core/error.hpp"
#include "core/utf8_path.hpp"

namespace pelmarino::chart_import {

namespace fs = std::filesystem;

namespace {

// Compares plain ranges instead of using isalnum, so the result does not depend on the locale and
// bytes of non-ASCII letters give false.
bool ascii_alnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

// The audio names the source gave, as the report shows them: "a.ogg", "b.ogg".
std::string quoted_list(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        text += (text.empty() ? "" : ", ") + in_quotes(name);
    }
    return text;
}

// `name` resolved in `folder`; nothing when no file is there. Refused when it
// leads out of the folder (an absolute name, a ".." step, or a link that
// points elsewhere) or names something there that is not a file.
std::optional<fs::path> beside(const fs::path& folder, const std::string& name,
                               const fs::path& input) {
    // Normalising first lets "sub/../a.ogg" pass as "a.ogg"; a ".." that remains afterwards really
    // climbs out of the folder.
    const fs::path relative = fs::path(name).lexically_normal();
    bool escapes = name.empty() || relative.is_absolute() || relative.has_root_name() ||
                   relative.has_root_directory();
    for (const auto& part : relative) {
        escapes = escapes || part == "..";
    }
    const fs::path path = folder / relative;
    std::error_code ec;
    // Compared whole from the root: a chart named without a folder has the
    // working directory as its folder.
    const fs::path real_folder = fs::weakly_canonical(fs::absolute(folder, ec), ec);
    const fs::path real_path = ec ? fs::path() : fs::weakly_canonical(fs::absolute(path, ec), ec);
    if (!escapes && !ec) {
        // Paths are compared step by step, not as text, so /songs/ab is not taken to lie in
        // /songs/a. `end` must reach the folder's end, and `rest` must have something left, since
        // a name like "." would mean the folder itself.
        const auto [end, rest] = std::mismatch(real_folder.begin(), real_folder.end(),
                                               real_path.begin(), real_path.end());
        escapes = end != real_folder.end() || rest == real_path.end();
    }
    if (escapes) {
        throw Error(path_text(input) + ": the audio " + in_quotes(name) +
                    " lies outside the chart's folder; put it beside the chart");
    }
    // symlink_status does not follow links, so a link to a missing file is not treated as absent
    // but reaches the error below.
    if (!fs::exists(fs::symlink_status(path, ec))) {
        return std::nullopt;
    }
    if (!fs::is_regular_file(path, ec)) {
        throw Error(path_text(path) + ": no such audio file (the chart " + path_text(input) +
                    " names it)");
    }
    return path;
}

std::string extension_of(const fs::path& path) {
    return lowered(path_text(path.extension()));
}

// A name for a folder beside `target` that no other run uses.
fs::path scratch_beside(const fs::path& target, const std::string& what) {
    // The process id separates runs and the counter separates calls within one run, as in
    // ".my-song.import-4242-0". Sharing the target's parent folder keeps the later rename within
    // one directory.
    static std::atomic<unsigned> counter{0};
    return target.parent_path() / ("." + path_text(target.filename()) + "." + what + "-" +
                                   std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

// Removes a folder when the scope ends, unless it was released.
class ScratchFolder {
  public:
    // Takes charge of the path without creating the folder; the caller does that.
    explicit ScratchFolder(fs::path path) : path_(std::move(path)) {}
    // A copy would remove the same folder a second time, perhaps while the other object still
    // needs it.
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    // An empty path means released. Removal errors are swallowed because a destructor may run
    // while another exception is on its way.
    ~ScratchFolder() {
        if (!path_.empty()) {
            std::error_code ignored;
            fs::remove_all(path_, ignored);
        }
    }
    const fs::path& path() const { return path_; }
    void release() { path_.clear(); }

  private:
    fs::path path_;
};

[[noreturn]] void fail_on(const fs::path& path, const std::string& doing, std::error_code ec) {
    throw Error(path_text(path) + ": cannot " + doing + ": " + ec.message());
}

}  // namespace

std::string song_slug(const std::string& title) {
    std::string slug;
    // A run of other characters becomes a single hyphen, written only when a further letter or
    // digit follows, so none stands at either end: "Hello,  World!" gives "hello-world". A title
    // without ASCII letters or digits gives an empty slug, which is_song_name refuses.
    bool gap = false;
    for (const char c : title) {
        if (ascii_alnum(c)) {
            if (gap && !slug.empty()) {
                slug += '-';
            }
            gap = false;
            slug += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        } else {
            gap = true;
        }
    }
    return slug;
}

bool is_song_name(const std::string& name) {
    // A letter or digit in front rules out hidden names and names that look like options. Slashes
    // fail the loop below, and ".." is refused even inside a name such as "a..b".
    if (name.empty() || !ascii_alnum(name.front()) || name.size() > 100) {
        return false;
    }
    for (const char c : name) {
        if (!ascii_alnum(c) && c != '-' && c != '_' && c != '.') {
            return false;
        }
    }
    return name.find("..") == std::string::npos;
}

AudioPlan plan_audio(const fs::path& input, const ImportReport& report, const std::string& song,
                     const fs::path& song_dir) {
    const fs::path folder = input.parent_path();
    const std::vector<std::string>& names = report.audio_files;
    const std::string put_in = " in " + path_text(song_dir) + "/";
    AudioPlan plan;
    if (names.empty()) {
        plan.line =
            "audio: the source names none; put " + content::song_audio_choices(song) + "," + put_in;
        return plan;
    }
    // The separate tracks are recognised only when the source names exactly these two in this
    // order; otherwise just the first name is used.
    if (names == std::vector<std::string>{content::kInstTrack, content::kVoicesTrack}) {
        for (const auto& name : names) {
            if (const auto from = beside(folder, name, input)) {
                plan.copies.push_back({*from, name});
            }
        }
        // Both tracks or neither: if one is missing, the copy already planned is discarded.
        if (plan.copies.size() != names.size()) {
            plan.copies.clear();
            plan.line = "audio: the source names " + quoted_list(names) +
                        ", not both beside the chart; put them" + put_in;
            return plan;
        }
        plan.line = "audio: copied " + names[0] + " and " + names[1];
        return plan;
    }
    const std::string& name = names.front();
    // Empty when the file's extension is not one the game plays. That is an error only if the file
    // exists, so a missing file is handled first and merely gets the advice to convert it.
    const std::optional<std::string> as = content::one_track_name(song, extension_of(name));
    const auto from = beside(folder, name, input);
    if (!from) {
        // Imported as if it named none: the author brings the file.
        const std::string what = as ? "put it" : "convert it to OGG and put it";
        plan.line = "audio: the source names " + quoted_list({name}) +
                    ", which is not beside the chart; " + what + put_in + " as " +
                    (as ? *as : *content::one_track_name(song, ".ogg"));
        return plan;
    }
    if (!as) {
        const std::string converted = path_text(from->stem()) + ".ogg";
        throw Error(path_text(*from) +
                    ": the game plays song audio from OGG or MP3 files; convert it to OGG "
                    "(for instance: ffmpeg -i " +
                    in_quotes(path_text(from->filename())) + " " + in_quotes(converted) +
                    "), name that file in the chart, and import again");
    }
    plan.copies.push_back({*from, *as});
    plan.line = "audio: copied " + quoted_list({name}) + " as " + *as;
    return plan;
}

void write_song_folder(const fs::path& song_dir, const std::string& song,
                       const nlohmann::ordered_json& chart, const std::vector<AudioCopy>& audio,
                       bool replace) {
    std::error_code ec;
    // A link counts as existing even when its target is gone, so it is not overwritten without
    // `replace`.
    const bool exists = fs::exists(fs::symlink_status(song_dir, ec));
    if (exists && !replace) {
        throw Error(path_text(song_dir) +
                    ": the song's folder exists already; --force replaces it");
    }
    fs::create_directories(song_dir.parent_path(), ec);
    if (ec) {
        fail_on(song_dir.parent_path(), "make the folder", ec);
    }
    // From here on, an exception removes the unfinished folder through this object's destructor.
    ScratchFolder fresh(scratch_beside(song_dir, "import"));
    // create_directory returns false without setting an error when the folder is already there, so
    // file_exists is filled in for the message.
    if (!fs::create_directory(fresh.path(), ec)) {
        fail_on(fresh.path(), "make the folder",
                ec ? ec : std::make_error_code(std::errc::file_exists));
    }
    write_chart_file(chart, fresh.path() / (song + ".json"));
    for (const AudioCopy& copy : audio) {
        fs::copy_file(copy.from, fresh.path() / copy.to, ec);
        if (ec) {
            fail_on(copy.from, "copy it into the song's folder", ec);
        }
    }
    // Chart and audio are complete before the final name is touched. With no old song, a single
    // rename finishes the work.
    if (!exists) {
        fs::rename(fresh.path(), song_dir, ec);
        if (ec) {
            fail_on(song_dir, "put the song in place", ec);
        }
        fresh.release();
        return;
    }
    // The old song moves aside whole, the new one takes its place, and only
    // then is the old one removed.
    ScratchFolder old(scratch_beside(song_dir, "replaced"));
    fs::rename(song_dir, old.path(), ec);
    if (ec) {
        // Nothing was moved to the old path, so there is nothing for the destructor to remove.
        old.release();
        fail_on(song_dir, "move the old song aside", ec);
    }
    fs::rename(fresh.path(), song_dir, ec);
    if (ec) {
        std::error_code ignored;
        // Puts the old song back. `old` is released whether or not that works: if it fails, the
        // folder set aside is the last copy of the song and must not be deleted. `fresh` stays
        // armed and removes the new folder.
        fs::rename(old.path(), song_dir, ignored);
        old.release();
        fail_on(song_dir, "put the song in place", ec);
    }
    // `old` is deliberately not released, so the replaced song is deleted when the function
    // returns.
    fresh.release();
}

}  // namespace pelmarino::chart_import
