// The pages read so far in this run, newest last, for the history view: at
// most the last 250. Pure logic, no SDL.
#pragma once

#include <cstddef>
#include <deque>
#include <string>
#include <utility>
#include <vector>

namespace pelmarino::reading {

struct HistoryEntry {
    // A dialogue or game page: its speaker and its text as shown (answers put
    // in, markup kept for drawing). A prompt page: no speaker or text, and
    // each label with the answer given.
    std::string speaker;
    std::string text;
    std::vector<std::pair<std::string, std::string>> answers;

    bool operator==(const HistoryEntry&) const = default;
};

class History {
  public:
    static constexpr std::size_t kMaxEntries = 250;

    // Adds the newest entry; the oldest goes when there are too many.
    void add(HistoryEntry entry);
    const std::deque<HistoryEntry>& entries() const { return entries_; }
    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

  private:
    std::deque<HistoryEntry> entries_;
};

}  // namespace pelmarino::reading
