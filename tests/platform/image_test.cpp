/*
 * Checks the image operations on small surfaces whose results can be worked out by hand, and the
 * blending ones on exhaustive or pseudo-random input. Two kinds of blit are covered: blit must
 * match SDL's own blending bit for bit, while blit_over, which also composes onto transparent
 * canvases, is held to a floating-point reference. Scaling a rectangle in place is compared with
 * cutting it out first, and loading is tested through files written to a temporary folder.
 */
#include "platform/image.hpp"
#include "same_pixels.hpp"

#include "core/error.hpp"
#include "core/utf8_path.hpp"
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <SDL_image.h>

#include <filesystem>
#include <fstream>

namespace pelmarino {
namespace {

// The surfaces are locals of the test bodies, so they are freed before the fixture destroys the
// platform.
class ImageTest : public ::testing::Test {
  protected:
    Platform platform;
};

TEST_F(ImageTest, BlitBlendsPerPixelAlphaAndCopiesOpaqueImages) {
    auto dst = make_surface(4, 1);
    fill(*dst, {0, 0, 200, 255});
    auto half_red = make_surface(1, 1);
    fill(*half_red, {255, 0, 0, 128});
    blit(*dst, *half_red, 0, 0);
    const Color blended = read_pixel(*dst, 0, 0);
    // Red is 255 * 128 / 255 = 128 and blue is 200 * 127 / 255 = 99.6. The tolerance of 1 leaves
    // the rounding open.
    EXPECT_NEAR(blended.r, 128, 1);
    EXPECT_NEAR(blended.b, 100, 1);

    // The same half-transparent red, once converted to opaque, replaces the background in full.
    auto opaque = convert(*half_red, Alpha::opaque);
    blit(*dst, *opaque, 1, 0);
    EXPECT_EQ(read_pixel(*dst, 1, 0), (Color{255, 0, 0, 255}));

    // An overall opacity fades even an opaque image.
    set_opacity(*opaque, 0);
    blit(*dst, *opaque, 2, 0);
    EXPECT_EQ(read_pixel(*dst, 2, 0), (Color{0, 0, 200, 255}));
}

// Porter-Duff "over" on straight alpha, in reals.
Color over_reference(Color s, Color d, double opacity = 1.0) {
    // The opacity scales the source alpha before anything else, so it also decides how much of the
    // destination shows. Alpha 128 over alpha 128 gives sa = 0.502, da = 0.502 * 0.498 = 0.25 and
    // a = 0.752, which is stored as 192.
    const double sa = s.a / 255.0 * opacity;
    const double da = d.a / 255.0 * (1.0 - sa);
    const double a = sa + da;
    const auto mix = [&](std::uint8_t sc, std::uint8_t dc) {
        // Dividing by the combined alpha turns the weighted sum back into a straight colour. Where
        // both pixels are clear that alpha is 0, so the colour is set to 0 instead of dividing by
        // zero.
        return static_cast<std::uint8_t>(a == 0 ? 0 : std::lround((sc * sa + dc * da) / a));
    };
    return {mix(s.r, d.r), mix(s.g, d.g), mix(s.b, d.b),
            static_cast<std::uint8_t>(std::lround(a * 255.0))};
}

void expect_near(Color got, Color want, int tolerance, const std::string& where) {
    EXPECT_NEAR(got.r, want.r, tolerance) << where;
    EXPECT_NEAR(got.g, want.g, tolerance) << where;
    EXPECT_NEAR(got.b, want.b, tolerance) << where;
    EXPECT_NEAR(got.a, want.a, tolerance) << where;
}

TEST_F(ImageTest, OverBlitsFollowPorterDuffForEveryAlphaPair) {
    // Source alpha by column, destination alpha by row, colours varying with both.
    auto src = make_surface(256, 256);
    auto dst = make_surface(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const auto sx = static_cast<std::uint8_t>(x);
            const auto sy = static_cast<std::uint8_t>(y);
            // The casts wrap modulo 256, which spreads the colours. Only the two alphas have to
            // follow x and y exactly.
            fill_rect(
                *src, {x, y, 1, 1},
                {static_cast<std::uint8_t>(x * 7 + y), sy, static_cast<std::uint8_t>(255 - y), sx});
            fill_rect(*dst, {x, y, 1, 1},
                      {sx, static_cast<std::uint8_t>(x * 3 + y * 5),
                       static_cast<std::uint8_t>(y ^ x), sy});
        }
    }
    for (const std::uint8_t opacity : {std::uint8_t{255}, std::uint8_t{77}}) {
        // Each opacity starts from a copy, since dst must keep the untouched destination pixels
        // for the reference.
        auto out = copy_surface(*dst);
        set_opacity(*src, opacity);
        blit_over(*out, *src, 0, 0);
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const Color s = read_pixel(*src, x, y);
                const Color d = read_pixel(*dst, x, y);
                const Color got = read_pixel(*out, x, y);
                const std::string where = "opacity " + std::to_string(opacity) + " at " +
                                          std::to_string(x) + "," + std::to_string(y);
                // The opacity goes in separately because set_opacity leaves the stored pixels
                // alone, so s still has its full alpha.
                expect_near(got, over_reference(s, d, opacity / 255.0), 1, where);
                // At full opacity some results have to be exact, not just within 1. Repeated
                // layering would otherwise drift: a layer on a clear canvas must come out
                // unchanged, and a clear layer must leave the canvas as it was.
                if (opacity == 255 && s.a > 0 && (d.a == 0 || s.a == 255)) {
                    // A clear canvas or an opaque layer: the layer exactly.
                    ASSERT_EQ(got, s) << where;
                } else if (opacity == 255 && s.a == 0 && d.a > 0) {
                    ASSERT_EQ(got, d) << where;
                } else if (s.a == 0 && d.a == 0) {
                    ASSERT_EQ(got.a, 0) << where;
                }
                // Stops at the first wrong pixel, as a general fault could otherwise report up to
                // 131072 of them.
                if (::testing::Test::HasFailure()) {
                    return;
                }
            }
        }
    }
}

