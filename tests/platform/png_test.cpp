// The PNG loader against SDL_image: files of every kind, written here with
// libpng, must load to the pixels IMG_Load gives for them; damaged, oversized
// and half-read files must end in one error naming the file, with nothing
// left allocated.
#include "core/error.hpp"
#include "core/utf8_path.hpp"
#include "platform/image.hpp"
#include "platform/platform.hpp"

#include <gtest/gtest.h>

#include <SDL_image.h>
#include <png.h>
#include <zlib.h>

#include <unistd.h>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

namespace fs = std::filesystem;

// What one generated file is made of.
struct PngKind {
    // The table test uses this as the trace label and as the stem of the file it writes, so it has
    // to be valid in a file name.
    const char* name;
    int color_type;
    int bit_depth;
    bool interlaced = false;
    // Palette images: translucent entries (tRNS) as alpha values, one per
    // leading palette entry. Grey and RGB images: one transparent colour.
    std::vector<png_byte> palette_alpha = {};
    // write_kind makes black the transparent colour, for grey and RGB alike.
    bool transparent_colour = false;
    // The file's gAMA value times 100000 (45455 for the usual 1/2.2), or none.
    png_fixed_point gamma = 0;
    // Written with fixed values, those of the sRGB primaries.
    bool chromaticities = false;
    bool srgb = false;
    bool icc_profile = false;
    // Neither default side is a multiple of 8, so a 1-bit row ends in a part-filled byte (23 bits
    // in 3 bytes) and Adam7's 8x8 blocks are cut off at the right and bottom edges.
    int width = 23;
    int height = 19;
};

// Samples per pixel in the row buffer that write_kind fills. A palette pixel counts as one, its
// index; RGBA is the case left to the default.
int channels_of(int color_type) {
    switch (color_type) {
        case PNG_COLOR_TYPE_GRAY:
        case PNG_COLOR_TYPE_PALETTE:
            return 1;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            return 2;
        case PNG_COLOR_TYPE_RGB:
            return 3;
        default:
            return 4;
    }
}

// A small well-formed ICC profile for the image's colour space: the header and
// one tag, the media white point.
std::vector<png_byte> icc_profile(bool grey) {
    // 164 bytes are the 128-byte header, 4 for the tag count, 12 for the one tag entry and 20 for
    // the tag's data. The offsets below depend on this layout, and whatever is not set stays zero.
    std::vector<png_byte> profile(164, 0);
    // ICC numbers are stored with the high byte first, so the shifts run 24, 16, 8, 0: the value
    // 144 becomes 00 00 00 90 in hexadecimal.
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            profile[at + static_cast<std::size_t>(i)] = static_cast<png_byte>(v >> (24 - 8 * i));
        }
    };
    const auto put4cc = [&](std::size_t at, const char* code) {
        for (std::size_t i = 0; i < 4; ++i) {
            profile[at + i] = static_cast<png_byte>(code[i]);
        }
    };
    // The D50 white point as X, Y and Z with 16 fraction bits: 0xF6D6 / 65536 is about 0.9642,
    // 0x10000 is 1.0 and 0xD32D / 65536 is about 0.8249.
    const auto put_d50 = [&](std::size_t at) {
        put32(at, 0x0000F6D6);
        put32(at + 4, 0x00010000);
        put32(at + 8, 0x0000D32D);
    };
    // The header opens with the profile's own length, which libpng compares with the length it is
    // handed, so this is taken from the vector and not written out.
    put32(0, static_cast<std::uint32_t>(profile.size()));
    put32(8, 0x02100000);  // version 2.1
    put4cc(12, "mntr");
    // The colour space has to agree with the PNG's colour type: libpng rejects an RGB profile on a
    // grey image and a grey one on a colour image.
    put4cc(16, grey ? "GRAY" : "RGB ");
    put4cc(20, "XYZ ");
    put4cc(36, "acsp");
    put_d50(68);
    put32(128, 1);  // tag count
    put4cc(132, "wtpt");
    // The tag's data follows straight after the table: 128 + 4 + 12 = 144. Its 20 bytes are a type
    // code, four reserved zero bytes and the three numbers that start at 152.
    put32(136, 144);  // offset
    put32(140, 20);   // size
    put4cc(144, "XYZ ");
    put_d50(152);
    return profile;
}

