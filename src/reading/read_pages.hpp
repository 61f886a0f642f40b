// The pages a player has read, remembered across runs for each content
// folder, so that skipping can pass over them on a later run and stop at the
// first page not read before.
//
// A page is known by its content, not by its place: its kind ("dialogue",
// "input" or "game"), its speaker and its text as the script writes it
// (before the player's answers are put in). Editing one page makes only that
// page unread again; moving or inserting pages changes nothing for the rest.
//
// The file ($XDG_DATA_HOME/pelmarino/read-pages/, one per content folder):
//   {"content": "/path/of/the/folder", "pages": ["<32 hex digits>", ...]}
// Each entry is the 128-bit XXH3 hash of a page's kind, speaker and text.
// A file that cannot be read or parsed is never overwritten: it is moved
// aside with one warning and reading starts afresh. Pure logic, no SDL.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>

namespace pelmarino::reading {

// What identifies a page: 32 lower-case hex digits.
using PageKey = std::string;

PageKey page_key(std::string_view kind, std::string_view speaker, std::string_view text);

class ReadPages {
  public:
    bool contains(const PageKey& key) const { return keys_.contains(key); }
    // True when the page was not known as read before.
    bool mark(const PageKey& key);
    std::size_t size() const { return keys_.size(); }
    // Pages marked since the last save (or since the file was read).
    bool changed() const { return changed_; }
    void saved() { changed_ = false; }

    // The file's text; `content` names the folder the pages belong to.
    std::string to_json_text(const std::string& content) const;
    // Reads the file's text. Throws Error with the cause (not the file name)
    // when it is not such a file.
    static ReadPages parse(std::string_view text);

  private:
    std::unordered_set<PageKey> keys_;
    bool changed_ = false;
};

// Receives one warning line.
using WarningSink = std::function<void(const std::string& line)>;

// The file of `content_dir` in `data_dir` ($XDG_DATA_HOME/pelmarino): named
// after the folder's last part and a hash of its absolute path, so two
// folders of the same name keep apart.
std::filesystem::path read_pages_path(const std::filesystem::path& data_dir,
                                      const std::filesystem::path& content_dir);

// Writes a file whole or not at all (the core's atomic writer in the game).
using WriteFile = std::function<void(const std::filesystem::path& path, const std::string& text)>;

// The read pages of one content folder and their file.
class ReadPagesFile {
  public:
    // Reads `path`: a missing file gives no pages silently; one that cannot
    // be read or is malformed gives one warning, "{path}: {cause}; kept as
    // {aside}, pages are read afresh", is moved to {aside} beside it (never
    // overwritten) and gives no pages.
    ReadPagesFile(std::filesystem::path path, std::string content, WriteFile write,
                  const WarningSink& warn);

    ReadPages& pages() { return pages_; }
    const ReadPages& pages() const { return pages_; }
    const std::filesystem::path& path() const { return path_; }
    // Writes the file when pages were marked since the last save. Throws
    // Error "{path}: {cause}" when it cannot.
    void save();

  private:
    std::filesystem::path path_;
    std::string content_;
    WriteFile write_;
    ReadPages pages_;
};

}  // namespace pelmarino::reading
