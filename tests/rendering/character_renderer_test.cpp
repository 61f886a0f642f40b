/*
 * Checks render_character and CharacterSprites by composing tiny PNG files from a per-test folder
 * and reading single pixels back, so the colour at a coordinate tells which layer landed there.
 * JSON pages go through the fixture's render, which hands back the surface and leaves the printed
 * text in log, letting tests check the picture and the messages together. The later tests take a
 * fresh render_character result as the reference for the sprites CharacterSprites keeps. They also
 * follow its counters of compositions, decodes and kept bytes to see when work is reused.
 */
#include "character_renderer.hpp"

#include "core/error.hpp"
#include "core/utf8_path.hpp"
#include "fixtures.hpp"
#include "platform/platform.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace pelmarino {
namespace {

using Json = nlohmann::ordered_json;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_fixtures::Dot;
using testing_fixtures::TempDir;
using testing_fixtures::write_png;

constexpr Color kClear{0, 0, 0, 0};
constexpr Color kRed{255, 0, 0, 255};
constexpr Color kBlue{0, 0, 255, 255};
constexpr Color kGreen{0, 255, 0, 255};
// The four part colours differ by one step per channel, so they must be compared exactly: with a
// tolerance of 1, eyes would pass for eyebrows.
constexpr Color kEyes{1, 1, 1, 255};
constexpr Color kBrows{2, 2, 2, 255};
constexpr Color kMouth{3, 3, 3, 255};
constexpr Color kNose{4, 4, 4, 255};

// GoogleTest builds a new fixture for each test, so files that a test overwrites or adds are gone
// for the next one.
class CharacterTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const auto hero = dir.path() / "hero";
        // Face parts: the base face and one pixel per part folder.
        write_png(hero / "Poses" / "stand.png", 4, 4, kRed);
        // Each part owns a pixel that no other part touches. Everywhere else they are clear, so
        // the red pose shows through, as at (1, 1).
        write_png(hero / "Expressions" / "base.png", 4, 4, kClear, {{0, 0, kGreen}});
        write_png(hero / "Expressions" / "eyes" / "e.png", 4, 4, kClear, {{1, 0, kEyes}});
        write_png(hero / "Expressions" / "eyebrows" / "b.png", 4, 4, kClear, {{2, 0, kBrows}});
        write_png(hero / "Expressions" / "mouth" / "m.png", 4, 4, kClear, {{3, 0, kMouth}});
        write_png(hero / "Expressions" / "nose" / "n.png", 4, 4, kClear, {{0, 1, kNose}});
        // Files directly in the folder.
        write_png(hero / "left.png", 4, 2, kClear, {{0, 0, kRed}, {1, 0, kRed}});
        // Larger than left.png on purpose: its pixel at (5, 5) lies outside a 4×2 canvas, while
        // (2, 0) lies inside.
        write_png(hero / "right.png", 6, 6, kClear, {{2, 0, kBlue}, {5, 5, kBlue}});
        write_png(hero / "smile.png", 2, 2, kClear, {{0, 1, kGreen}});
        // The odd width makes halving inexact, which the scale test relies on.
        write_png(hero / "body.png", 301, 600, kRed);
        // Lies beside the hero folder, not in it, so it is reached only by its own path.
        write_png(dir.path() / "ready.png", 3, 5, kBlue);
    }

    // Composes with stdout captured into `log`.
    SurfacePtr render(const Json& page) {
        ::testing::internal::CaptureStdout();
        SurfacePtr image;
        try {
            image = render_character(page, dir.path());
        } catch (...) {
            // An exception has to end the capture as well. GoogleTest allows one stdout capture at
            // a time, so one left open would abort the next render.
            log = ::testing::internal::GetCapturedStdout();
            throw;
        }
        log = ::testing::internal::GetCapturedStdout();
        return image;
    }

    // Builds the full path of a file below the test's folder, as text to compare with log
    // messages.
    std::string path_of(std::initializer_list<const char*> pieces) const {
        std::filesystem::path p = dir.path();
        for (const char* piece : pieces) {
            p /= piece;
        }
        return path_text(p);
    }

    Platform platform;
    TempDir dir;
    // Holds the output of the latest render only; each call replaces it, so check it before
    // rendering again.
    std::string log;
};

