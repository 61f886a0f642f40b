// The spawner of one side: walks the side's chart records in time order and
// turns each into a live note shortly before it is due.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/loader.hpp"

namespace pelmarino {

class NoteHandler;

class ChartHandler {
  public:
    // Keeps its own copy, stably sorted by time: records with equal times stay
    // in chart order, which decides which of them a press judges first.
    explicit ChartHandler(std::vector<ChartNoteRecord> chart);

    // Spawns every record due no later than `song_time` + `prebuffer` (a record
    // exactly `prebuffer` ahead included), each exactly once.
    void update(std::int64_t song_time, NoteHandler& note_handler, std::int64_t prebuffer = 1000);

    const std::vector<ChartNoteRecord>& chart() const { return chart_; }
    std::size_t index() const { return index_; }

  private:
    std::vector<ChartNoteRecord> chart_;
    std::size_t index_ = 0;
};

}  // namespace pelmarino