TEST_F(ImageTest, OverBlitsClipAndTreatOpaqueImagesAsCovering) {
    auto canvas = make_surface(4, 4);
    fill(*canvas, {0, 0, 255, 100});
    const SDL_Rect clip{1, 1, 2, 2};
    SDL_SetClipRect(canvas.get(), &clip);
    auto layer = make_surface(3, 3);
    fill(*layer, {255, 0, 0, 10});
    // The alpha channel of an opaque image does not count.
    auto opaque = convert(*layer, Alpha::per_pixel);
    // The conversion kept the alpha of 10 in the pixels. Switching blending off is what makes the
    // image count as opaque, so the result shows which of the two blit_over obeys.
    SDL_SetSurfaceBlendMode(opaque.get(), SDL_BLENDMODE_NONE);
    // Placed at (-1, 2), the 3 by 3 layer covers columns up to 1 and rows from 2. The clip covers
    // columns and rows 1 to 2, so (1, 2) is the one pixel that may change.
    blit_over(*canvas, *opaque, -1, 2);
    EXPECT_EQ(read_pixel(*canvas, 1, 2), (Color{255, 0, 0, 255}));  // covers what was there
    EXPECT_EQ(read_pixel(*canvas, 0, 2), (Color{0, 0, 255, 100}));  // outside the clip
    EXPECT_EQ(read_pixel(*canvas, 1, 1), (Color{0, 0, 255, 100}));  // outside the layer
    EXPECT_EQ(read_pixel(*canvas, 2, 3), (Color{0, 0, 255, 100}));  // outside the clip
}

TEST_F(ImageTest, MultiplyAlphaScalesEveryPixel) {
    auto s = make_surface(2, 1);
    fill(*s, {10, 20, 30, 255});
    multiply_alpha(*s, 180);
    EXPECT_EQ(read_pixel(*s, 0, 0), (Color{10, 20, 30, 180}));
    // Works on the result of the first call: 180 * 128 / 255 = 90.35, stored as 90.
    multiply_alpha(*s, 128);
    EXPECT_EQ(read_pixel(*s, 1, 0).a, 90);
}

TEST_F(ImageTest, DarkeningHalvesTheColoursAndKeepsTheAlpha) {
    auto s = make_surface(3, 1);
    fill_rect(*s, {0, 0, 1, 1}, {255, 1, 128, 255});
    fill_rect(*s, {1, 0, 1, 1}, {0, 0, 0, 255});
    fill_rect(*s, {2, 0, 1, 1}, {201, 99, 2, 40});
    // Halves are rounded down: 255 gives 127, 1 gives 0 and 99 gives 49.
    darken_by_half(*s);
    EXPECT_EQ(read_pixel(*s, 0, 0), (Color{127, 0, 64, 255}));
    EXPECT_EQ(read_pixel(*s, 1, 0), (Color{0, 0, 0, 255}));
    EXPECT_EQ(read_pixel(*s, 2, 0), (Color{100, 49, 1, 40}));
}

