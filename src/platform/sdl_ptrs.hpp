// Owning handles for SDL, SDL_ttf and SDL_mixer objects: one deleter per type,
// so nothing the game creates can outlive or escape its owner.
#pragma once

#include <SDL.h>
#include <SDL_mixer.h>
#include <SDL_ttf.h>

#include <memory>
#include <string_view>
#include <vector>

namespace pelmarino {

struct SurfaceDeleter {
    void operator()(SDL_Surface* s) const noexcept { SDL_FreeSurface(s); }
};
// A font reads its glyphs from the bytes of its file held in memory; the
// deleter keeps them until the font is closed.
struct FontDeleter {
    std::shared_ptr<const std::vector<unsigned char>> file_bytes;
    void operator()(TTF_Font* f) const noexcept { TTF_CloseFont(f); }
};
struct MusicDeleter {
    void operator()(Mix_Music* m) const noexcept { Mix_FreeMusic(m); }
};
struct ChunkDeleter {
    void operator()(Mix_Chunk* c) const noexcept { Mix_FreeChunk(c); }
};
struct WindowDeleter {
    void operator()(SDL_Window* w) const noexcept { SDL_DestroyWindow(w); }
};
struct RendererDeleter {
    void operator()(SDL_Renderer* r) const noexcept { SDL_DestroyRenderer(r); }
};
struct TextureDeleter {
    void operator()(SDL_Texture* t) const noexcept { SDL_DestroyTexture(t); }
};

using SurfacePtr = std::unique_ptr<SDL_Surface, SurfaceDeleter>;
using FontPtr = std::unique_ptr<TTF_Font, FontDeleter>;
// The whole content of a font file, shared by the fonts opened from it.
using FontFileBytes = std::shared_ptr<const std::vector<unsigned char>>;
using MusicPtr = std::unique_ptr<Mix_Music, MusicDeleter>;
using ChunkPtr = std::unique_ptr<Mix_Chunk, ChunkDeleter>;
using WindowPtr = std::unique_ptr<SDL_Window, WindowDeleter>;
using RendererPtr = std::unique_ptr<SDL_Renderer, RendererDeleter>;
using TexturePtr = std::unique_ptr<SDL_Texture, TextureDeleter>;

// Throws pelmarino::Error "{what}: {SDL_GetError()}".
[[noreturn]] void throw_sdl_error(std::string_view what);

// Returns `ptr` wrapped, or throws with the failing call and SDL's message.
template <typename Ptr, typename Raw>
Ptr checked(Raw* raw, std::string_view what) {
    if (raw == nullptr) {
        throw_sdl_error(what);
    }
    return Ptr(raw);
}

}  // namespace pelmarino
