/*
 * Checks that drawing a LayerStack gives the same pixels as blitting its layers one by one, first
 * to last. The layers are painted from formulas on the coordinates, so a layer built twice comes
 * out equal. Each case therefore builds one set for the stack and another for the plain blits, and
 * the two results are compared on screens of three sizes.
 */
#include "conductor/layer_stack.hpp"
#include "same_pixels.hpp"

#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

using Paint = std::function<Color(int x, int y)>;

SurfacePtr painted(int width, int height, const Paint& paint) {
    SurfacePtr surface = make_surface(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            fill_rect(*surface, {x, y, 1, 1}, paint(x, y));
        }
    }
    return surface;
}

// Keeps the low eight bits, so large values wrap instead of clamping: x = 100 in opaque() gives
// 300, stored as 44.
std::uint8_t byte(int v) {
    return static_cast<std::uint8_t>(v & 0xFF);
}

// Layers of every kind a stage draws: opaque, with alpha ramps, mostly
// transparent with a few marks far apart, faded as a whole.
SurfacePtr opaque(int w, int h) {
    return painted(w, h, [](int x, int y) { return Color{byte(x * 3), byte(y * 5), 90, 255}; });
}
SurfacePtr ramp(int w, int h) {
    return painted(w, h, [](int x, int y) {
        // Along row 0 the alpha climbs by 11 a pixel and wraps: 253 at x = 23, then 8 at x = 24.
        return Color{200, byte(x), byte(y * 2), byte((x * 11 + y * 7) % 256)};
    });
}
SurfacePtr marks(int w, int h) {
    return painted(w, h, [w](int x, int y) {
        const bool near_left = x >= 3 && x < 9;
        const bool near_right = x >= w - 12 && x < w - 4 && y > 20;
        // At w = 200 the marks fill columns 3 to 8, and 188 to 195 below row 20. The rest has
        // alpha 0 but a visible colour, which would show if alpha were ignored.
        return near_left || near_right ? Color{10, 250, byte(x * y), byte(40 + x * 2)}
                                       : Color{77, 66, 55, 0};
    });
}
SurfacePtr faded(SurfacePtr layer, std::uint8_t opacity) {
    set_opacity(*layer, opacity);
    return layer;
}

// Whatever the screen held before, including pixels that are not opaque.
SurfacePtr old_screen(int w, int h) {
    return painted(w, h, [](int x, int y) {
        // Alpha stays within 100 to 255.
        return Color{byte(x * 13), byte(y * 17), byte(x + y), byte(100 + (x * y) % 156)};
    });
}

TEST(LayerStackTest, DrawsWhatTheLayersDrawnInOrderWould) {
    Platform platform;
    using Layers = std::function<std::vector<SurfacePtr>()>;
    // The fold calls the makers left to right, so the first one listed is the bottom layer.
    auto list = [](auto... makers) {
        return Layers([=] {
            std::vector<SurfacePtr> out;
            (out.push_back(makers()), ...);
            return out;
        });
    };
    const std::vector<std::pair<std::string, Layers>> cases{
        {"an opaque layer in the middle hides what is under it",
         list([] { return ramp(200, 60); }, [] { return opaque(200, 60); },
              [] { return ramp(200, 60); }, [] { return marks(200, 60); })},
        {"faded layers over the opaque one",
         list([] { return opaque(200, 60); }, [] { return faded(ramp(200, 60), 140); },
              [] { return faded(marks(200, 60), 30); })},
        {"no opaque layer", list([] { return ramp(200, 60); }, [] { return marks(200, 60); })},
        {"an opaque layer smaller than one under it",
         list([] { return ramp(200, 60); }, [] { return opaque(120, 40); },
              [] { return marks(200, 60); })},
        {"a faded opaque layer hides nothing",
         list([] { return ramp(200, 60); }, [] { return faded(opaque(200, 60), 200); })},
        {"one mostly transparent layer", list([] { return marks(200, 60); })},
    };
    // The second size cuts the layers off; the third leaves columns from 200 and rows from 60
    // uncovered, where the old pixels must survive.
    const std::vector<std::pair<int, int>> screens{{200, 60}, {130, 25}, {260, 90}};
    for (const auto& [name, layers] : cases) {
        const LayerStack stack(layers());
        const std::vector<SurfacePtr> reference = layers();
        for (const auto& [w, h] : screens) {
            SCOPED_TRACE(name + " on " + std::to_string(w) + "x" + std::to_string(h));
            SurfacePtr expected = old_screen(w, h);
            for (const SurfacePtr& layer : reference) {
                blit(*expected, *layer, 0, 0);
            }
            // Starts from the same old pixels as the expected screen, since translucent layers let
            // them show through.
            SurfacePtr screen = old_screen(w, h);
            stack.draw(*screen);
            EXPECT_TRUE(same_pixels(*screen, *expected));
        }
    }
}

}  // namespace
}  // namespace pelmarino
