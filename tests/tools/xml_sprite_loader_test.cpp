/*
 * Checks how an atlas image and its XML frame list become sprites: frames cut out by name, the
 * note set grouped by direction, and character animations built from numbered frames. Most tests
 * build a small atlas in memory with a colour per frame, so one pixel tells which frame an image
 * came from. The cut functions take the image and XML text directly, while the two loaders ending
 * in _from_xml read files the tests write first. Character frames come out as a map from name to
 * image, which load_character_frames then sorts into states. A table of broken inputs drives both
 * file loaders and compares their messages.
 */
#include "tools/xml_sprite_loader.hpp"

#include "atlas_fixture.hpp"
#include "tools/arrow_handler.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

namespace pelmarino {
namespace {

using ::testing::AllOf;
using ::testing::HasSubstr;
using ::testing::Not;
using testing_support::Atlas;
using testing_support::build_atlas;
using testing_support::FrameSpec;
using testing_support::note_atlas_frames;
using testing_support::palette;

using AtlasTest = testing_support::SpriteTest;

// Reads the top left pixel, which stands for the whole frame as long as it is one solid colour.
// The image must not be null and must have at least one pixel.
Color colour_of(const SharedImage& image) {
    return read_pixel(*image, 0, 0);
}

TEST_F(AtlasTest, NoteAtlasGroupsEachDirectionAndSharesImagesWithTheRawMap) {
    const auto frames = note_atlas_frames();
    const auto paths = write_atlas("notes", build_atlas(frames));
    const NoteAtlasFrames set = load_sprites_from_xml(paths.png, paths.xml);

    ASSERT_EQ(set.directions.size(), 4U);
    const std::vector<std::string> order{"left", "down", "up", "right"};
    for (std::size_t d = 0; d < 4; ++d) {
        const DirectionFrames& entry = set.directions[d];
        SCOPED_TRACE(entry.direction);
        EXPECT_EQ(entry.direction, order[d]);
        // Palette numbers follow the fixture's order: three head frames per direction from 0, then
        // a piece and an end per direction from 12. For "up", d is 2, so its heads are 6, 7 and 8
        // and its trail images 16 and 17.
        const int first = static_cast<int>(d) * 3;
        // The fixture lists each direction's frames as idle, flash, hold.
        EXPECT_EQ(colour_of(entry.idle), palette(first));
        EXPECT_EQ(colour_of(entry.flash), palette(first + 1));
        EXPECT_EQ(colour_of(entry.hold), palette(first + 2));
        EXPECT_EQ(colour_of(entry.hold_piece), palette(12 + 2 * static_cast<int>(d)));
        EXPECT_EQ(colour_of(entry.hold_end), palette(13 + 2 * static_cast<int>(d)));
    }
    // "up" rests on frame 40000 and "right" on 30000.
    EXPECT_EQ(set.at("up").idle, set.raw.at("arrow static instance 40000"));
    // These compare image handles, not pixels: the grouped entry and the raw map must hold the
    // very same image, so an equal copy would fail.
    EXPECT_EQ(set.at("right").idle, set.raw.at("arrow static instance 30000"));
    EXPECT_EQ(set.at("left").flash, set.raw.at("purple instance 10000"));
    EXPECT_EQ(set.raw.size(), frames.size());
    // Two ways to look up a direction: find answers null for an unknown one, at throws.
    EXPECT_EQ(set.find("sideways"), nullptr);
    EXPECT_THROW(set.at("sideways"), Error);
}

TEST_F(AtlasTest, MissingHoldPieceLeavesOnlyThatEntryWithoutIt) {
    auto frames = note_atlas_frames();
    // Removed before the atlas is built, so the frame list lacks it too. A missing trail image
    // leaves a null in its entry, whereas a missing head frame is an error, as the "note frame
    // missing" case shows.
    std::erase_if(frames,
                  [](const FrameSpec& f) { return f.name == "red hold piece instance 10000"; });
    const auto paths = write_atlas("notes", build_atlas(frames));
    const NoteAtlasFrames set = load_sprites_from_xml(paths.png, paths.xml);

    EXPECT_EQ(set.at("right").hold_piece, nullptr);
    EXPECT_NE(set.at("right").hold_end, nullptr);
    for (const char* direction : {"left", "down", "up"}) {
        EXPECT_NE(set.at(direction).hold_piece, nullptr) << direction;
    }
}

TEST_F(AtlasTest, NoteAtlasScalesFromTheAttributesAndNeverTurns) {
    auto frames = note_atlas_frames();
    // Scaled sizes are cut down to whole pixels, not rounded: 157 × 0.7 = 109.9 gives 109, and 154
    // × 0.7 = 107.8 gives 107. Rounding to nearest would give 110 and 108.
    frames[0].w = 157;
    frames[0].h = 154;
    frames[1].w = 100;
    frames[1].h = 40;
    // The note cutter ignores this mark. Turned, the 100×40 flash would scale to 28×70 instead of
    // 70×28.
    frames[1].extra_attributes = "rotated=\"true\"";
    const Atlas atlas = build_atlas(frames);

    const NoteAtlasFrames scaled = cut_note_atlas(*atlas.image, atlas.xml, "notes.xml", 0.7);
    EXPECT_EQ(scaled.at("left").idle->w, 109);
    EXPECT_EQ(scaled.at("left").idle->h, 107);
    EXPECT_EQ(scaled.at("left").flash->w, 70);
    EXPECT_EQ(scaled.at("left").flash->h, 28);

    // With no scale passed, frames keep the size in their attributes.
    const NoteAtlasFrames plain = cut_note_atlas(*atlas.image, atlas.xml, "notes.xml");
    EXPECT_EQ(plain.at("left").idle->w, 157);
    EXPECT_EQ(plain.at("left").flash->w, 100);
    EXPECT_EQ(plain.at("left").flash->h, 40);
}

TEST_F(AtlasTest, CharacterAtlasTurnsOnlyFramesMarkedExactlyTrue) {
    struct Case {
        std::string rotated;
        bool turned;
    };
    // The value is compared letter for letter, so other spellings of true, "1" and a missing
    // attribute leave the frame as it lies.
    const std::vector<Case> cases{{"rotated=\"true\"", true},   {"rotated=\"TRUE\"", false},
                                  {"rotated=\"True\"", false},  {"rotated=\"1\"", false},
                                  {"rotated=\"false\"", false}, {"", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rotated);
        // Left column red, the rest blue: after a counter-clockwise quarter
        // turn the red column is the bottom row.
        Atlas atlas = build_atlas({{"Idle0000", 100, 40, {0, 0, 255, 255}, c.rotated}});
        // The single frame starts at the atlas origin, so the atlas's first column is also the
        // frame's.
        fill_rect(*atlas.image, {0, 0, 1, 40}, {255, 0, 0, 255});
        const RawFrameMap raw = cut_character_atlas(*atlas.image, atlas.xml, "char.xml");
        const SDL_Surface& frame = *raw.at("Idle0000");
        if (c.turned) {
            // The sizes are asserted before any pixel is read, because (20, 99) exists only in the
            // turned 40×100 frame.
            ASSERT_EQ(frame.w, 40);
            ASSERT_EQ(frame.h, 100);
            // Red at the bottom also fixes the direction of the turn: clockwise, the left column
            // would have become the top row.
            EXPECT_EQ(read_pixel(frame, 20, 99), (Color{255, 0, 0, 255}));
            EXPECT_EQ(read_pixel(frame, 20, 0), (Color{0, 0, 255, 255}));
        } else {
            ASSERT_EQ(frame.w, 100);
            ASSERT_EQ(frame.h, 40);
            EXPECT_EQ(read_pixel(frame, 0, 20), (Color{255, 0, 0, 255}));
        }
    }
}

TEST_F(AtlasTest, CharacterAtlasScalesTheTurnedSize) {
    const auto paths =
        write_atlas("char", build_atlas({{"Idle0000", 100, 40, palette(1), "rotated=\"true\""},
                                         {"Left0000", 157, 154, palette(2), {}}}));
    const RawFrameMap raw = load_character_sprites_from_xml(paths.png, paths.xml, 0.5);
    // The turn swaps the sides before the size is read: 100×40 becomes 40×100, then 20×50 at half
    // scale. The unturned frame shows the cut to whole pixels again, 78.5 giving 78.
    EXPECT_EQ(raw.at("Idle0000")->w, 20);
    EXPECT_EQ(raw.at("Idle0000")->h, 50);
    EXPECT_EQ(raw.at("Left0000")->w, 78);
    EXPECT_EQ(raw.at("Left0000")->h, 77);
}

TEST_F(AtlasTest, OnlyDirectSubTexturesCountAndTheLaterOfTwoNamesWins) {
    // Supplies just the image here, "a" in the left two columns and "b" in the right two; the
    // frame list is replaced below.
    Atlas atlas = build_atlas({{"a", 2, 2, palette(1), {}}, {"b", 2, 2, palette(2), {}}});
    // Exporter extras load and are ignored; nested frames and other elements yield nothing.
    atlas.xml =
        "<TextureAtlas imagePath=\"somewhere/else.png\" width=\"4\">\n"
        "  <SubTexture name=\"a\" x=\"0\" y=\"0\" width=\"2\" height=\"2\" frameX=\"-3\" "
        "frameY=\"-1\" frameWidth=\"9\" frameHeight=\"9\" pivotX=\"0.5\" pivotY=\"0.5\" "
        "flipX=\"true\"/>\n"
        "  <Group><SubTexture name=\"nested\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"/></Group>\n"
        "  <SubTexture name=\"a\" x=\"2\" y=\"0\" width=\"2\" height=\"1\">\n"
        "    <SubTexture name=\"deeper\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"/>\n"
        "  </SubTexture>\n"
        "  <Other name=\"c\" x=\"0\" y=\"0\" width=\"1\" height=\"1\"/>\n"
        "</TextureAtlas>\n";
    const RawFrameMap raw = cut_character_atlas(*atlas.image, atlas.xml, "char.xml");
    // One entry is left: "nested" and "deeper" are not direct children of the root, "c" is not a
    // SubTexture, and the two "a" frames share a key. The 2×1 size and the second colour show that
    // the later "a" replaced the earlier.
    ASSERT_EQ(raw.size(), 1U);
    EXPECT_EQ(raw.at("a")->w, 2);
    EXPECT_EQ(raw.at("a")->h, 1);
    EXPECT_EQ(colour_of(raw.at("a")), palette(2));
}

TEST_F(AtlasTest, FramesAreIndependentCopiesOfTheAtlas) {
    Atlas atlas = build_atlas({{"a", 2, 2, palette(1), {}}});
    const RawFrameMap raw = cut_character_atlas(*atlas.image, atlas.xml, "char.xml");
    // Clearing the pixels before freeing the atlas makes a frame that still shared them read as
    // transparent, instead of leaving the test to read freed memory.
    fill(*atlas.image, {0, 0, 0, 0});
    atlas.image.reset();
    EXPECT_EQ(colour_of(raw.at("a")), palette(1));
}

TEST_F(AtlasTest, AnimationsRunFromIndexZeroToTheFirstGap) {
    // Left has 0, 1 and 3, so it ends after two frames and 3 is never reached. Up starts at 1 and
    // so has no animation at all. Wave is numbered properly but belongs to no default state.
    const Atlas atlas = build_atlas({{"Left0000", 1, 1, palette(0), {}},
                                     {"Left0001", 1, 1, palette(1), {}},
                                     {"Left0003", 1, 1, palette(3), {}},
                                     {"Up0001", 1, 1, palette(4), {}},
                                     {"Up0002", 1, 1, palette(5), {}},
                                     {"Idle0000", 1, 1, palette(6), {}},
                                     {"idle0001", 1, 1, palette(7), {}},
                                     {"Wave0000", 1, 1, palette(8), {}}});
    const RawFrameMap raw = cut_character_atlas(*atlas.image, atlas.xml, "char.xml");

    const AnimationMap defaults = load_character_frames("grelwick", raw);
    // States without a first frame are left out rather than kept as empty lists, so find gives
    // null for "singUP".
    ASSERT_EQ(defaults.states.size(), 2U);
    EXPECT_EQ(defaults.states[0].first, "idle");
    EXPECT_EQ(defaults.states[1].first, "singLEFT");
    // Names match case and all: "idle0001" does not continue "Idle0000".
    EXPECT_EQ(defaults.find("idle")->size(), 1U);
    const FrameList& left = *defaults.find("singLEFT");
    ASSERT_EQ(left.size(), 2U);
    EXPECT_EQ(left[0], raw.at("Left0000"));
    EXPECT_EQ(left[1], raw.at("Left0001"));
    EXPECT_EQ(defaults.find("singUP"), nullptr);

    // A state the table lacks is its own base; the order is the order asked.
    const std::vector<std::string_view> asked{"Wave", "singLEFT", "idle"};
    // With an explicit list, "Wave" finds "Wave0000" under its own name, while "singLEFT" still
    // goes through the table to "Left".
    const AnimationMap custom = load_character_frames("x", raw, asked);
    ASSERT_EQ(custom.states.size(), 3U);
    EXPECT_EQ(custom.states[0].first, "Wave");
    EXPECT_EQ(custom.states[2].first, "idle");
}

TEST_F(AtlasTest, IndicesPastFourDigitsKeepCounting) {
    // The map is filled by hand, with one image shared by all 10001 names, since only the names
    // matter here.
    RawFrameMap raw;
    const SharedImage image = share(make_surface(1, 1));
    for (int i = 0; i <= 10000; ++i) {
        std::string digits = std::to_string(i);
        // Pads to at least four digits: 7 gives "Down0007", 10000 gives "Down10000". The min keeps
        // the unsigned subtraction from wrapping round once there are five digits.
        raw["Down" + std::string(4 - std::min<std::size_t>(digits.size(), 4), '0') + digits] =
            image;
    }
    const std::vector<std::string_view> asked{"singDOWN"};
    EXPECT_EQ(load_character_frames("x", raw, asked).find("singDOWN")->size(), 10001U);
}

// Every failure is one line that names the file and the cause.
struct ErrorCase {
    // The defaults let a row stop after its expected parts; it then goes to the character loader
    // with a readable image.
    ErrorCase(std::string label_, std::string xml_, std::vector<std::string> expected_,
              bool note_atlas_ = false, std::string png_bytes_ = {})
        : label(std::move(label_)),
          xml(std::move(xml_)),
          expected(std::move(expected_)),
          note_atlas(note_atlas_),
          png_bytes(std::move(png_bytes_)) {}

