#include "rendering/background.hpp"

#include "platform/background_task.hpp"
#include "platform/image.hpp"

#include <algorithm>
#include <cctype>

namespace pelmarino {

namespace {

bool is_sudden(const std::string& name) {
    constexpr std::string_view kSudden = "sudden";
    return name.size() == kSudden.size() &&
           std::equal(name.begin(), name.end(), kSudden.begin(), [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// Gives an image an overall opacity while it lives, then puts back the blend
// settings it had.
class FadedFor {
  public:
    FadedFor(SDL_Surface& image, std::uint8_t alpha) : image_(image) {
        SDL_GetSurfaceBlendMode(&image_, &mode_);
        SDL_GetSurfaceAlphaMod(&image_, &alpha_);
        set_opacity(image_, alpha);
    }
    ~FadedFor() {
        SDL_SetSurfaceAlphaMod(&image_, alpha_);
        SDL_SetSurfaceBlendMode(&image_, mode_);
    }
    FadedFor(const FadedFor&) = delete;
    FadedFor& operator=(const FadedFor&) = delete;

  private:
    SDL_Surface& image_;
    SDL_BlendMode mode_ = SDL_BLENDMODE_NONE;
    Uint8 alpha_ = 255;
};

}  // namespace

BackgroundManager::BackgroundManager(int screen_width, int screen_height,
                                     std::filesystem::path folder)
    : SCREEN_WIDTH(screen_width), SCREEN_HEIGHT(screen_height), folder_(std::move(folder)) {}

SurfacePtr BackgroundManager::load(const std::filesystem::path& path, int width, int height) {
    const SurfacePtr loaded = load_image(path, Alpha::opaque);
    return scale(*loaded, width, height, Filter::plain);
}

const SDL_Surface& BackgroundManager::get_bg(const std::string& name) {
    auto it = cache_.find(name);
    if (it == cache_.end()) {
        SurfacePtr image;
        if (auto pending = loading_.extract(name)) {
            image = pending.mapped().get();  // throws what loading threw
        } else {
            image = load(folder_ / name, SCREEN_WIDTH, SCREEN_HEIGHT);
        }
        it = cache_.emplace(name, std::move(image)).first;
    }
    return *it->second;
}

void BackgroundManager::prefetch(const std::string& name) {
    if (name.empty() || cache_.contains(name) || loading_.contains(name)) {
        return;
    }
    loading_.emplace(name, run_in_background([path = folder_ / name, w = SCREEN_WIDTH,
                                              h = SCREEN_HEIGHT] { return load(path, w, h); }));
}

void BackgroundManager::set_background(const std::string& name, bool fade) {
    if (current_ == name) {
        return;
    }
    if (fade && !is_sudden(name)) {
        // A change during a crossfade starts over from the image that was fading in.
        previous_ = current_;
        alpha_ = 255;
    } else {
        previous_.reset();
        alpha_ = 0;
    }
    current_ = name;
}

void BackgroundManager::draw(SDL_Surface& screen) {
    if (!current_ || current_->empty()) {
        fill(screen, {255, 255, 255, 255});
        return;
    }
    const SDL_Surface& now = get_bg(*current_);
    // An empty previous name showed white, like an absent one: nothing to fade from.
    if (previous_ && !previous_->empty() && alpha_ > 0) {
        // The cached images are faded for the one blit each and then made
        // opaque again: the same picture as faded copies, without copying two
        // screens of pixels in every frame of the fade.
        get_bg(*previous_);  // loaded on its first use
        SDL_Surface& before = *cache_.at(*previous_);
        SDL_Surface& after = *cache_.at(*current_);
        {
            const FadedFor faded(before, static_cast<std::uint8_t>(alpha_));
            blit(screen, before, 0, 0);
        }
        {
            const FadedFor faded(after, static_cast<std::uint8_t>(255 - alpha_));
            blit(screen, after, 0, 0);
        }
        alpha_ = std::max(alpha_ - fade_speed, 0);
    } else {
        blit(screen, now, 0, 0);
        previous_.reset();
    }
}

void BackgroundManager::finish_fade() {
    alpha_ = 0;
    previous_.reset();
}

void BackgroundManager::release_unused() {
    std::erase_if(cache_, [&](const auto& entry) {
        return entry.first != current_ && !(previous_ && alpha_ > 0 && entry.first == *previous_);
    });
}

}  // namespace pelmarino