TEST_F(ImageTest, ScalingAndRotationKeepTheImageLayout) {
    // Left half red, right half blue.
    auto s = make_surface(4, 2);
    fill_rect(*s, {0, 0, 2, 2}, {255, 0, 0, 255});
    fill_rect(*s, {2, 0, 2, 2}, {0, 0, 255, 255});

    auto big = scale(*s, 8, 4, Filter::plain);
    ASSERT_EQ(big->w, 8);
    ASSERT_EQ(big->h, 4);
    EXPECT_EQ(read_pixel(*big, 0, 3), (Color{255, 0, 0, 255}));
    EXPECT_EQ(read_pixel(*big, 7, 0), (Color{0, 0, 255, 255}));

    // Each result pixel comes from a 2 by 2 block of a single colour, so even the smooth filter
    // has nothing to mix.
    auto small = scale(*s, 2, 1, Filter::smooth);
    EXPECT_EQ(read_pixel(*small, 0, 0), (Color{255, 0, 0, 255}));
    EXPECT_EQ(read_pixel(*small, 1, 0), (Color{0, 0, 255, 255}));

    // A zero width is a valid request that gives an empty image, not an error.
    auto empty = scale(*s, 0, 5, Filter::smooth);
    EXPECT_EQ(empty->w, 0);

    // Counter-clockwise: the right (blue) half becomes the top.
    auto turned = rotate_ccw90(*s);
    ASSERT_EQ(turned->w, 2);
    ASSERT_EQ(turned->h, 4);
    EXPECT_EQ(read_pixel(*turned, 0, 0), (Color{0, 0, 255, 255}));
    EXPECT_EQ(read_pixel(*turned, 1, 3), (Color{255, 0, 0, 255}));
}

TEST_F(ImageTest, CopyRectCutsTheRectangleAndRefusesOneOutside) {
    auto s = make_surface(4, 4);
    fill_rect(*s, {1, 2, 1, 1}, {9, 8, 7, 255});
    // The piece takes columns 1 to 2 and rows 2 to 3. Its first pixel is the painted one, and the
    // others are still clear as make_surface left them.
    auto piece = copy_rect(*s, {1, 2, 2, 2});
    EXPECT_EQ(read_pixel(*piece, 0, 0), (Color{9, 8, 7, 255}));
    EXPECT_EQ(read_pixel(*piece, 1, 1).a, 0);
    // Columns 3 and 4 are asked for but the last is 3. A rectangle that sticks out even partly is
    // refused, not trimmed.
    EXPECT_THROW(copy_rect(*s, {3, 3, 2, 1}), Error);
    EXPECT_THROW(copy_rect(*s, {-1, 0, 1, 1}), Error);
}

TEST_F(ImageTest, ScalingARectangleGivesTheScaledCopyOfIt) {
    // Noise, so that a pixel read from beside the rectangle would show. The
    // big image has its pixels on huge pages, the small one not.
    for (const int side : {37, 1100}) {
        auto image = make_surface(side, side);
        // A fixed seed gives the same noise on each run, so a failure can be repeated. The
        // unsigned arithmetic wraps by definition.
        std::uint32_t state = 12345;
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                state = state * 1664525 + 1013904223;
                // Rows are stepped by the pitch in pixels, not by the width, because a surface may
                // pad its rows.
                static_cast<std::uint32_t*>(image->pixels)[y * (image->pitch / 4) + x] = state;
            }
        }
        struct Case {
            Rect rect;
            int width, height;
            Filter filter;
        };
        const int n = side;
        for (const Case& c : std::vector<Case>{
                 {{3, 5, 20, 17}, 11, 7, Filter::smooth},             // shrinking: area filter
                 {{3, 5, 20, 17}, 31, 40, Filter::smooth},            // enlarging: bilinear
                 {{3, 5, 20, 17}, 9, 30, Filter::plain},              // nearest pixel
                 {{0, 0, 12, 9}, 5, 4, Filter::smooth},               // at the top-left corner
                 {{n - 13, n - 11, 13, 11}, 29, 23, Filter::smooth},  // at the bottom-right
                 {{4, 4, 0, 3}, 6, 6, Filter::smooth},                // empty rectangle
             }) {
            // Cutting first gives the filter no neighbours outside the rectangle. Equal results
            // therefore show that scale_rect clamps at the rectangle's edges and not at the
            // image's.
            const auto direct = scale_rect(*image, c.rect, c.width, c.height, c.filter);
            const auto copied = scale(*copy_rect(*image, c.rect), c.width, c.height, c.filter);
            EXPECT_TRUE(same_pixels(*direct, *copied))
                << side << ": " << c.rect.x << "," << c.rect.y << " " << c.rect.w << "x" << c.rect.h
                << " to " << c.width << "x" << c.height;
        }
        // Starting at n - 2 with a width of 3 reaches one column past the edge.
        EXPECT_THROW(scale_rect(*image, {n - 2, 0, 3, 1}, 1, 1, Filter::smooth), Error);
    }
}

