/*
 * Keeps a bounded queue of pages: one add, at most one pop.
 */
#include "reading/history.hpp"

namespace pelmarino::reading {

void History::add(HistoryEntry entry) {
    entries_.push_back(std::move(entry));
    if (entries_.size() > kMaxEntries) {
        entries_.pop_front();
    }
}

}  // namespace pelmarino::reading
