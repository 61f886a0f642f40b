#include "gui/stage_sprites.hpp"

#include "content/asset_paths.hpp"
#include "platform/background_task.hpp"
#include "platform/image.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace pelmarino::gui {

namespace {

using content::character_stem;
using content::STAGE_BACKDROP;
using content::STAGE_NOTE_IMAGE;
using content::STAGE_NOTE_XML;
using content::STAGE_OPPONENT;
using content::STAGE_PLAYER;

// What a read does: the two singers, the note atlas, the backdrop.
constexpr int kStageFileJobs = 4;

std::vector<std::filesystem::path> stage_files() {
    return {STAGE_NOTE_IMAGE,
            STAGE_NOTE_XML,
            character_stem(STAGE_OPPONENT) + ".png",
            character_stem(STAGE_OPPONENT) + ".xml",
            character_stem(STAGE_PLAYER) + ".png",
            character_stem(STAGE_PLAYER) + ".xml",
            STAGE_BACKDROP};
}

std::vector<std::optional<FileStamp>> stamps_now() {
    std::vector<std::optional<FileStamp>> stamps;
    for (const auto& file : stage_files()) {
        stamps.push_back(file_stamp(file));
    }
    return stamps;
}

RawFrameMap read_character(const char* name) {
    const std::string stem = character_stem(name);
    return load_character_sprites_from_xml(stem + ".png", stem + ".xml", 0.6);
}

}  // namespace

StageSprites::~StageSprites() {
    // A read still running stops after its current file and ends before the
    // game does: it uses the files and the working directory.
    shared_->stop.store(true);
    if (pending_.valid()) {
        pending_.wait();
    }
}

StageSprites::Read StageSprites::read_files(Shared& shared) {
    Read read;
    read.stamps = stamps_now();
    auto set = std::make_shared<StageSpriteSet>();
    // On two threads, the two big singers first. Failures are reported in a
    // fixed order whatever finished first: the note atlas, the opponent, the player.
    const std::vector<std::function<void()>> jobs{
        [&] { set->opponent = read_character(STAGE_OPPONENT); },
        [&] { set->player = read_character(STAGE_PLAYER); },
        [&] { set->notes = load_sprites_from_xml(STAGE_NOTE_IMAGE, STAGE_NOTE_XML, 0.7); },
        [&] {
            const SurfacePtr loaded = load_image(STAGE_BACKDROP, Alpha::opaque);
            set->backdrop = share(scale(*loaded, 1280, 720, Filter::smooth));
        }};
    std::vector<std::function<void()>> counted;
    for (const auto& job : jobs) {
        counted.emplace_back([&] {
            // Counted when it ends, failed or not.
            struct Count {
                std::atomic<int>& files;
                ~Count() { ++files; }
            } count{shared.files_read};
            job();
        });
    }
    const std::atomic<bool>& stop = shared.stop;
    const std::vector<std::exception_ptr> errors = run_on_two_threads(counted, stop);
    set->backdrop_error = errors[3];
    for (const std::size_t job : {2, 0, 1}) {
        if (errors[job]) {
            read.error = errors[job];
            return read;
        }
    }
    if (!stop.load()) {
        read.set = std::move(set);
    }
    return read;
}

bool StageSprites::current() const {
    return read_ && read_->set && read_->stamps == stamps_now();
}

void StageSprites::preload() {
    if (pending_.valid() || current()) {
        return;
    }
    ++reads_;
    shared_->files_read.store(0);
    pending_ = run_in_background([shared = shared_, before = before_reading_] {
        if (before) {
            before();
        }
        return read_files(*shared);
    });
}

bool StageSprites::ready() const {
    return wait(std::chrono::milliseconds(0));
}

bool StageSprites::wait(std::chrono::milliseconds limit) const {
    return !pending_.valid() || pending_.wait_for(limit) == std::future_status::ready;
}

double StageSprites::progress() const {
    if (ready()) {
        return 1.0;
    }
    return std::min(1.0, shared_->files_read.load() / static_cast<double>(kStageFileJobs));
}

std::shared_ptr<const StageSpriteSet> StageSprites::get() {
    if (pending_.valid()) {
        read_ = pending_.get();
    }
    // A failed read is tried again, so that its error is the one of the files now.
    if (!current()) {
        ++reads_;
        Shared shared;
        read_ = read_files(shared);
    }
    if (read_->error) {
        std::rethrow_exception(read_->error);
    }
    return read_->set;
}

}  // namespace pelmarino::gui