TEST_F(ImageTest, RoundedRectanglesLeaveTheCornersAndOutlinesLeaveTheInside) {
    auto s = make_surface(60, 40);
    const Color pink{255, 182, 193, 255};
    // The corner circle is centred near (12, 12) with radius 12. Pixel (0, 0) lies about 17 away
    // and stays clear, while (5, 5) lies about 10 away and is filled.
    fill_rounded_rect(*s, {0, 0, 60, 40}, pink, 12);
    EXPECT_EQ(read_pixel(*s, 0, 0).a, 0);    // corner cut away
    EXPECT_EQ(read_pixel(*s, 30, 0), pink);  // straight edge
    EXPECT_EQ(read_pixel(*s, 0, 20), pink);
    EXPECT_EQ(read_pixel(*s, 5, 5), pink);  // inside the corner arc

    auto frame = make_surface(20, 20);
    // A thickness of 3 grows inwards from the rectangle: columns 0 to 2 and 17 to 19 are painted,
    // so 3 and 16 must stay clear.
    outline_rect(*frame, {0, 0, 20, 20}, {255, 0, 0, 255}, 3);
    EXPECT_EQ(read_pixel(*frame, 2, 10), (Color{255, 0, 0, 255}));
    EXPECT_EQ(read_pixel(*frame, 17, 17), (Color{255, 0, 0, 255}));
    EXPECT_EQ(read_pixel(*frame, 3, 10).a, 0);
    EXPECT_EQ(read_pixel(*frame, 10, 16).a, 0);
}

TEST_F(ImageTest, CirclesAreWrittenNotBlended) {
    auto s = make_surface(21, 21);
    fill(*s, {0, 255, 0, 255});
    // Blending onto the opaque green would leave alpha 255, so reading 180 back proves a plain
    // write. The radius is inclusive: (15, 10) is 5 away and painted, while (14, 14) is about 5.7
    // away and is not.
    fill_circle(*s, 10, 10, 5, {255, 255, 255, 180});
    EXPECT_EQ(read_pixel(*s, 10, 10), (Color{255, 255, 255, 180}));
    EXPECT_EQ(read_pixel(*s, 15, 10), (Color{255, 255, 255, 180}));
    EXPECT_EQ(read_pixel(*s, 16, 10), (Color{0, 255, 0, 255}));
    EXPECT_EQ(read_pixel(*s, 14, 14), (Color{0, 255, 0, 255}));
}

TEST_F(ImageTest, LoadingNamesTheFileAndTheCause) {
    const auto dir = std::filesystem::temp_directory_path() / "pelmarino_image_test";
    // Succeeds when the folder already exists, so one left by a run that stopped early does no
    // harm.
    std::filesystem::create_directories(dir);
    const auto png = dir / "tiny.png";
    auto s = make_surface(3, 2);
    fill(*s, {1, 2, 3, 100});
    ASSERT_EQ(IMG_SavePNG(s.get(), utf8_path(png).c_str()), 0);

    auto with_alpha = load_image(png, Alpha::per_pixel);
    EXPECT_EQ(with_alpha->w, 3);
    EXPECT_EQ(read_pixel(*with_alpha, 0, 0), (Color{1, 2, 3, 100}));
    auto opaque = load_image(png, Alpha::opaque);
    EXPECT_EQ(read_pixel(*opaque, 0, 0).a, 255);

    const auto truncated = dir / "truncated.png";
    {
        std::ifstream in(png, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before it is loaded below.
        std::ofstream(truncated, std::ios::binary) << bytes.substr(0, bytes.size() / 2);
    }
    // A damaged file and an absent one fail for different reasons, yet both messages must contain
    // the path.
    for (const auto& bad : {truncated, dir / "missing.png"}) {
        try {
            load_image(bad, Alpha::per_pixel);
            ADD_FAILURE() << "no error for " << bad;
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(path_text(bad)), std::string::npos) << e.what();
        }
    }
    std::filesystem::remove_all(dir);
}

