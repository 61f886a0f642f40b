// Images drawn at the screen's corner in order, every frame, as a stage's
// backdrop or foreground. Their pixels do not change, so what they do to the
// screen is worked out once: the layers under the topmost fully opaque one
// that covers them all are never seen, the ones above it are blended onto it
// ahead of time, and fully transparent stretches are not drawn at all.
#pragma once

#include "platform/image.hpp"

#include <vector>

namespace pelmarino {

class LayerStack {
  public:
    explicit LayerStack(std::vector<SurfacePtr> layers);

    // The same pixels as blitting every layer at (0, 0) in order, whatever
    // the screen held and whatever its size.
    void draw(SDL_Surface& screen) const;

  private:
    struct Piece {
        SurfacePtr image;
        int x = 0;
        int y = 0;
    };
    std::vector<Piece> pieces_;
};

}  // namespace pelmarino
