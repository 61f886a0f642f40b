// The story's full-screen background. Each named image is loaded and scaled to
// the screen once and kept; a change of background crossfades from the old
// image over a fixed number of draws, or cuts at once for the name "sudden"
// (any letter case) or when no fade is asked for.
#pragma once

#include "content/asset_paths.hpp"
#include "platform/sdl_ptrs.hpp"

#include <cstdint>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <unordered_map>

namespace pelmarino {

class BackgroundManager {
  public:
    // `folder` holds the images; names are file names relative to it.
    BackgroundManager(int screen_width, int screen_height,
                      std::filesystem::path folder = content::kBackgroundsFolder);

    // The named image, opaque and plainly scaled to the screen size; loaded on
    // the first request (an Error naming the file when it cannot be) and kept.
    const SDL_Surface& get_bg(const std::string& name);
    // Starts loading the named image on a thread of its own, unless it is kept
    // or loading already, so that the frame that first shows it need not wait
    // for the disk. get_bg takes it from there, or its error.
    void prefetch(const std::string& name);
    // Chooses the background to show. The same name as now changes nothing.
    void set_background(const std::string& name, bool fade = true);
    // Draws this frame's background (white when there is none) and advances a
    // running crossfade by one step.
    void draw(SDL_Surface& screen);
    // Ends a running crossfade at once: the next draw shows the current image
    // alone.
    void finish_fade();
    // Lets go of the kept images that are not on screen (the current one and,
    // while a crossfade runs, the previous one stay); they are loaded again
    // when next asked for.
    void release_unused();

    const std::optional<std::string>& current() const { return current_; }
    const std::optional<std::string>& previous() const { return previous_; }
    int alpha() const { return alpha_; }
    std::size_t cached() const { return cache_.size(); }

    const int SCREEN_WIDTH;
    const int SCREEN_HEIGHT;
    int fade_speed = 10;

  private:
    static SurfacePtr load(const std::filesystem::path& path, int width, int height);

    std::filesystem::path folder_;
    std::unordered_map<std::string, SurfacePtr> cache_;
    std::unordered_map<std::string, std::future<SurfacePtr>> loading_;
    std::optional<std::string> current_;
    std::optional<std::string> previous_;
    int alpha_ = 0;
};

}  // namespace pelmarino