TEST_F(ImageTest, BlendedAndFadedBlitsMatchSdlsOwnBlendingPixelForPixel) {
    // Every colour and alpha byte somewhere, in both images.
    auto src = make_surface(61, 37);
    auto base = make_surface(50, 30);
    std::uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        // Takes the top byte because the low bits of this kind of generator repeat after short
        // cycles.
        return static_cast<std::uint8_t>(seed >> 24);
    };
    for (SDL_Surface* s : {src.get(), base.get()}) {
        for (int y = 0; y < s->h; ++y) {
            for (int x = 0; x < s->w; ++x) {
                // Values in braces are evaluated from left to right, so the four calls fill the
                // channels in the same order with any compiler.
                fill_rect(*s, {x, y, 1, 1}, {next(), next(), next(), next()});
            }
        }
    }
    struct Case {
        std::uint8_t opacity;
        int x, y;
        bool clipped;
    };
    // The opacities include both ends and their neighbours, where shortcuts and rounding tend to
    // differ. The offsets push the source over the edges, with and without a clip.
    const Case cases[] = {{0, 0, 0, false},   {1, -5, 3, false},     {128, 10, -4, false},
                          {200, 20, 9, true}, {254, -30, -20, true}, {255, 3, 2, false},
                          {255, -12, 8, true}};
    for (const Case& c : cases) {
        auto ours = copy_surface(*base);
        auto theirs = copy_surface(*base);
        if (c.clipped) {
            const SDL_Rect clip{7, 5, 30, 20};
            SDL_SetClipRect(ours.get(), &clip);
            SDL_SetClipRect(theirs.get(), &clip);
        }
        // Set on the shared source, so both blits below work with the same opacity.
        set_opacity(*src, c.opacity);
        blit(*ours, *src, c.x, c.y);
        // SDL writes the clipped rectangle back into this variable, so it is built anew for each
        // case.
        SDL_Rect at{c.x, c.y, src->w, src->h};
        ASSERT_EQ(SDL_BlitSurface(src.get(), nullptr, theirs.get(), &at), 0);
        for (int y = 0; y < base->h; ++y) {
            for (int x = 0; x < base->w; ++x) {
                ASSERT_EQ(read_pixel(*ours, x, y), read_pixel(*theirs, x, y))
                    << "opacity " << int{c.opacity} << " at " << x << "," << y;
            }
        }
    }
}

TEST_F(ImageTest, BlendedBlitsMatchSdlForEveryAlphaAndChannelValue) {
    // Source alpha by column, source colour by row, under two screen colours
    // whose channels run through every value: every (colour, alpha, screen)
    // triple of one channel is drawn once.
    auto src = make_surface(256, 256);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const auto v = static_cast<std::uint8_t>(y);
            // Green runs opposite to red, so a blit that mixes up two channels shows as well.
            fill_rect(*src, {x, y, 1, 1},
                      {v, static_cast<std::uint8_t>(255 - v), v, static_cast<std::uint8_t>(x)});
        }
    }
    for (int screen_value = 0; screen_value < 256; ++screen_value) {
        const auto v = static_cast<std::uint8_t>(screen_value);
        auto ours = make_surface(256, 256);
        fill(*ours, {v, static_cast<std::uint8_t>(255 - v), static_cast<std::uint8_t>(v / 2), v});
        auto theirs = copy_surface(*ours);
        blit(*ours, *src, 0, 0);
        SDL_Rect at{0, 0, 256, 256};
        ASSERT_EQ(SDL_BlitSurface(src.get(), nullptr, theirs.get(), &at), 0);
        // Compares whole surfaces at once, the resulting alpha included. The 256 rounds cover
        // about 16.7 million pixels.
        ASSERT_EQ(
            std::memcmp(ours->pixels, theirs->pixels, static_cast<std::size_t>(ours->pitch) * 256),
            0)
            << "screen value " << screen_value;
    }
}

}  // namespace
}  // namespace pelmarino
