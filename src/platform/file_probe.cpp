/*
 * Tells whether an image, font, sound or music file can be used by actually loading it and
 * dropping the result, and returns nothing on success or the cause as text. The constructor brings
 * up the mixer once for later sound checks. If that fails, the object still works for images and
 * fonts, and the stored cause is reported by the checks that need the mixer. Paths that are
 * missing or not regular files are turned away before a decoder sees them.
 */
#include "platform/file_probe.hpp"

#include "core/error.hpp"
#include "core/utf8_path.hpp"
#include "platform/image.hpp"
#include "platform/sdl_ptrs.hpp"
#include "platform/sound_file.hpp"

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <system_error>

namespace pelmarino {

namespace {

// A file that is not there or is a folder is named as such rather than by
// the decoder's words.
std::optional<std::string> not_a_file(const std::filesystem::path& path) {
    // With an error code these calls do not throw; a path that cannot be examined counts as not
    // found.
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) {
        return "file not found";
    }
    if (!std::filesystem::is_regular_file(path, ec)) {
        return "not a file";
    }
    return std::nullopt;
}

}  // namespace

FileProbe::DummyDrivers::DummyDrivers() {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
}

FileProbe::FileProbe() {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        audio_cause_ = SDL_GetError();
        return;
    }
    Mix_Init(MIX_INIT_OGG | MIX_INIT_MP3);
    if (Mix_OpenAudio(44100, MIX_DEFAULT_FORMAT, 2, 1024) != 0) {
        // The text is copied before the shutdown calls, which could replace it. Audio is undone
        // here because the destructor skips it while audio_open_ is false.
        audio_cause_ = Mix_GetError();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return;
    }
    audio_open_ = true;
}

FileProbe::~FileProbe() {
    if (audio_open_) {
        Mix_CloseAudio();
        Mix_Quit();
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }
}

std::optional<std::string> FileProbe::image_fault(const std::filesystem::path& path) const {
    if (auto missing = not_a_file(path)) {
        return missing;
    }
    try {
        (void)load_image(path, Alpha::per_pixel);
        return std::nullopt;
    } catch (const std::exception& e) {
        std::string cause = e.what();
        // The caller already knows the path, so "a.png: bad header" becomes "bad header"; a
        // message without the prefix is returned whole.
        const std::string prefix = path_text(path) + ": ";
        return cause.starts_with(prefix) ? cause.substr(prefix.size()) : cause;
    }
}

std::optional<std::string> FileProbe::font_fault(const std::filesystem::path& path) const {
    if (auto missing = not_a_file(path)) {
        return missing;
    }
    const FontPtr font(TTF_OpenFont(utf8_path(path).c_str(), 24));
    if (!font) {
        return std::string(TTF_GetError());
    }
    return std::nullopt;
}

std::optional<std::string> FileProbe::audio_fault(const std::filesystem::path& path,
                                                  bool as_music) const {
    if (auto missing = not_a_file(path)) {
        return missing;
    }
    // Tested before audio_open_, so MP3 music can be checked even when the mixer did not open.
    if (as_music && is_mp3_name(path)) {
        // The game decodes MP3 itself, without the mixer.
        try {
            (void)open_mp3(path);
            return std::nullopt;
        } catch (const Error& e) {
            const std::string cause = e.what();
            const std::string prefix = path_text(path) + ": cannot load audio: ";
            return cause.starts_with(prefix) ? cause.substr(prefix.size()) : cause;
        }
    }
    if (!audio_open_) {
        return "cannot decode sound without the mixer: " + audio_cause_;
    }
    // The temporary owners free the loaded sound at the end of this statement, leaving only the
    // result.
    const bool decoded = as_music ? MusicPtr(Mix_LoadMUS(utf8_path(path).c_str())) != nullptr
                                  : ChunkPtr(Mix_LoadWAV(utf8_path(path).c_str())) != nullptr;
    if (!decoded) {
        return std::string(Mix_GetError());
    }
    return std::nullopt;
}

std::optional<std::string> FileProbe::sound_fault(const std::filesystem::path& path) const {
    return audio_fault(path, false);
}

std::optional<std::string> FileProbe::music_fault(const std::filesystem::path& path) const {
    return audio_fault(path, true);
}

}  // namespace pelmarino