// Writes `kind` with sample values that run through the whole range, high and
// low bytes of 16-bit samples differing, so that any other reading shows.
void write_kind(const fs::path& path, const PngKind& kind) {
    std::FILE* file = std::fopen(utf8_path(path).c_str(), "wb");
    ASSERT_NE(file, nullptr) << path;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    ASSERT_NE(info, nullptr);
    // A benign complaint about one of the chunks set below becomes a warning, and the file still
    // gets written.
    png_set_benign_errors(png, 1);
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(kind.width),
                 static_cast<png_uint_32>(kind.height), kind.bit_depth, kind.color_type,
                 kind.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // The number of values a sample can hold, 2 at one bit and 256 at eight. It is both the
    // palette's length and the modulus that keeps samples of up to 8 bits in range.
    const int levels = 1 << kind.bit_depth;
    if (kind.color_type == PNG_COLOR_TYPE_PALETTE) {
        std::vector<png_color> palette;
        for (int i = 0; i < levels; ++i) {
            // The casts wrap modulo 256, so entry 4 is (268 - 256, 255 - 124, 92) = (12, 131, 92).
            // As 67 is odd, red differs between any two of up to 256 entries, and a wrong index
            // shows as a wrong colour.
            palette.push_back({static_cast<png_byte>(i * 67), static_cast<png_byte>(255 - i * 31),
                               static_cast<png_byte>(i * 13 + 40)});
        }
        png_set_PLTE(png, info, palette.data(), levels);
        // The list may be shorter than the palette; PNG treats the entries past its end as opaque.
        if (!kind.palette_alpha.empty()) {
            png_set_tRNS(png, info, kind.palette_alpha.data(),
                         static_cast<int>(kind.palette_alpha.size()), nullptr);
        }
    }
    if (kind.transparent_colour) {
        // The value the pattern below gives pixel (0, 0) and a few more.
        png_color_16 key{};
        // The braces above have already zeroed red, green and blue, so the same key serves RGB
        // files.
        key.gray = 0;
        png_set_tRNS(png, info, nullptr, 0, &key);
    }
    if (kind.gamma != 0) {
        png_set_gAMA_fixed(png, info, kind.gamma);
    }
    if (kind.chromaticities) {
        // Each value is a coordinate times 100000, in x, y pairs: white (0.3127, 0.3290), then red
        // (0.64, 0.33), green (0.30, 0.60) and blue (0.15, 0.06).
        png_set_cHRM_fixed(png, info, 31270, 32900, 64000, 33000, 30000, 60000, 15000, 6000);
    }
    if (kind.srgb) {
        png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
    }
    if (kind.icc_profile) {
        // The colour bit is clear for grey and grey with alpha. Palette images have it set, so
        // they get an RGB profile.
        const bool grey = (kind.color_type & PNG_COLOR_MASK_COLOR) == 0;
        const std::vector<png_byte> profile = icc_profile(grey);
        // libpng's reader drops an iCCP chunk shorter than 92 bytes; a long
        // name keeps this one above that.
        png_set_iCCP(png, info, "a profile written for the loader's tests, long enough",
                     PNG_COMPRESSION_TYPE_BASE, profile.data(),
                     static_cast<png_uint_32>(profile.size()));
    }
    // This writes the chunks set so far that belong before the image data, so the setters above
    // must all have run by now.
    png_write_info(png, info);
    if (kind.bit_depth < 8) {
        // The row buffer holds one sample per byte even at 1, 2 or 4 bits; with packing on, libpng
        // squeezes them together as it writes.
        png_set_packing(png);
    }
    const int channels = channels_of(kind.color_type);
    const int sample_bytes = kind.bit_depth == 16 ? 2 : 1;
    // One unpacked row, reused for the whole image: 23 RGBA pixels of 16 bits take 23 * 4 * 2 =
    // 184 bytes.
    std::vector<png_byte> line(static_cast<std::size_t>(kind.width * channels * sample_bytes));
    // Gives 7 for Adam7 and 1 otherwise. Each pass is handed all the full-width rows and libpng
    // picks out the pixels that belong to it, which is why the loops below do not depend on the
    // pass number.
    const int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < kind.height; ++y) {
            for (int x = 0; x < kind.width; ++x) {
                for (int c = 0; c < channels; ++c) {
                    // Distinct per pixel and channel; pixel (0, 0) is all zero.
                    const auto v = static_cast<std::uint32_t>(x * 2903 + y * 7907 + c * 4513) *
                                   ((x + y) == 0 ? 0u : 1u);
                    const std::size_t at =
                        static_cast<std::size_t>((x * channels + c) * sample_bytes);
                    if (kind.bit_depth == 16) {
                        // PNG stores the high byte first. For x = 1, y = 0, c = 1 the value is
                        // 2903 + 4513 = 7416, so the high byte is 28.
                        line[at] = static_cast<png_byte>(v >> 8);
                        // The factor 7 separates the low byte from the high one: 7416 * 7 = 51912,
                        // whose last eight bits are 200, beside a high byte of 28. A reader that
                        // swaps the bytes or takes the wrong one then gets another picture.
                        line[at + 1] = static_cast<png_byte>(v * 7);
                    } else {
                        // The remainder keeps a sample within its bit depth and a palette index
                        // within the palette: at 4 bits, 2903 % 16 = 7.
                        line[at] = static_cast<png_byte>(v % static_cast<std::uint32_t>(levels));
                    }
                }
            }
            png_write_row(png, line.data());
        }
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // libpng writes through this handle until png_write_end returns, so it is closed last. Closing
    // also flushes the buffer, without which a caller reading the file back could find it cut
    // short.
    std::fclose(file);
}