// The position in face_parts chooses the folder: eyes, eyebrows, mouth, nose. The fifth element is
// neither looked up nor logged, hence the empty log.
TEST_F(CharacterTest, FacePartsUseTheFirstFourFoldersInOrder) {
    SurfacePtr sprite = render(Json::parse(R"({"character": "hero", "pose": "stand",
                        "face_parts": ["e", "b", "m", "n", "fifth"]})"));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(sprite->w, 4);
    EXPECT_EQ(read_pixel(*sprite, 0, 0), kGreen);
    EXPECT_EQ(read_pixel(*sprite, 1, 0), kEyes);
    EXPECT_EQ(read_pixel(*sprite, 2, 0), kBrows);
    EXPECT_EQ(read_pixel(*sprite, 3, 0), kMouth);
    EXPECT_EQ(read_pixel(*sprite, 0, 1), kNose);
    EXPECT_EQ(read_pixel(*sprite, 1, 1), kRed);
    EXPECT_EQ(log, "");

    // Two elements read only the eyes and eyebrows folders.
    sprite =
        render(Json::parse(R"({"character": "hero", "pose": "stand", "face_parts": ["e", "m"]})"));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(read_pixel(*sprite, 1, 0), kEyes);
    // m.png exists in the mouth folder, but "m" stands second and is sought among the eyebrows, so
    // the pose's red stays visible here.
    EXPECT_EQ(read_pixel(*sprite, 3, 0), kRed);
    EXPECT_THAT(log, HasSubstr("[!] Failed to load " +
                               path_of({"hero", "Expressions", "eyebrows", "m.png"}) + ": "));
    EXPECT_THAT(log, Not(HasSubstr("mouth")));
}

TEST_F(CharacterTest, MissingPartsAreLoggedAndHandledPerWay) {
    // A missing face part is skipped, the rest composed.
    SurfacePtr sprite = render(
        Json::parse(R"({"character": "hero", "pose": "stand", "face_parts": ["gone", "b"]})"));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(read_pixel(*sprite, 2, 0), kBrows);
    EXPECT_EQ(log, "[!] Failed to load " + path_of({"hero", "Expressions", "eyes", "gone.png"}) +
                       ": cannot load image: file not found\n");

    // A missing pose leaves no sprite.
    EXPECT_FALSE(
        render(Json::parse(R"({"character": "hero", "pose": "sit", "face_parts": ["e"]})")));
    EXPECT_THAT(log, HasSubstr("[!] Failed to load " + path_of({"hero", "Poses", "sit.png"})));
    // Here the pose exists and only the face is missing, yet there is no sprite: with "face" both
    // images are required, unlike the entries of face_parts.
    EXPECT_FALSE(render(Json::parse(R"({"character": "hero", "pose": "left", "face": "no"})")));
    EXPECT_THAT(log, HasSubstr("no.png"));

    // A missing custom part is skipped.
    sprite = render(Json::parse(R"({"character": "hero", "custom_parts": [
        {"index": "nothing.png", "x": 0, "y": 0}, {"index": "smile.png", "x": 10, "y": 20}]})"));
    ASSERT_TRUE(sprite);
    // Custom parts are placed on a canvas 800 wide, whatever the size of the parts.
    EXPECT_EQ(sprite->w, 800);
    // The part's own pixel (0, 1) placed at x 10, y 20 lands at (10, 21).
    EXPECT_EQ(read_pixel(*sprite, 10, 21), kGreen);
    EXPECT_EQ(read_pixel(*sprite, 0, 0), kClear);
    EXPECT_THAT(log, HasSubstr("nothing.png"));
}