    std::string label;
    std::string xml;  // kNoFile: the file is not written at all
    // Pieces of the message; each one must appear in it, in whatever order.
    std::vector<std::string> expected;
    // Chooses load_sprites_from_xml, which also demands the note frames by name, over the
    // character loader.
    bool note_atlas = false;
    std::string png_bytes;  // non-empty: written as the PNG in place of the fixture image
};

// A marker of its own, because an empty string already means something else: a file that exists
// but holds nothing.
const std::string kNoFile = "(no file)";
const std::string kHead = "<TextureAtlas>\n";
const std::string kTail = "</TextureAtlas>\n";

std::vector<ErrorCase> error_cases() {
    using testing_support::subtexture;
    // Rectangles are judged against a 4×2 image: "big" runs to column 5 and row 3. "huge" has an x
    // and width whose sum does not fit a 32-bit int, so a bounds check that added them as ints
    // would overflow. The name with a line break is paired with a width of 9 to force an error,
    // and must come out escaped to keep the message on one line. In "note frame missing" the
    // resting arrow is present, so the complaint is about the purple head.
    return {
        {"missing frame list", kNoFile, {"atlas.xml", "file not found"}},
        {"empty frame list", "", {"atlas.xml", "malformed XML"}},
        {"malformed xml",
         kHead + "  <SubTexture name=\"a\" x=\"0\"\n",
         {"atlas.xml", "line ", "malformed XML"}},
        {"blank frame list", " ", {"atlas.xml", "malformed XML"}},
        {"no root element",
         "<?xml version=\"1.0\"?>\n<!-- nothing -->\n",
         {"atlas.xml", "malformed XML"}},
        {"missing attribute",
         kHead + "  <SubTexture name=\"a\" x=\"0\" y=\"0\" height=\"1\"/>\n" + kTail,
         {"atlas.xml", "line 2", "frame \"a\"", "lacks the attribute \"width\""}},
        {"missing name",
         kHead + "  <SubTexture x=\"0\" y=\"0\" width=\"1\" height=\"1\"/>\n" + kTail,
         {"atlas.xml", "lacks the attribute \"name\""}},
        {"fractional number",
         kHead + "  <SubTexture name=\"a\" x=\"1.5\" y=\"0\" width=\"1\" height=\"1\"/>\n" + kTail,
         {"atlas.xml", "frame \"a\"", "\"x\" is \"1.5\", not a whole decimal number"}},
        {"hexadecimal number",
         kHead +
             subtexture("a", 0, 0, 1, 1)
                 .replace(subtexture("a", 0, 0, 1, 1).find("y=\"0\""), 5, "y=\"0x1\"") +
             kTail,
         {"\"y\" is \"0x1\", not a whole decimal number"}},
        {"empty number",
         kHead + "  <SubTexture name=\"a\" x=\"0\" y=\"0\" width=\"\" height=\"1\"/>\n" + kTail,
         {"\"width\" is \"\", not a whole decimal number"}},
        {"number beyond range",
         kHead + "  <SubTexture name=\"a\" x=\"0\" y=\"0\" width=\"1\" height=\"99999999999\"/>\n" +
             kTail,
         {"\"height\" is \"99999999999\", not a whole decimal number"}},
        {"rectangle outside",
         kHead + subtexture("big", 2, 1, 3, 2) + kTail,
         {"atlas.xml", "frame \"big\"", "(2, 1) of 3x2", "atlas image of 4x2"}},
        {"negative position",
         kHead + subtexture("neg", -1, 0, 1, 1) + kTail,
         {"frame \"neg\"", "does not lie inside"}},
        {"name with a line break",
         kHead +
             "  <SubTexture name=\"two&#10;lines\" x=\"0\" y=\"0\" width=\"9\" height=\"1\"/>\n" +
             kTail,
         {"frame \"two\\x0alines\""}},
        {"negative size",
         kHead + subtexture("neg", 1, 0, -1, 1) + kTail,
         {"frame \"neg\"", "negative size"}},
        {"huge rectangle",
         kHead + subtexture("huge", 2147483647, 0, 2147483647, 1) + kTail,
         {"frame \"huge\"", "does not lie inside"}},
        {"note frame missing",
         kHead + subtexture("arrow static instance 10000", 0, 0, 1, 1) + kTail,
         {"atlas.xml", "frame \"purple instance 10000\" is missing", "\"left\""},
         true},
        {"image unreadable",
         kHead + kTail,
         {"atlas.png", "cannot load image"},
         false,
         "not a png at all"},
    };
}

TEST_F(AtlasTest, BadAtlasesFailWithOneLineNamingTheFileAndTheCause) {
    SurfacePtr image = make_surface(4, 2);
    for (const ErrorCase& c : error_cases()) {
        SCOPED_TRACE(c.label);
        // Starts each case from an empty directory; otherwise an atlas.xml left by an earlier case
        // would be found by one that needs it missing.
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
        const auto png = c.png_bytes.empty() ? write_png("atlas.png", *image)
                                             : write_text("atlas.png", c.png_bytes);
        // The path is built even when nothing is written there, so the loader can be asked for a
        // file that does not exist.
        const auto xml = dir_ / "atlas.xml";
        if (c.xml != kNoFile) {
            write_text("atlas.xml", c.xml);
        }
        // Stays empty if nothing is thrown, which the assertion below reports. An exception of
        // another type is not caught here and fails the test.
        std::string message;
        try {
            if (c.note_atlas) {
                load_sprites_from_xml(png, xml);
            } else {
                load_character_sprites_from_xml(png, xml);
            }
        } catch (const Error& e) {
            message = e.what();
        }
        ASSERT_FALSE(message.empty()) << "no error";
        EXPECT_THAT(message, Not(HasSubstr("\n")));
        for (const std::string& part : c.expected) {
            EXPECT_THAT(message, HasSubstr(part));
        }
    }
}

TEST_F(AtlasTest, MissingImageIsNamed) {
    // A well-formed list without frames, so that the image is the one thing wrong.
    const auto xml = write_text("atlas.xml", kHead + kTail);
    try {
        load_sprites_from_xml(dir_ / "nowhere.png", xml);
        // Reached only when the loader returns without throwing.
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_THAT(std::string(e.what()), AllOf(HasSubstr("nowhere.png"), HasSubstr("not found")));
    }
}

TEST_F(AtlasTest, ZeroSizedFramesAndAnEmptyListLoad) {
    const Atlas atlas = build_atlas({{"a", 0, 0, palette(1), {}}});
    // A frame of no size is accepted and stays 0 at any scale, and a root without children gives
    // an empty map, not an error.
    const RawFrameMap raw = cut_character_atlas(*atlas.image, atlas.xml, "char.xml", 0.6);
    EXPECT_EQ(raw.at("a")->w, 0);
    EXPECT_TRUE(cut_character_atlas(*atlas.image, "<TextureAtlas/>", "char.xml").empty());
    // A negative scale is refused for its own sake: applied to this 0×0 frame it would still give
    // 0, so a check on the resulting size would miss it.
    EXPECT_THAT([&] { cut_character_atlas(*atlas.image, atlas.xml, "char.xml", -0.5); },
                ::testing::ThrowsMessage<Error>(HasSubstr("char.xml: scale -0.5")));
}

}  // namespace
}  // namespace pelmarino
