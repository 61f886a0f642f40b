/*
 * Checks that the image cache gives what load_image and scale would give, while decoding again
 * only when the request or the file has changed. The tests write small PNGs, look them up, then
 * edit, replace or remove the files and look again. Two things tell a cached answer from a new
 * one: the address of the returned surface and the count in decodes().
 */
#include "platform/image_cache.hpp"

#include "content_dir.hpp"
#include "core/error.hpp"
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

namespace pelmarino {
namespace {

class ImageFileCacheTest : public ::testing::Test {
  protected:
    Platform platform;
    testing::ContentDir content;
    ImageFileCache images;
};

TEST_F(ImageFileCacheTest, AnUnchangedFileIsDecodedOnceAndDrawnAsTheLoaderGivesIt) {
    content.write_png("box.png", 8, 4, {250, 230, 240, 200});
    const SDL_Surface& first = images.get("box.png", Alpha::per_pixel, 20, 10, Filter::smooth);
    const SDL_Surface& again = images.get("box.png", Alpha::per_pixel, 20, 10, Filter::smooth);
    EXPECT_EQ(&first, &again);
    EXPECT_EQ(images.decodes(), 1U);

    // Byte for byte what loading and scaling afresh gives.
    auto fresh = scale(*load_image("box.png", Alpha::per_pixel), 20, 10, Filter::smooth);
    ASSERT_EQ(first.w, fresh->w);
    ASSERT_EQ(first.h, fresh->h);
    ASSERT_EQ(first.pitch, fresh->pitch);
    // The pitch was asserted equal first because it sets how many bytes are compared: ten rows,
    // with any row padding included.
    EXPECT_EQ(std::memcmp(first.pixels, fresh->pixels, static_cast<std::size_t>(first.pitch) * 10),
              0);
    auto drawn_cached = make_surface(30, 20);
    auto drawn_fresh = make_surface(30, 20);
    fill(*drawn_cached, {10, 20, 30, 255});
    fill(*drawn_fresh, {10, 20, 30, 255});
    blit(*drawn_cached, first, 5, 5);
    blit(*drawn_fresh, *fresh, 5, 5);
    // Drawing both copies also catches a difference in blend state, which a comparison of the
    // pixel bytes would miss.
    EXPECT_EQ(std::memcmp(drawn_cached->pixels, drawn_fresh->pixels,
                          static_cast<std::size_t>(drawn_cached->pitch) * 20),
              0);

    // Another size or alpha of the same file is a request of its own.
    const SDL_Surface& plain = images.get("box.png", Alpha::opaque);
    // With no size given the image keeps its own 8 by 4, and the stored alpha of 200 reads as 255.
    EXPECT_EQ(plain.w, 8);
    EXPECT_EQ(read_pixel(plain, 0, 0).a, 255);
    EXPECT_EQ(images.decodes(), 2U);
    EXPECT_EQ(&images.get("box.png", Alpha::per_pixel, 20, 10, Filter::smooth), &first);
    EXPECT_EQ(images.decodes(), 2U);
}

TEST_F(ImageFileCacheTest, AnEditedFileShowsOnTheNextLookup) {
    content.write_png("screen.png", 4, 4, {255, 0, 0, 255});
    EXPECT_EQ(read_pixel(images.get("screen.png", Alpha::opaque), 1, 1), (Color{255, 0, 0, 255}));
    // The bare name resolves against the working directory, so the content folder has to be the
    // current one here.
    const auto written = std::filesystem::last_write_time("screen.png");

    // Same size in pixels, new colour, and the modification time put back as
    // it was: the change is still seen.
    content.write_png("screen.png", 4, 4, {0, 0, 255, 255});
    std::filesystem::last_write_time("screen.png", written);
    EXPECT_EQ(read_pixel(images.get("screen.png", Alpha::opaque), 1, 1), (Color{0, 0, 255, 255}));

    // Replaced by another file moved over it.
    content.write_png("other.png", 4, 4, {0, 255, 0, 255});
    std::filesystem::rename("other.png", "screen.png");
    EXPECT_EQ(read_pixel(images.get("screen.png", Alpha::opaque), 1, 1), (Color{0, 255, 0, 255}));
    // One decode each for red, blue and green. The size stays at 1 because a changed file replaces
    // its old entry instead of adding another.
    EXPECT_EQ(images.decodes(), 3U);
    EXPECT_EQ(images.size(), 1U);
}

TEST_F(ImageFileCacheTest, AMissingOrBrokenFileFailsAsTheLoaderDoesEveryTime) {
    // Looked up once while it exists, so that the failures below prove the cached copy is not
    // served for a removed file.
    content.write_png("gone.png", 4, 4, {255, 0, 0, 255});
    (void)images.get("gone.png", Alpha::opaque);
    content.remove("gone.png");
    for (int i = 0; i < 2; ++i) {
        try {
            (void)images.get("gone.png", Alpha::opaque);
            ADD_FAILURE() << "a missing file was drawn from the cache";
        } catch (const Error& e) {
            EXPECT_STREQ(e.what(), "gone.png: cannot load image: file not found");
        }
    }
    content.write("gone.png", "not a png");
    EXPECT_THROW((void)images.get("gone.png", Alpha::opaque), Error);
    EXPECT_THROW((void)images.get("gone.png", Alpha::opaque), Error);

    // Back again, it is read as a new file.
    content.write_png("gone.png", 2, 2, {0, 0, 255, 255});
    // Neither the first red image nor the failures in between may stick to the name.
    EXPECT_EQ(read_pixel(images.get("gone.png", Alpha::opaque), 0, 0), (Color{0, 0, 255, 255}));
}

}  // namespace
}  // namespace pelmarino