// Loading goes on after the first missing file, so one run names everything that has to be
// supplied, even when no sprite can result.
TEST_F(CharacterTest, EveryMissingFileOfACompositionIsLogged) {
    struct Case {
        const char* page;
        std::vector<std::string> missing;
    };
    // A pose is sought in the character's folder itself when the page has "face", but in Poses
    // when it has "face_parts"; the last two cases expect different paths for the same name.
    const Case cases[] = {
        {R"({"character": "hero", "pose_left": "gone_left", "pose_right": "right",
             "face": "gone_face"})",
         {path_of({"hero", "gone_left.png"}), path_of({"hero", "gone_face.png"})}},
        {R"({"character": "hero", "pose": "gone_pose", "face": "gone_face"})",
         {path_of({"hero", "gone_pose.png"}), path_of({"hero", "gone_face.png"})}},
        {R"({"character": "hero", "pose": "gone_pose", "face_parts": ["e", "gone_brows"]})",
         {path_of({"hero", "Poses", "gone_pose.png"}),
          path_of({"hero", "Expressions", "eyebrows", "gone_brows.png"})}},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(render(Json::parse(c.page))) << c.page;
        std::string expected;
        for (const std::string& path : c.missing) {
            expected += "[!] Failed to load " + path + ": cannot load image: file not found\n";
        }
        // Comparing the whole log also fixes the order of the messages, and shows that files which
        // do exist, such as right.png, are not reported.
        EXPECT_EQ(log, expected) << c.page;
    }
}

TEST_F(CharacterTest, TranslucentLayersKeepTheirColourOnTheClearCanvas) {
    constexpr Color kHalfRed{255, 0, 0, 128};
    constexpr Color kHalfBlue{0, 0, 255, 128};
    // A translucent pixel alone at (0, 0), one over another at (1, 0).
    write_png(dir.path() / "hero" / "glass.png", 2, 1, kClear, {{1, 0, kHalfBlue}});
    write_png(dir.path() / "hero" / "blush.png", 2, 1, kHalfRed);
    SurfacePtr sprite =
        render(Json::parse(R"({"character": "hero", "pose": "glass", "face": "blush"})"));
    ASSERT_TRUE(sprite);
    // On a clear canvas the layer lands as it is.
    EXPECT_EQ(read_pixel(*sprite, 0, 0), kHalfRed);
    // Half red over half blue: alpha 0.5 + 0.5 * 0.5, red twice as strong as blue.
    const Color both = read_pixel(*sprite, 1, 0);
    // With a = 128/255, about 0.502, the alpha is 0.502 + 0.502 × 0.498 = 0.752, near 192. Red is
    // 0.502 / 0.752 × 255 = 170 and blue 0.250 / 0.752 × 255 = 85: colours are stored undimmed by
    // alpha.
    EXPECT_NEAR(both.a, 191, 1);
    EXPECT_NEAR(both.r, 170, 1);
    EXPECT_NEAR(both.b, 85, 1);
    EXPECT_EQ(both.g, 0);

    // Shown on white, as an image editor shows the layer; the screen blit's
    // shifts lose up to 2 on a channel.
    SurfacePtr screen = make_surface(2, 1);
    fill(*screen, {255, 255, 255, 255});
    blit(*screen, *sprite, 0, 0);
    const Color shown = read_pixel(*screen, 0, 0);
    EXPECT_NEAR(shown.r, 255, 2);
    // Half-transparent red lets 127/255 of the white through, so green and blue come to 127 while
    // red stays full.
    EXPECT_NEAR(shown.g, 127, 1);
    EXPECT_NEAR(shown.b, 127, 1);
}

