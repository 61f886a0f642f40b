#include "platform/audio.hpp"

#include "platform/error.hpp"
#include "platform/log.hpp"

#include <fstream>
#include <string>

namespace pelmarino {

namespace {

[[noreturn]] void throw_load_error(const std::filesystem::path& path, const std::string& cause) {
    throw Error(path.string() + ": cannot load audio: " +
                (std::filesystem::exists(path) ? cause : std::string("file not found")));
}

void require_readable(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in || in.peek() == std::ifstream::traits_type::eof()) {
        throw_load_error(path, "empty or unreadable");
    }
}

}  // namespace

Audio::Audio() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        log_line(std::string("Audio unavailable, running silent: ") + SDL_GetError());
        return;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        log_line(std::string("Audio unavailable, running silent: ") + Mix_GetError());
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    Mix_AllocateChannels(kChannels);
    open_ = true;
}

Audio::~Audio() {
    if (!open_) {
        return;
    }
    Mix_HaltMusic();
    Mix_HaltChannel(-1);
    music_.reset();
    for (auto& chunk : chunks_) {
        chunk.reset();
    }
    Mix_CloseAudio();
    Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

void Audio::play_music(const std::filesystem::path& path, int loops) {
    if (!open_) {
        require_readable(path);
        return;
    }
    MusicPtr music(Mix_LoadMUS(path.string().c_str()));
    if (!music) {
        throw_load_error(path, Mix_GetError());
    }
    Mix_HaltMusic();
    music_ = std::move(music);
    // The mixer counts plays, not repeats: -1 would loop forever.
    if (Mix_PlayMusic(music_.get(), loops + 1) != 0) {
        throw_load_error(path, Mix_GetError());
    }
}

void Audio::play_on_channel(int channel, const std::filesystem::path& path) {
    if (channel < 0 || channel >= kChannels) {
        throw Error(path.string() + ": no mixing channel " + std::to_string(channel));
    }
    if (!open_) {
        require_readable(path);
        return;
    }
    ChunkPtr chunk(Mix_LoadWAV(path.string().c_str()));
    if (!chunk) {
        throw_load_error(path, Mix_GetError());
    }
    Mix_HaltChannel(channel);
    chunks_[static_cast<std::size_t>(channel)] = std::move(chunk);
    if (Mix_PlayChannel(channel, chunks_[static_cast<std::size_t>(channel)].get(), 0) < 0) {
        throw_load_error(path, Mix_GetError());
    }
}

}  // namespace pelmarino
