/*
 * Turns a list of images into the pieces that draw() blits, doing all the pixel inspection once in
 * the constructor. It first searches from the top for a base image that lets the whole stack
 * collapse into one piece. Failing that, each layer is kept whole or cut into strips around its
 * visible pixels. Pieces are stored bottom layer first, and draw() depends on that order.
 */
#include "conductor/layer_stack.hpp"

#include <algorithm>
#include <cstdint>

namespace pelmarino {

namespace {

// Rows looked at together when leaving out transparent stretches, and the
// narrowest transparent gap worth a piece of its own.
constexpr int kBandRows = 16;
constexpr int kMinGap = 64;

// Pitch counts bytes and can exceed four times the width, so the row offset is added before the
// cast. The surface must have four bytes per pixel, which is checked before either caller gets
// here.
const std::uint32_t* pixels_of(const SDL_Surface& surface, int y) {
    return reinterpret_cast<const std::uint32_t*>(static_cast<const Uint8*>(surface.pixels) +
                                                  y * surface.pitch);
}

bool blends(const SDL_Surface& surface) {
    SDL_BlendMode mode = SDL_BLENDMODE_NONE;
    SDL_GetSurfaceBlendMode(const_cast<SDL_Surface*>(&surface), &mode);
    return mode == SDL_BLENDMODE_BLEND;
}

// Every pixel opaque, as drawn: copied, or blended with nothing to mix.
bool covers(const SDL_Surface& surface) {
    if (!blends(surface)) {
        return true;
    }
    Uint8 opacity = 255;
    SDL_GetSurfaceAlphaMod(const_cast<SDL_Surface*>(&surface), &opacity);
    // An opacity below 255 mixes even opaque pixels with what lies beneath, so such a layer cannot
    // stand as the base.
    if (opacity != 255 || surface.format->BytesPerPixel != 4 || surface.format->Amask == 0) {
        return false;
    }
    const int shift = surface.format->Ashift;
    for (int y = 0; y < surface.h; ++y) {
        const std::uint32_t* line = pixels_of(surface, y);
        for (int x = 0; x < surface.w; ++x) {
            if (((line[x] >> shift) & 0xFF) != 0xFF) {
                return false;
            }
        }
    }
    return true;
}

// The column ranges [first, last] of a band of rows that hold any pixel that
// is not fully transparent, gaps narrower than kMinGap bridged.
std::vector<std::pair<int, int>> visible_columns(const SDL_Surface& layer, int top, int bottom) {
    const int shift = layer.format->Ashift;
    std::vector<bool> seen(static_cast<std::size_t>(layer.w), false);
    for (int y = top; y < bottom; ++y) {
        const std::uint32_t* line = pixels_of(layer, y);
        for (int x = 0; x < layer.w; ++x) {
            if (((line[x] >> shift) & 0xFF) != 0) {
                seen[static_cast<std::size_t>(x)] = true;
            }
        }
    }
    std::vector<std::pair<int, int>> ranges;
    for (int x = 0; x < layer.w; ++x) {
        if (!seen[static_cast<std::size_t>(x)]) {
            continue;
        }
        // With kMinGap at 64, columns 0 to 9 and 40 to 49 give 40 - 9 = 31 and merge into [0, 49];
        // a second run starting at 100 gives 91 and opens a new range.
        if (!ranges.empty() && x - ranges.back().second <= kMinGap) {
            ranges.back().second = x;
        } else {
            ranges.emplace_back(x, x);
        }
    }
    return ranges;
}

}  // namespace

LayerStack::LayerStack(std::vector<SurfacePtr> layers) {
    // The topmost layer that hides everything below it.
    std::size_t base = layers.size();
    for (std::size_t i = layers.size(); i-- > 0;) {
        const SDL_Surface& layer = *layers[i];
        // Size is compared with the layers above as well: they are blended onto a copy of the
        // base, and whatever stuck out past its edges would be lost.
        const bool largest = std::all_of(
            layers.begin(), layers.end(),
            [&](const SurfacePtr& other) { return other->w <= layer.w && other->h <= layer.h; });
        if (largest && covers(layer)) {
            base = i;
            break;
        }
    }
    if (base < layers.size()) {
        SurfacePtr composed = copy_surface(*layers[base]);
        SDL_SetSurfaceBlendMode(composed.get(), SDL_BLENDMODE_NONE);
        SDL_SetSurfaceAlphaMod(composed.get(), 255);
        for (std::size_t i = base + 1; i < layers.size(); ++i) {
            blit(*composed, *layers[i], 0, 0);
        }
        pieces_.push_back({std::move(composed), 0, 0});
        return;
    }
    for (SurfacePtr& layer : layers) {
        // Cutting relies on alpha bits marking what is invisible. A layer that does not blend
        // writes its transparent pixels too, and a key colour hides pixels whatever their alpha,
        // so such layers stay whole.
        const bool cut = blends(*layer) && layer->format->BytesPerPixel == 4 &&
                         layer->format->Amask != 0 && !SDL_HasColorKey(layer.get());
        if (!cut) {
            pieces_.push_back({std::move(layer), 0, 0});
            continue;
        }
        for (int top = 0; top < layer->h; top += kBandRows) {
            // The last band may be shorter: a height of 40 gives rows 0-15, 16-31 and 32-39.
            const int bottom = std::min(top + kBandRows, layer->h);
            for (const auto& [first, last] : visible_columns(*layer, top, bottom)) {
                pieces_.push_back(
                    {copy_rect(*layer, {first, top, last - first + 1, bottom - top}), first, top});
            }
        }
    }
}

void LayerStack::draw(SDL_Surface& screen) const {
    for (const Piece& piece : pieces_) {
        blit(screen, *piece.image, piece.x, piece.y);
    }
}

}  // namespace pelmarino