TEST_F(CharacterTest, HalfPosesAndPoseWithFaceAreStackedOnTheFirstImagesSize) {
    SurfacePtr sprite = render(Json::parse(
        R"({"character": "hero", "pose_left": "left", "pose_right": "right", "face": "smile"})"));
    ASSERT_TRUE(sprite);
    // The canvas takes the 4×2 of left.png, the first image; the blue pixel of right.png at (5, 5)
    // falls outside and is lost.
    EXPECT_EQ(sprite->w, 4);
    EXPECT_EQ(sprite->h, 2);
    EXPECT_EQ(read_pixel(*sprite, 0, 0), kRed);
    // Later layers are clipped, not shrunk to fit: fitting 6 columns into 4 would move this pixel
    // from x = 2 to x = 1.
    EXPECT_EQ(read_pixel(*sprite, 2, 0), kBlue);
    EXPECT_EQ(read_pixel(*sprite, 0, 1), kGreen);
    EXPECT_EQ(read_pixel(*sprite, 3, 1), kClear);

    sprite = render(Json::parse(R"({"character": "hero", "pose": "left", "face": "smile"})"));
    ASSERT_TRUE(sprite);
    EXPECT_EQ(read_pixel(*sprite, 1, 0), kRed);
    EXPECT_EQ(read_pixel(*sprite, 0, 1), kGreen);
}

TEST_F(CharacterTest, ReadyMadeImageIsAPathOfItsOwnAndWinsOverCustomParts) {
    const std::string ready = path_text(dir.path() / "ready.png");
    SurfacePtr sprite = render(Json{{"image", ready}, {"custom_parts", Json::array()}});
    ASSERT_TRUE(sprite);
    // The file's own 3×5 size shows that the empty custom_parts list did not lead to the 800-wide
    // canvas.
    EXPECT_EQ(sprite->w, 3);
    EXPECT_EQ(sprite->h, 5);
}

TEST_F(CharacterTest, PagesWithoutAWayGiveNothingSilently) {
    // A pose and face with neither character nor image are simply nothing to draw. The same two
    // keys beside an "image" raise an error, as UnusablePagesRaiseErrorsForTheCaller checks.
    EXPECT_FALSE(render(Json::parse(R"({"pose": "stand", "face": "smile", "text": "hi"})")));
    EXPECT_EQ(log, "");
    EXPECT_FALSE(render(Json::parse(R"({"character": "", "pose": "stand", "face": "smile"})")));
    EXPECT_FALSE(render(Json::parse(R"({"character": "hero", "text": "hi"})")));
    EXPECT_EQ(log, "");
}

TEST_F(CharacterTest, ImageSizeTakesPrecedenceOverScale) {
    SurfacePtr sprite = render(
        Json::parse(R"({"character": "hero", "pose": "body", "face": "smile", "scale": 0.5})"));
    ASSERT_TRUE(sprite);
    // 301 × 0.5 is 150.5, which comes out as 150.
    EXPECT_EQ(sprite->w, 150);
    EXPECT_EQ(sprite->h, 300);
    EXPECT_EQ(read_pixel(*sprite, 100, 200), kRed);

    sprite = render(Json::parse(R"({"character": "hero", "pose": "body", "face": "smile",
                                    "scale": 0.5, "image_size": [10, 20]})"));
    ASSERT_TRUE(sprite);
    // image_size replaces the scale rather than adding to it; both together would give 5×10.
    EXPECT_EQ(sprite->w, 10);
    EXPECT_EQ(sprite->h, 20);
}

TEST_F(CharacterTest, UnusablePagesRaiseErrorsForTheCaller) {
    const std::string ready = path_text(dir.path() / "ready.png");
    // Each page is paired with a fragment its error message must contain, so a page that fails for
    // another reason does not pass.
    const std::vector<std::pair<Json, std::string>> cases = {
        // "pose" and "face" choose the character folder's way before "image".
        {Json{{"image", ready}, {"pose", "stand"}, {"face", "smile"}}, "\"character\""},
        {Json{{"image", ready}, {"scale", -1}}, "negative size"},
        {Json{{"image", ready}, {"image_size", {10, -2}}}, "negative size"},
        {Json{{"image", ready}, {"image_size", "big"}}, "image_size"},
        {Json{{"image", ready}, {"scale", 100000}}, "too large"},
        {Json{{"character", "hero"}, {"custom_parts", {{{"index", "smile.png"}}}}}, "\"x\""},
    };
    for (const auto& [page, cause] : cases) {
        try {
            render(page);
            ADD_FAILURE() << "no error for " << page.dump();
        } catch (const Error& e) {
            EXPECT_THAT(e.what(), HasSubstr(cause)) << page.dump();
        }
    }
}

