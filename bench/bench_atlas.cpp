// Cutting a stage-sized note atlas, and drawing what one side of the stage
// draws from atlases each frame: its character, its receptors with their hit
// splashes, and the judgement word.
#include "platform/image.hpp"
#include "platform/platform.hpp"
#include "tools/arrow_handler.hpp"
#include "tools/character_animations.hpp"
#include "tools/judgement_splash.hpp"
#include "tools/xml_sprite_loader.hpp"

#include <SDL_image.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace pelmarino {
namespace {

constexpr int kAtlasSide = 4096;
constexpr int kGrid = 20;  // 20 × 20 = 400 frames
// Integer division gives 204, so the grid covers 4080 pixels and leaves a 16-pixel strip unused at
// the right and bottom.
constexpr int kCell = kAtlasSide / kGrid;

// Puts the names built from the sprite keys and direction colours first and pads with fillers up
// to 400. The order matters: BM_DrawOneSide takes the first 20 for its small atlas.
std::vector<std::string> frame_names() {
    std::vector<std::string> names;
    for (const SpriteKeys& keys : DEFAULT_SPRITE_KEYS) {
        names.emplace_back(keys.idle);
        names.emplace_back(keys.flash);
        names.emplace_back(keys.hold);
    }
    for (const auto& [direction, color] : FNF_DIRECTION_COLOR) {
        names.push_back(std::string(color) + " hold piece instance 10000");
        names.push_back(std::string(color) + " hold end instance 10000");
    }
    // Starts at the current size, so a filler's number follows its index: index 50 becomes "extra
    // instance 10050". No two fillers share a name.
    for (int i = static_cast<int>(names.size()); i < kGrid * kGrid; ++i) {
        names.push_back("extra instance " + std::to_string(10000 + i));
    }
    return names;
}

struct BigAtlas {
    SurfacePtr image;
    std::string xml;
};

// Frames with shaded content and transparent margins, as exported art has, so
// that scaling and PNG decoding do real work. Every other frame is marked rotated.
BigAtlas make_big_atlas() {
    BigAtlas atlas{make_surface(kAtlasSide, kAtlasSide), {}};
    atlas.xml = "<TextureAtlas imagePath=\"NOTE_assets.png\">\n";
    const std::vector<std::string> names = frame_names();
    for (int i = 0; i < kGrid * kGrid; ++i) {
        const int x = (i % kGrid) * kCell;
        const int y = (i / kGrid) * kCell;
        for (int band = 0; band < 8; ++band) {
            // The largest value is 30 * 7 + 15 = 225, so the cast to eight bits loses nothing.
            const auto shade = static_cast<std::uint8_t>(30 * band + i % 16);
            // Each band is inset equally on opposite sides and painted over the one before. Band 0
            // is 196 × 196 at offset (4, 4), band 7 is 168 × 154 at (18, 25), which leaves a
            // 4-pixel margin around the cell.
            fill_rect(
                *atlas.image,
                {x + 4 + band * 2, y + 4 + band * 3, kCell - 8 - band * 4, kCell - 8 - band * 6},
                {shade, static_cast<std::uint8_t>(255 - shade), 90, 255});
        }
        fill_circle(*atlas.image, x + kCell / 2, y + kCell / 2, kCell / 4, {255, 255, 255, 128});
        // Cells are square, so a frame marked rotated covers the same rectangle as an upright one
        // and the grid arithmetic holds for both.
        atlas.xml += "  <SubTexture name=\"" + names[static_cast<std::size_t>(i)] + "\" x=\"" +
                     std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
                     std::to_string(kCell) + "\" height=\"" + std::to_string(kCell) + "\"" +
                     (i % 2 == 1 ? " rotated=\"true\"" : "") + " frameX=\"0\" frameY=\"0\"/>\n";
    }
    atlas.xml += "</TextureAtlas>\n";
    return atlas;
}

// The atlas is built once outside the loop, so its drawing stays out of the figure. The cut frames
// die at the end of each pass, so freeing them is timed too.
void BM_CutNoteAtlas(benchmark::State& state) {
    const BigAtlas atlas = make_big_atlas();
    for (auto _ : state) {
        NoteAtlasFrames frames = cut_note_atlas(*atlas.image, atlas.xml, "NOTE_assets.xml", 0.6);
        benchmark::DoNotOptimize(frames.raw.size());
    }
    // Counts 400 items a pass, which makes the reported rate frames per second.
    state.SetItemsProcessed(state.iterations() * kGrid * kGrid);
}
BENCHMARK(BM_CutNoteAtlas)->Unit(benchmark::kMillisecond);

// Uses the same atlas and scale as BM_CutNoteAtlas, so the two cutters' times can be compared
// directly.
void BM_CutCharacterAtlas(benchmark::State& state) {
    const BigAtlas atlas = make_big_atlas();
    for (auto _ : state) {
        RawFrameMap frames = cut_character_atlas(*atlas.image, atlas.xml, "character.xml", 0.6);
        benchmark::DoNotOptimize(frames.size());
    }
    state.SetItemsProcessed(state.iterations() * kGrid * kGrid);
}
BENCHMARK(BM_CutCharacterAtlas)->Unit(benchmark::kMillisecond);

// The whole load as the stage does it: PNG decode, conversion, cutting.
void BM_LoadNoteAtlasFromFiles(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "pelmarino_bench_atlas";
    std::filesystem::create_directories(dir);
    const auto png = dir / "NOTE_assets.png";
    const auto xml = dir / "NOTE_assets.xml";
    {
        // The inner scope frees the source atlas before timing starts, as the loop needs just the
        // two files.
        const BigAtlas atlas = make_big_atlas();
        if (IMG_SavePNG(atlas.image.get(), png.string().c_str()) != 0) {
            state.SkipWithError(IMG_GetError());
            return;
        }
        // The temporary stream closes at the end of this statement, so the text is flushed before
        // the first load reads it.
        std::ofstream(xml) << atlas.xml;
    }
    for (auto _ : state) {
        NoteAtlasFrames frames = load_sprites_from_xml(png, xml, 0.6);
        benchmark::DoNotOptimize(frames.raw.size());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadNoteAtlasFromFiles)->Unit(benchmark::kMillisecond);

// Cutting an atlas of many small frames: the cost per frame must not grow
// with the frame count (the reader keeps line numbers for its messages).
void BM_CutManyFrames(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    constexpr int kSide = 4;
    constexpr int kPerRow = 200;
    // The extra row holds the remainder when count is not a multiple of 200. For 1000 frames the
    // image is 800 × 24, with the last row spare.
    SurfacePtr image = make_surface(kSide * kPerRow, kSide * (count / kPerRow + 1));
    fill(*image, {90, 160, 220, 255});
    std::string xml = "<TextureAtlas imagePath=\"many.png\">\n";
    for (int i = 0; i < count; ++i) {
        // Frames fill the rows from left to right: frame 201 lands at x = 4, y = 4.
        xml += "  <SubTexture name=\"frame " + std::to_string(i) + "\" x=\"" +
               std::to_string(i % kPerRow * kSide) + "\" y=\"" +
               std::to_string(i / kPerRow * kSide) + "\" width=\"4\" height=\"4\"/>\n";
    }
    xml += "</TextureAtlas>\n";
    for (auto _ : state) {
        RawFrameMap frames = cut_character_atlas(*image, xml, "many.xml", 1.0);
        benchmark::DoNotOptimize(frames.size());
    }
    // Items are frames here, so a cost per frame that stays constant shows as a level rate across
    // the three counts.
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_CutManyFrames)->Arg(1000)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

// One side of the stage at the stage's scales: receptors cut at 0.7 from
// 157-pixel frames, a character cut at 0.6 from 400×520 frames.
void BM_DrawOneSide(benchmark::State& state) {
    SurfacePtr atlas_image = make_surface(157 * 20, 520);
    fill(*atlas_image, {200, 120, 240, 255});
    std::string xml = "<TextureAtlas>\n";
    const std::vector<std::string> names = frame_names();
    for (int i = 0; i < 20; ++i) {
        xml += "  <SubTexture name=\"" + names[static_cast<std::size_t>(i)] + "\" x=\"" +
               std::to_string(157 * i) + "\" y=\"0\" width=\"157\" height=\"154\"/>\n";
    }
    // These rectangles overlap the receptor frames above, which does no harm because the image is
    // one flat colour. The last ends at x = 1600, well inside the 3140-pixel width.
    for (int i = 0; i < 4; ++i) {
        xml += "  <SubTexture name=\"Idle000" + std::to_string(i) + "\" x=\"" +
               std::to_string(400 * i) + "\" y=\"0\" width=\"400\" height=\"520\"/>\n";
    }
    xml += "</TextureAtlas>\n";
    const NoteAtlasFrames notes = cut_note_atlas(*atlas_image, xml, "notes.xml", 0.7);
    const RawFrameMap character_frames = cut_character_atlas(*atlas_image, xml, "char.xml", 0.6);

    SurfacePtr screen = make_surface(1280, 720);
    // Receives the address of notes, which is declared earlier and so outlives it.
    ArrowHandler receptors(&notes, {350, 100});
    CharacterAnimator character(load_character_frames("bench", character_frames), {330, 620});
    JudgementSplash word(96, 600, {640, 180});
    int frame = 0;
    for (auto _ : state) {
        // A "sick" hit on every lane every 12 frames keeps the splashes fading.
        if (frame % 12 == 0) {
            // Frame 0 hits too, so splashes are present from the first pass. Between hits the
            // updates add up to 12 * 16 = 192.
            for (const Direction direction : DIRECTIONS) {
                receptors.press(direction, true, Judgement::sick);
            }
            word.show(Judgement::sick);
        }
        receptors.update(16);
        character.update(16);
        word.update(16);
        // Later draws land on top, so the word covers the receptors and the character. The screen
        // is not cleared between frames, so no fill enters the time.
        character.draw(*screen);
        receptors.draw(*screen);
        word.draw(*screen);
        // Makes the compiler treat the written pixels as observed, so the drawing cannot be
        // dropped as unused.
        benchmark::ClobberMemory();
        ++frame;
    }
}
BENCHMARK(BM_DrawOneSide)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace pelmarino

int main(int argc, char** argv) {
    // Headless unless told otherwise; an explicit driver choice is kept.
    setenv("SDL_VIDEODRIVER", "dummy", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    // Built after the driver variables are set, since SDL reads them when it initialises, and
    // alive until every benchmark has run.
    const pelmarino::Platform platform;
    benchmark::Initialize(&argc, argv);
    // Initialize takes out the flags it knows, so anything left over is a mistake and ends the run
    // with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