// Binary mode keeps line-end translation away from the bytes. A file that cannot be opened gives
// an empty string.
std::string bytes_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// The stream is a temporary that closes at the end of the statement, so the file is complete when
// this returns. A file already there is replaced.
void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The file with its IHDR declaring width x height, the chunk's CRC made right.
std::string with_declared_size(std::string png, std::uint32_t width, std::uint32_t height) {
    // From here the length field takes 4 bytes and the type 4, so width sits at byte 16 of the
    // file, height at 20 and the checksum at 29, after 13 bytes of data.
    const std::size_t ihdr = 8;  // after the signature: length, "IHDR", data, CRC
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            png[at + static_cast<std::size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
        }
    };
    put32(ihdr + 8, width);
    put32(ihdr + 12, height);
    // The pointer stays good through the last put32 because that overwrites bytes in place and
    // never resizes the string.
    const auto* type_and_data = reinterpret_cast<const Bytef*>(png.data() + ihdr + 4);
    // A PNG checksum covers the type and the data but not the length field. It must be computed
    // after both sizes are in place; with a stale one the decoder would complain of the checksum
    // and the size would go untested.
    put32(ihdr + 8 + 13, static_cast<std::uint32_t>(crc32(0, type_and_data, 4 + 13)));
    return png;
}