// The same pixels, size and blend settings as a fresh render_character.
void expect_same_sprite(const SDL_Surface* kept, const SurfacePtr& fresh) {
    // A failed ASSERT leaves this helper, not the calling test. The null and size checks come
    // first because the loop reads both surfaces up to the size of kept.
    ASSERT_TRUE(kept);
    ASSERT_TRUE(fresh);
    ASSERT_EQ(kept->w, fresh->w);
    ASSERT_EQ(kept->h, fresh->h);
    for (int y = 0; y < kept->h; ++y) {
        for (int x = 0; x < kept->w; ++x) {
            ASSERT_EQ(read_pixel(*kept, x, y), read_pixel(*fresh, x, y)) << x << "," << y;
        }
    }
}

TEST_F(CharacterTest, KeptSpritesAreComposedAgainOnlyWhenThePageOrAFileChanges) {
    CharacterSprites sprites;
    const Json page = Json::parse(R"({"character": "hero", "pose": "stand",
                                      "face_parts": ["e", "b", "m", "n"], "scale": 2})");
    const SDL_Surface* first = sprites.render(page, dir.path());
    expect_same_sprite(first, render(page));
    // The same pointer means the kept surface was handed out again, not an equal copy composed
    // anew.
    EXPECT_EQ(sprites.render(page, dir.path()), first);
    // Keys that composition does not read change nothing.
    Json next_page = page;
    next_page["text"] = "Hello";
    next_page["flashed"] = true;
    EXPECT_EQ(sprites.render(next_page, dir.path()), first);
    EXPECT_EQ(sprites.compositions(), 1U);

    // An edited part shows at once, even with its old modification time.
    const auto mouth = dir.path() / "hero" / "Expressions" / "mouth" / "m.png";
    const auto written = std::filesystem::last_write_time(mouth);
    write_png(mouth, 4, 4, kClear, {{3, 0, kBlue}});
    // With the old time put back, a check of modification times alone would go on returning the
    // outdated sprite.
    std::filesystem::last_write_time(mouth, written);
    const SDL_Surface* edited = sprites.render(page, dir.path());
    ASSERT_TRUE(edited);
    // At scale 2 the mouth's pixel (3, 0) covers x 6 to 7 and y 0 to 1, so (7, 0) belongs to it.
    EXPECT_EQ(read_pixel(*edited, 7, 0), kBlue);
    expect_same_sprite(edited, render(page));

    // Another page is composed for itself.
    const Json stack = Json::parse(R"({"character": "hero", "pose": "left", "face": "smile"})");
    expect_same_sprite(sprites.render(stack, dir.path()), render(stack));
    // The three are the first page, the same page after the edit, and the stack. Repeated calls
    // and the text-only change added none.
    EXPECT_EQ(sprites.compositions(), 3U);
}

