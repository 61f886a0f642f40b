/*
 * Hashes pages to keys, holds the keys in a set and keeps that set in a JSON file. ReadPagesFile
 * reads the file once, when it is made; marks then change memory only, until save writes the whole
 * set through the writer it was given. A file that fails to parse is renamed out of the way, and
 * if that fails too the writer is dropped, which turns save into a no-op.
 */
#include "reading/read_pages.hpp"

#include "core/error.hpp"
#include "core/text_file.hpp"
#include "core/utf8_path.hpp"

#include <nlohmann/json.hpp>

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cctype>
#include <system_error>
#include <vector>

namespace pelmarino::reading {

namespace {

// Fills each half from its right end, lowest four bits first: a high of 0x1f puts 'f' at 15 and
// '1' at 14, and the zeros before them stay.
std::string hex(std::uint64_t high, std::uint64_t low) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out(32, '0');
    for (int i = 0; i < 16; ++i) {
        out[static_cast<std::size_t>(15 - i)] = kDigits[(high >> (4 * i)) & 0xF];
        out[static_cast<std::size_t>(31 - i)] = kDigits[(low >> (4 * i)) & 0xF];
    }
    return out;
}

std::string hash_hex(std::string_view bytes) {
    const XXH128_hash_t hash = XXH3_128bits(bytes.data(), bytes.size());
    return hex(hash.high64, hash.low64);
}

// Upper-case digits are refused: hex never writes them, so such a key could match no page.
bool is_key(const std::string& text) {
    return text.size() == 32 && std::all_of(text.begin(), text.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
           });
}

// The first name of the form {path}.unreadable, {path}.unreadable.2, ... that
// is free.
std::filesystem::path aside_path(const std::filesystem::path& path) {
    std::filesystem::path aside = path;
    aside += ".unreadable";
    std::error_code error;
    for (int n = 2; std::filesystem::exists(aside, error); ++n) {
        aside = path;
        aside += ".unreadable." + std::to_string(n);
    }
    return aside;
}

}  // namespace

PageKey page_key(std::string_view kind, std::string_view speaker, std::string_view text) {
    // Each part is preceded by its length, so no two different pages give
    // the same bytes.
    std::string bytes;
    // Sizes are in bytes: "input", "Al", "Hi" give "5:input2:Al2:Hi".
    for (const std::string_view part : {kind, speaker, text}) {
        bytes += std::to_string(part.size());
        bytes += ':';
        bytes += part;
    }
    return hash_hex(bytes);
}

bool ReadPages::mark(const PageKey& key) {
    const bool fresh = keys_.insert(key).second;
    // Marking a known page again leaves the flag alone, so it causes no write.
    changed_ = changed_ || fresh;
    return fresh;
}

std::string ReadPages::to_json_text(const std::string& content) const {
    // Sorted, so the same pages always give the same file.
    std::vector<std::string> sorted(keys_.begin(), keys_.end());
    std::sort(sorted.begin(), sorted.end());
    nlohmann::ordered_json doc;
    doc["content"] = content;
    doc["pages"] = sorted;
    // With replace, bytes that are not valid UTF-8 in the content path become a replacement
    // character instead of making dump throw.
    return doc.dump(1, '\t', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

ReadPages ReadPages::parse(std::string_view text) {
    // The false turns exceptions off: bad text comes back as a discarded value.
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        throw Error("not valid JSON");
    }
    if (!doc.is_object() || !doc.contains("pages") || !doc["pages"].is_array()) {
        throw Error("not a list of read pages (an object with \"pages\")");
    }
    ReadPages out;
    for (const auto& entry : doc["pages"]) {
        if (!entry.is_string() || !is_key(entry.get_ref<const std::string&>())) {
            throw Error("a page is " +
                        entry.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) +
                        ", not 32 hex digits");
        }
        // Goes into the set directly, not through mark, so pages just read do not count as
        // changed.
        out.keys_.insert(entry.get<std::string>());
    }
    return out;
}

std::filesystem::path read_pages_path(const std::filesystem::path& data_dir,
                                      const std::filesystem::path& content_dir) {
    std::error_code error;
    // Resolves links and ".." so that different spellings of one folder lead to one file. If that
    // fails, the path is only tidied as text.
    std::filesystem::path absolute = std::filesystem::weakly_canonical(content_dir, error);
    if (error) {
        absolute = std::filesystem::absolute(content_dir).lexically_normal();
    }
    if (!absolute.has_filename() && absolute.has_relative_path()) {
        absolute = absolute.parent_path();  // "/games/story/" is "/games/story"
    }
    std::string name = path_text(absolute.filename());
    // Only characters that are safe in a file name on every system.
    for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '_' && c != '.') {
            c = '_';
        }
    }
    // A root folder has no last part and becomes "content"; ".demo" becomes "content.demo", which
    // is not a hidden name.
    if (name.empty() || name.front() == '.') {
        name.insert(0, "content");
    }
    // The hash is of the full path before any character was replaced, so "a b" and "a_b" still get
    // different files.
    return data_dir / "read-pages" /
           (name + "-" + hash_hex(path_text(absolute)).substr(0, 16) + ".json");
}

ReadPagesFile::ReadPagesFile(std::filesystem::path path, std::string content, WriteFile write,
                             const WarningSink& warn)
    : path_(std::move(path)), content_(std::move(content)), write_(std::move(write)) {
    std::error_code error;
    // Only a file known to be missing is passed over in silence; one whose status cannot be told
    // goes on to the read and its warning.
    if (std::filesystem::status(path_, error).type() == std::filesystem::file_type::not_found) {
        return;
    }
    std::string cause;
    try {
        pages_ = ReadPages::parse(read_text_file(path_));
        return;
    } catch (const Error& e) {
        cause = e.what();
    }
    // read_text_file names the file itself.
    if (cause.rfind(path_text(path_), 0) == 0) {
        // The 2 is for the ": " after the name: for "a.json: cause" 8 characters go. The warning
        // below puts the path in front again.
        cause.erase(0, path_text(path_).size() + 2);
    }
    const std::filesystem::path aside = aside_path(path_);
    std::filesystem::rename(path_, aside, error);
    warn(path_text(path_) + ": " + cause +
         (error ? "; cannot move it aside (" + error.message() + "), it is left as it is"
                : "; kept as " + path_text(aside)) +
         ", pages are read afresh");
    if (error) {
        // Never written over: the pages of this run are not kept.
        write_ = nullptr;
    }
}

void ReadPagesFile::save() {
    if (!pages_.changed() || !write_) {
        return;
    }
    write_(path_, pages_.to_json_text(content_));
    // Reached only when the write did not throw, so after a failure the pages still count as
    // changed and the next save tries again.
    pages_.saved();
}

}  // namespace pelmarino::reading