// Gives each test a running platform and a folder of its own, which goes away with the fixture.
// GoogleTest builds a new fixture per test, so no files pass from one to the next.
class PngTest : public ::testing::Test {
  protected:
    PngTest() {
        // The test's name and the process id go into the folder's name, so tests running at the
        // same time in several processes do not overwrite each other's files.
        dir = fs::temp_directory_path() /
              ("pelmarino-png-" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
               std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    ~PngTest() override {
        // With an error code remove_all reports failure there and does not throw; a filesystem
        // error thrown out of a destructor would end the program.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }

    // Loads a file the loader must refuse; the message, which must name the file
    // on one line, with nothing written to standard error.
    std::string refusal(const fs::path& path) {
        ::testing::internal::CaptureStderr();
        // Stays empty if the load succeeds, in which case the check for the file's name below
        // fails as well.
        std::string message;
        try {
            load_image(path, Alpha::per_pixel);
            ADD_FAILURE() << "no error for " << path;
        } catch (const Error& e) {
            message = e.what();
        }
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << path;
        EXPECT_NE(message.find(path_text(path)), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), std::string::npos) << message;
        return message;
    }

    // As a member it is built before the constructor's body and destroyed after the destructor's,
    // so it spans the whole test.
    Platform platform;
    fs::path dir;
};

TEST_F(PngTest, EveryKindLoadsToThePixelsSdlImageGives) {
    const std::vector<png_byte> one_clear = {255, 0, 255, 255};   // SDL_image: a colour key
    // Four entries fill a 2-bit palette exactly; in the larger palettes the remaining entries are
    // opaque.
    const std::vector<png_byte> translucent = {255, 128, 0, 30};  // SDL_image: alpha
    constexpr int kRgb = PNG_COLOR_TYPE_RGB;
    constexpr int kRgba = PNG_COLOR_TYPE_RGBA;
    constexpr int kGrey = PNG_COLOR_TYPE_GRAY;
    constexpr int kGreyAlpha = PNG_COLOR_TYPE_GRAY_ALPHA;
    constexpr int kPalette = PNG_COLOR_TYPE_PALETTE;
    // Grey with a transparent colour is missing because it has a test of its own below. The kind
    // with every chunk leaves out sRGB, as PNG advises against a file carrying both that and an
    // ICC profile.
    const PngKind kinds[] = {
        {.name = "rgb8", .color_type = kRgb, .bit_depth = 8},
        {.name = "rgb16", .color_type = kRgb, .bit_depth = 16},
        {.name = "rgba8", .color_type = kRgba, .bit_depth = 8},
        {.name = "rgba16", .color_type = kRgba, .bit_depth = 16},
        {.name = "grey1", .color_type = kGrey, .bit_depth = 1},
        {.name = "grey2", .color_type = kGrey, .bit_depth = 2},
        {.name = "grey4", .color_type = kGrey, .bit_depth = 4},
        {.name = "grey8", .color_type = kGrey, .bit_depth = 8},
        {.name = "grey16", .color_type = kGrey, .bit_depth = 16},
        {.name = "grey_alpha8", .color_type = kGreyAlpha, .bit_depth = 8},
        {.name = "grey_alpha16", .color_type = kGreyAlpha, .bit_depth = 16},
        {.name = "palette1", .color_type = kPalette, .bit_depth = 1},
        {.name = "palette4", .color_type = kPalette, .bit_depth = 4},
        {.name = "palette8", .color_type = kPalette, .bit_depth = 8},
        {.name = "palette8_one_clear_entry",
         .color_type = kPalette,
         .bit_depth = 8,
         .palette_alpha = one_clear},
        {.name = "palette8_translucent",
         .color_type = kPalette,
         .bit_depth = 8,
         .palette_alpha = translucent},
        {.name = "palette2_translucent",
         .color_type = kPalette,
         .bit_depth = 2,
         .palette_alpha = translucent},
        {.name = "rgb8_transparent_colour",
         .color_type = kRgb,
         .bit_depth = 8,
         .transparent_colour = true},
        {.name = "interlaced_rgba8", .color_type = kRgba, .bit_depth = 8, .interlaced = true},
        {.name = "interlaced_rgb16", .color_type = kRgb, .bit_depth = 16, .interlaced = true},
        {.name = "interlaced_grey_alpha16",
         .color_type = kGreyAlpha,
         .bit_depth = 16,
         .interlaced = true},
        {.name = "interlaced_palette4_translucent",
         .color_type = kPalette,
         .bit_depth = 4,
         .interlaced = true,
         .palette_alpha = translucent},
        {.name = "interlaced_grey2", .color_type = kGrey, .bit_depth = 2, .interlaced = true},
        {.name = "gamma_rgb8", .color_type = kRgb, .bit_depth = 8, .gamma = 45455},
        {.name = "linear_gamma_rgba8", .color_type = kRgba, .bit_depth = 8, .gamma = 100000},
        {.name = "gamma_rgba16", .color_type = kRgba, .bit_depth = 16, .gamma = 45455},
        {.name = "gamma_grey16", .color_type = kGrey, .bit_depth = 16, .gamma = 45455},
        {.name = "linear_gamma_grey_alpha8",
         .color_type = kGreyAlpha,
         .bit_depth = 8,
         .gamma = 100000},
        {.name = "linear_gamma_palette8_translucent",
         .color_type = kPalette,
         .bit_depth = 8,
         .palette_alpha = translucent,
         .gamma = 100000},
        {.name = "chromaticities_rgba8",
         .color_type = kRgba,
         .bit_depth = 8,
         .gamma = 45455,
         .chromaticities = true},
        {.name = "srgb_rgb8", .color_type = kRgb, .bit_depth = 8, .srgb = true},
        {.name = "srgb_rgba16", .color_type = kRgba, .bit_depth = 16, .srgb = true},
        {.name = "icc_rgba8", .color_type = kRgba, .bit_depth = 8, .icc_profile = true},
        {.name = "icc_rgb16", .color_type = kRgb, .bit_depth = 16, .icc_profile = true},
        {.name = "icc_grey8", .color_type = kGrey, .bit_depth = 8, .icc_profile = true},
        {.name = "every_chunk_interlaced_rgba16",
         .color_type = kRgba,
         .bit_depth = 16,
         .interlaced = true,
         .gamma = 45455,
         .chromaticities = true,
         .icc_profile = true},
        {.name = "one_pixel", .color_type = kRgba, .bit_depth = 8, .width = 1, .height = 1},
        {.name = "one_row_interlaced",
         .color_type = kGreyAlpha,
         .bit_depth = 16,
         .interlaced = true,
         .width = 300,
         .height = 1},
    };
    for (const PngKind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const fs::path path = dir / (std::string(kind.name) + ".png");
        write_kind(path, kind);
        SurfacePtr theirs_raw(IMG_Load(utf8_path(path).c_str()));
        ASSERT_TRUE(theirs_raw) << IMG_GetError();
        // IMG_Load picks a surface format to suit the file, so its result is brought to one 32-bit
        // format with alpha. The conversion also turns a colour key into alpha 0, which makes
        // keyed images comparable.
        SurfacePtr theirs(SDL_ConvertSurfaceFormat(theirs_raw.get(), SDL_PIXELFORMAT_ARGB8888, 0));
        ASSERT_TRUE(theirs);
        ::testing::internal::CaptureStderr();
        SurfacePtr ours = load_image(path, Alpha::per_pixel);
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        // The sizes must agree before the loops start, since they use our width and height to read
        // from both images.
        ASSERT_EQ(ours->w, theirs->w);
        ASSERT_EQ(ours->h, theirs->h);
        // Collects the distinct alpha values of the reference image, to tell whether a transparent
        // kind really exercised transparency.
        std::set<std::uint8_t> alphas;
        for (int y = 0; y < ours->h; ++y) {
            for (int x = 0; x < ours->w; ++x) {
                const Color want = read_pixel(*theirs, x, y);
                // A fatal check, so a wrong decoder reports the first pixel that differs and not
                // hundreds of them; the kinds after it are then not run.
                ASSERT_EQ(read_pixel(*ours, x, y), want) << "at " << x << "," << y;
                alphas.insert(want.a);
            }
        }
        // A kind with transparency must show some, or the comparison proves little.
        const bool transparent = (kind.color_type & PNG_COLOR_MASK_ALPHA) != 0 ||
                                 !kind.palette_alpha.empty() || kind.transparent_colour;
        // A single pixel can show just one alpha value, so the one_pixel kind is exempt.
        if (transparent && ours->w * ours->h > 1) {
            EXPECT_GT(alphas.size(), 1u);
        }
    }
}

TEST_F(PngTest, AGreyImagesTransparentGreyIsClearAndTheRestStaysGrey) {
    // SDL_image reads such a file with a colour palette that is not the grey
    // ramp, so its colours are no reference; this is what the file says.
    const PngKind kind{.name = "grey_key",
                       .color_type = PNG_COLOR_TYPE_GRAY,
                       .bit_depth = 8,
                       .transparent_colour = true};
    const fs::path path = dir / "grey_key.png";
    write_kind(path, kind);
    const SurfacePtr image = load_image(path, Alpha::per_pixel);
    // Only alpha is checked here; the colour under a fully clear pixel is left open.
    EXPECT_EQ(read_pixel(*image, 0, 0).a, 0);                          // grey 0, the key
    EXPECT_EQ(read_pixel(*image, 1, 0), (Color{87, 87, 87, 255}));     // 2903 % 256
    EXPECT_EQ(read_pixel(*image, 0, 1), (Color{227, 227, 227, 255}));  // 7907 % 256
}

TEST_F(PngTest, SixteenBitSamplesKeepTheirHighByteWithOrWithoutGamma) {
    // 0x80 grey with any low byte is 128, whatever gamma the file states.
    for (const bool gamma : {false, true}) {
        const fs::path path = dir / (gamma ? "gamma.png" : "plain.png");
        std::FILE* file = std::fopen(utf8_path(path).c_str(), "wb");
        ASSERT_NE(file, nullptr);
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        png_init_io(png, file);
        png_set_IHDR(png, info, 1, 1, 16, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        if (gamma) {
            png_set_gAMA_fixed(png, info, 45455);
        }
        png_write_info(png, info);
        // The sample is 0x80FF, high byte first, so keeping the high byte alone gives 128.
        png_byte sample[2] = {0x80, 0xFF};
        png_write_row(png, sample);
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        // The loaded image is a temporary that lives to the end of the full expression, long
        // enough for read_pixel to use it.
        EXPECT_EQ(read_pixel(*load_image(path, Alpha::opaque), 0, 0), (Color{128, 128, 128, 255}))
            << "gamma " << gamma;
    }
}

TEST_F(PngTest, DamagedFilesEndInOneErrorThatNamesTheFile) {
    const PngKind kind{.name = "good", .color_type = PNG_COLOR_TYPE_RGBA, .bit_depth = 8};
    const fs::path good = dir / "good.png";
    write_kind(good, kind);
    const std::string bytes = bytes_of(good);
    // Points at the chunk's type: its length is in the 4 bytes before, its compressed data starts
    // 4 bytes after. The file has no optional chunks, so only the signature and IHDR come earlier.
    const std::size_t idat = bytes.find("IDAT");
    ASSERT_NE(idat, std::string::npos);

    struct Bad {
        const char* name;
        std::string bytes;
        // Text the message must contain, or null where the checks inside refusal() are enough.
        const char* cause;
    };
    std::string flipped = bytes;
    // This is the seventh byte of compressed data. XOR with a non-zero value is certain to change
    // it, and the stored checksum is left alone, so the two no longer match.
    flipped[idat + 10] = static_cast<char>(flipped[idat + 10] ^ 0x5A);
    std::string bad_depth = bytes;
    // The offset skips the signature (8), the chunk's length and type (8) and width and height
    // (8), landing on byte 24.
    bad_depth[8 + 8 + 8] = 3;  // IHDR bit depth 3 (with a CRC made to match)
    // 23x19 is the size the file already has, so this call changes nothing but the checksum.
    bad_depth = with_declared_size(bad_depth, 23, 19);
    // The cuts fall at different stages: idat + 20 leaves 16 bytes of image data, 20 bytes end
    // right after the width in IHDR, and 8 bytes are the signature alone.
    const Bad bad[] = {
        {"truncated_in_data.png", bytes.substr(0, idat + 20), nullptr},
        {"truncated_in_header.png", bytes.substr(0, 20), nullptr},
        {"signature_only.png", bytes.substr(0, 8), nullptr},
        {"crc_mismatch.png", flipped, nullptr},
        {"bad_bit_depth.png", bad_depth, nullptr},
        {"empty.png", "", "cannot load image: "},
        {"text.png", "this is not an image\n", "cannot load image: "},
    };
    for (const Bad& file : bad) {
        SCOPED_TRACE(file.name);
        const fs::path path = dir / file.name;
        write_bytes(path, file.bytes);
        const std::string message = refusal(path);
        if (file.cause != nullptr) {
            EXPECT_NE(message.find(file.cause), std::string::npos) << message;
        }
    }
    EXPECT_NE(refusal(dir / "missing.png").find("file not found"), std::string::npos);
}

// Working memory for the decoder that keeps count and can run out at a
// chosen allocation.
struct CountingMemory {
    std::size_t fail_at = SIZE_MAX;  // index of the allocation that fails
    // Counts requests, the failed one included, and so doubles as the index of the next one.
    std::size_t allocations = 0;
    // Blocks handed out and not yet given back; it must be empty once a load has ended, whether
    // well or badly.
    std::set<void*> live;
    std::size_t bytes = 0;
    // The highest value bytes ever reached, which shows how much was held at once even after all
    // of it is freed.
    std::size_t peak = 0;
    // The release hook receives only a pointer, so the size of each block is kept here to bring
    // bytes down again.
    std::map<void*, std::size_t> sizes;
    // SDL's own allocations outstanding when the failing one was asked for.
    int sdl_allocations_at_failure = 0;

    // The lambdas capture nothing and reach the counters through the context pointer, which is
    // this object. It therefore has to stay alive and in place for as long as the hooks are in
    // use.
    DecoderMemory hooks() {
        return {[](void* context, std::size_t size) -> void* {
                    auto& self = *static_cast<CountingMemory*>(context);
                    // Compares first and counts afterwards, so fail_at 0 refuses the very first
                    // request. Just that one request fails; later ones succeed, which lets the
                    // decoder's cleanup run as usual.
                    if (self.allocations++ == self.fail_at) {
                        self.sdl_allocations_at_failure = SDL_GetNumAllocations();
                        return nullptr;
                    }
                    void* block = std::malloc(size);
                    self.live.insert(block);
                    self.sizes[block] = size;
                    self.bytes += size;
                    self.peak = std::max(self.peak, self.bytes);
                    return block;
                },
                [](void* context, void* block) {
                    auto& self = *static_cast<CountingMemory*>(context);
                    // A null block was never recorded, and looking it up in sizes would add an
                    // entry for it.
                    if (block == nullptr) {
                        return;
                    }
                    self.live.erase(block);
                    // The size has to be read before its entry is erased; afterwards the lookup
                    // would create a zero entry and bytes would stay too high.
                    self.bytes -= self.sizes[block];
                    self.sizes.erase(block);
                    std::free(block);
                },
                this};
    }
};

TEST_F(PngTest, RunningOutOfMemoryAnywhereLeavesNothingAllocated) {
    // Interlaced and without a compressed chunk before the image data, so
    // that libpng still has buffers and its inflater to make once the
    // image's pixels are there.
    const PngKind kind{.name = "interlaced",
                       .color_type = PNG_COLOR_TYPE_RGBA,
                       .bit_depth = 16,
                       .interlaced = true,
                       .gamma = 45455,
                       .width = 64,
                       .height = 48};
    const fs::path path = dir / "interlaced.png";
    write_kind(path, kind);
    const SurfacePtr expected = load_image(path, Alpha::per_pixel);
    // Taken while expected is alive, so its surface is part of the baseline that each round must
    // return to.
    const int sdl_before = SDL_GetNumAllocations();

    bool failed_with_pixels_allocated = false;
    bool loaded = false;
    // Each round moves the failure one allocation later. If a load makes N allocations and cannot
    // do without any of them, rounds 0 to N - 1 throw and round N succeeds, ending the loop. The
    // bound of 1000 stops a load that never succeeds, which the check after the loop reports.
    for (std::size_t fail_at = 0; !loaded && fail_at < 1000; ++fail_at) {
        SCOPED_TRACE("allocation " + std::to_string(fail_at) + " fails");
        // New for each round, so the allocation index starts at zero and blocks left over are
        // blamed on the right round.
        CountingMemory memory;
        memory.fail_at = fail_at;
        const DecoderMemory hooks = memory.hooks();
        try {
            const SurfacePtr image = load_image(path, Alpha::per_pixel, hooks);
            loaded = true;
            // Success in round 0 would mean the decoder never asked these hooks for memory, and
            // the test would prove nothing.
            EXPECT_GT(fail_at, 0u);
            // An image decoded through the hooks must match the one decoded without them, byte for
            // byte over all 48 rows.
            EXPECT_EQ(std::memcmp(image->pixels, expected->pixels,
                                  static_cast<std::size_t>(image->pitch) * 48),
                      0);
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(path_text(path)), std::string::npos) << e.what();
            // A count above the baseline at the moment of failure means the image's surface
            // already existed. One such round is enough, so the results are combined with or.
            failed_with_pixels_allocated |= memory.sdl_allocations_at_failure > sdl_before;
        }
        EXPECT_TRUE(memory.live.empty()) << memory.live.size() << " blocks of libpng kept";
        // The image is local to the try block and gone by now, so after a success as after a
        // failure only expected should remain.
        EXPECT_EQ(SDL_GetNumAllocations(), sdl_before) << "the image's pixels kept";
    }
    EXPECT_TRUE(loaded);
    // Some allocation failed after the image's own pixels were made.
    EXPECT_TRUE(failed_with_pixels_allocated);
}

TEST_F(PngTest, OversizedImagesAreRefusedBeforeTheirPixelsAreAllocated) {
    // The real file holds one pixel; only the header will claim more, so a refusal has to come
    // from the declared size.
    const PngKind kind{
        .name = "small", .color_type = PNG_COLOR_TYPE_RGB, .bit_depth = 8, .width = 1, .height = 1};
    const fs::path small = dir / "small.png";
    write_kind(small, kind);
    struct Declared {
        std::uint32_t width, height;
    };
    // The second and third sizes pass 16384 on one side by one pixel. The last two keep both sides
    // within it and must be refused for their area: 8193 * 8193 = 67125249 and 16384 * 4097 =
    // 67125248 pixels, both just above 2 to the power 26.
    for (const Declared size : {Declared{30000, 30000}, Declared{16385, 1}, Declared{1, 16385},
                                Declared{8193, 8193}, Declared{16384, 4097}}) {
        const std::string text = std::to_string(size.width) + "x" + std::to_string(size.height);
        SCOPED_TRACE(text);
        const fs::path path = dir / (text + ".png");
        write_bytes(path, with_declared_size(bytes_of(small), size.width, size.height));
        // fail_at keeps its default, so no request is refused here; the object serves to measure
        // the peak.
        CountingMemory memory;
        const int sdl_before = SDL_GetNumAllocations();
        try {
            load_image(path, Alpha::per_pixel, memory.hooks());
            ADD_FAILURE() << "loaded";
        } catch (const Error& e) {
            const std::string message = e.what();
            EXPECT_NE(message.find(path_text(path)), std::string::npos) << message;
            EXPECT_NE(message.find(text + " pixels is too large"), std::string::npos) << message;
        }
        // libpng's own buffers are a few rows at most; no image was made.
        EXPECT_LT(memory.peak, std::size_t{1} << 20);
        EXPECT_EQ(SDL_GetNumAllocations(), sdl_before);
    }
    // The same limits hold for images made in memory, as scaling makes them.
    auto one = make_surface(1, 1);
    // A side of exactly 16384 is still allowed, so the limit is inclusive.
    EXPECT_NO_THROW(scale(*one, 16384, 1, Filter::plain));
    try {
        scale(*one, 30000, 30000, Filter::smooth);
        ADD_FAILURE() << "scaled to 30000x30000";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("30000x30000 pixels is too large"), std::string::npos);
    }
    EXPECT_THROW(make_surface(16385, 1), Error);
}

// The counterpart to the refusal of 16385x1 above: together they pin the side limit to exactly
// 16384, for files as well as for surfaces made in memory.
TEST_F(PngTest, TheLargestAllowedSideLoads) {
    const PngKind kind{.name = "wide",
                       .color_type = PNG_COLOR_TYPE_GRAY,
                       .bit_depth = 8,
                       .width = 16384,
                       .height = 1};
    const fs::path path = dir / "wide.png";
    write_kind(path, kind);
    EXPECT_EQ(load_image(path, Alpha::opaque)->w, 16384);
}

// Files of other formats still load through SDL_image, under the same size
// limit once decoded.
TEST_F(PngTest, OtherFormatsLoadThroughSdlImageWithinTheSizeLimit) {
    const SurfacePtr small(SDL_CreateRGBSurfaceWithFormat(0, 3, 2, 32, SDL_PIXELFORMAT_ARGB8888));
    SDL_FillRect(small.get(), nullptr, SDL_MapRGB(small->format, 200, 40, 10));
    const fs::path bmp = dir / "small.bmp";
    ASSERT_EQ(SDL_SaveBMP(small.get(), utf8_path(bmp).c_str()), 0) << SDL_GetError();
    const SurfacePtr loaded = load_image(bmp, Alpha::opaque);
    ASSERT_EQ(loaded->w, 3);
    Uint8 r = 0, g = 0, b = 0;
    // Only the first pixel is read, as one 32-bit value, and SDL takes it apart by the loaded
    // surface's own format, so the order of its channels does not matter.
    SDL_GetRGB(*static_cast<const Uint32*>(loaded->pixels), loaded->format, &r, &g, &b);
    // Widened to int so that a failure prints numbers and not characters.
    EXPECT_EQ((std::array<int, 3>{r, g, b}), (std::array<int, 3>{200, 40, 10}));

    // Made directly with SDL, because make_surface refuses this width, as the test of oversized
    // images checks.
    const SurfacePtr wide(
        SDL_CreateRGBSurfaceWithFormat(0, 16385, 1, 32, SDL_PIXELFORMAT_ARGB8888));
    const fs::path too_wide = dir / "wide.bmp";
    ASSERT_EQ(SDL_SaveBMP(wide.get(), utf8_path(too_wide).c_str()), 0) << SDL_GetError();
    EXPECT_NE(refusal(too_wide).find("16385"), std::string::npos);
}

}  // namespace
}  // namespace pelmarino