TEST_F(CharacterTest, PartsOfRecentSpritesAreReadOnceAndDroppedLeastRecentlyUsedFirst) {
    // Two mouths; consecutive pages switch between them, as a speaker's lines do.
    write_png(dir.path() / "hero" / "Expressions" / "mouth" / "o.png", 4, 4, kClear,
              {{3, 1, kMouth}});
    Json grin = Json::parse(R"({"character": "hero", "pose": "stand",
                                "face_parts": ["e", "b", "m", "n"]})");
    Json open = grin;
    // Index 2 is the mouth's place in face_parts, so the two pages differ in one image.
    open["face_parts"][2] = "o";
    constexpr std::size_t kPart = 4 * 4 * 4;  // bytes of one 4×4 image

    CharacterSprites sprites;
    for (int page = 0; page < 4; ++page) {
        const Json& shown = page % 2 == 0 ? grin : open;
        expect_same_sprite(sprites.render(shown, dir.path()), render(shown));
    }
    // Going back to an earlier page composes again, although its images are still kept: reuse of a
    // whole sprite and reuse of its parts are separate.
    EXPECT_EQ(sprites.compositions(), 4U);
    EXPECT_EQ(sprites.decodes(), 7U);  // pose, base, four parts, the second mouth
    EXPECT_EQ(sprites.kept_bytes(), 7 * kPart);

    // Released parts are read again; the sprite on screen stays as it is.
    const SDL_Surface* shown = sprites.render(open, dir.path());
    sprites.release_parts();
    EXPECT_EQ(sprites.kept_bytes(), 0U);
    // Releasing drops decoded images only, so the unchanged page still gets the same surface
    // without reading a file.
    EXPECT_EQ(sprites.render(open, dir.path()), shown);
    expect_same_sprite(sprites.render(grin, dir.path()), render(grin));
    // The 7 reads so far plus the six images of grin, all read again after the release.
    EXPECT_EQ(sprites.decodes(), 13U);

    // Room for one sprite's six images: the mouth not used last is dropped
    // and read again when it is needed.
    CharacterSprites tight(6 * kPart);
    tight.render(grin, dir.path());
    tight.render(open, dir.path());
    // Adding the second mouth would make seven images, so the first mouth goes; the other five
    // were just used by open.
    EXPECT_EQ(tight.kept_bytes(), 6 * kPart);
    EXPECT_EQ(tight.decodes(), 7U);
    expect_same_sprite(tight.render(grin, dir.path()), render(grin));
    // One more read, for the first mouth alone. Dropping any shared image instead would have cost
    // further reads.
    EXPECT_EQ(tight.decodes(), 8U);

    // A budget smaller than one sprite still keeps that sprite's images.
    CharacterSprites tiny(kPart);
    tiny.render(grin, dir.path());
    // The budget is one image, yet all six stay, since they belong to the sprite just composed.
    EXPECT_EQ(tiny.kept_bytes(), 6 * kPart);
}

TEST_F(CharacterTest, KeptSpritesLogAMissingPartAndRaiseErrorsOnEveryCall) {
    CharacterSprites sprites;
    const Json page =
        Json::parse(R"({"character": "hero", "pose": "stand", "face_parts": ["gone", "b"]})");
    // Both rounds use the same page: a sprite returned without repeating the message would leave
    // the second capture empty.
    for (int frame = 0; frame < 2; ++frame) {
        ::testing::internal::CaptureStdout();
        const SDL_Surface* sprite = sprites.render(page, dir.path());
        // The capture is ended before the ASSERT below, which could otherwise leave the test with
        // stdout still captured.
        EXPECT_EQ(::testing::internal::GetCapturedStdout(),
                  "[!] Failed to load " + path_of({"hero", "Expressions", "eyes", "gone.png"}) +
                      ": cannot load image: file not found\n");
        ASSERT_TRUE(sprite);
        EXPECT_EQ(read_pixel(*sprite, 2, 0), kBrows);
    }
    // Once the part is there, it shows.
    write_png(dir.path() / "hero" / "Expressions" / "eyes" / "gone.png", 4, 4, kClear,
              {{1, 0, kEyes}});
    // The page has not changed; the new file alone must cause a new composition.
    const SDL_Surface* whole = sprites.render(page, dir.path());
    ASSERT_TRUE(whole);
    EXPECT_EQ(read_pixel(*whole, 1, 0), kEyes);

    const Json bad = Json::parse(R"({"character": "hero", "pose": "left", "face": "smile",
                                     "scale": -1})");
    EXPECT_THROW(sprites.render(bad, dir.path()), Error);
    // The second call must throw as well: a failure is not remembered as an empty result.
    EXPECT_THROW(sprites.render(bad, dir.path()), Error);
}

}  // namespace
}  // namespace pelmarino
