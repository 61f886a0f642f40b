// The stage's images (note atlas, both singers, backdrop: content/asset_paths.hpp),
// cut from their files. Reading them takes most of a stage's start, so they are read ahead on
// a thread of their own while the story is read, kept from one stage to the
// next, and read again whenever one of their files has changed since.
#pragma once

#include "platform/image_cache.hpp"
#include "tools/sprite_types.hpp"
#include "tools/xml_sprite_loader.hpp"

#include <atomic>
#include <chrono>
#include <exception>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace pelmarino::gui {

struct StageSpriteSet {
    NoteAtlasFrames notes;
    RawFrameMap opponent;
    RawFrameMap player;
    SharedImage backdrop;  // screen-sized; null when backdrop_error is set
    // The backdrop is read last on the stage, after the song has started, so
    // its failure is reported then.
    std::exception_ptr backdrop_error;
};

class StageSprites {
  public:
    // `before_reading`, when given, runs on the reading thread before each
    // read in the background starts (tests hold a read back with it).
    explicit StageSprites(std::function<void()> before_reading = {})
        : before_reading_(std::move(before_reading)) {}
    ~StageSprites();
    StageSprites(const StageSprites&) = delete;
    StageSprites& operator=(const StageSprites&) = delete;

    // Starts reading the files in the background, unless a read is running
    // or the sprites kept are those of the files as they are now.
    void preload();
    // Whether get() can answer without waiting for a read that is running.
    bool ready() const;
    // Waits at most `limit` for a running read; whether it is done.
    bool wait(std::chrono::milliseconds limit) const;
    // How far the running read has come, 0 to 1; 1 when none runs.
    double progress() const;
    // The sprites of the files as they are now: the ones read ahead or kept
    // when no file changed, else read now. Throws what reading throws (the
    // note atlas first, then the opponent, then the player), so a broken
    // file fails the stage as it would without the read-ahead.
    std::shared_ptr<const StageSpriteSet> get();

    // Times the files were read, in the background or not.
    int reads() const { return reads_; }

  private:
    struct Read {
        std::vector<std::optional<FileStamp>> stamps;  // before reading
        std::shared_ptr<const StageSpriteSet> set;     // null when reading failed
        std::exception_ptr error;
    };
    // What a running read shares with the owner.
    struct Shared {
        std::atomic<bool> stop{false};
        std::atomic<int> files_read{0};
    };
    // Stops between files when `stop` is set, giving a read without sprites;
    // counts the files read in `files_read`.
    static Read read_files(Shared& shared);
    bool current() const;

    std::function<void()> before_reading_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
    std::future<Read> pending_;
    std::optional<Read> read_;
    int reads_ = 0;
};

}  // namespace pelmarino::gui
