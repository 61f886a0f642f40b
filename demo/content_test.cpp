// Generates the demo content once into a temporary folder and checks it the
// way the game will read it: every page's assets exist and load, every chart
// is well formed with its notes on the music's grid, every atlas has the
// frames the stage asks for, every song folder has one of the two audio
// layouts, and the video opens.
#include <cairo.h>
#include <gtest/gtest.h>
#include <unistd.h>
#include <vorbis/vorbisfile.h>
#include <opencv2/videoio.hpp>
#include <pugixml.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include <nlohmann/json.hpp>

#include "generate.hpp"
#include "music.hpp"
#include "core/error.hpp"

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

namespace pelmarino::demo {
namespace {

// The main test generates the whole demo tree once into a scratch folder, then hands its root to a
// row of check functions that find their files through it. The small loaders record a failure and
// give back zeros for an unreadable image or sound, so a check goes on and its size or length
// comparisons fail too. A failed ASSERT leaves just the check it stands in, and the next one still
// runs. Generation must come first and removal last, since the checks share nothing but the
// folder. Two further tests stand apart: one compares two runs of the shell assets, the other
// feeds the melody parser good and bad bars.
fs::path scratch(const std::string& name) {
    // The process id keeps test runs going on at the same time out of each other's folders; the
    // name separates the folders within one run.
    const fs::path dir =
        fs::temp_directory_path() / ("pelmarino-demo-" + name + "-" + std::to_string(::getpid()));
    // Clears what an earlier process with the same id may have left. A missing folder is no error
    // here, and the folder is not created again: the generators get a path that does not exist
    // yet.
    fs::remove_all(dir);
    return dir;
}

// Pixel size of a loaded image. It stays 0 by 0 when loading failed.
struct Png {
    int width = 0;
    int height = 0;
};

// Loads a PNG the way the game would need it to load; fails the test otherwise.
Png load_png(const fs::path& path) {
    // Cairo hands back a surface object even when reading fails, so the status has to be asked,
    // and the surface is destroyed on both paths.
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    const bool ok = cairo_surface_status(s) == CAIRO_STATUS_SUCCESS;
    Png p;
    if (ok) {
        p = {cairo_image_surface_get_width(s), cairo_image_surface_get_height(s)};
    }
    cairo_surface_destroy(s);
    EXPECT_TRUE(ok) << path << " is not a readable PNG";
    return p;
}

// A file that cannot be opened is recorded with its path first; parsing the empty stream then
// throws, which ends the running test.
Json read_json(const fs::path& path) {
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << path;
    return Json::parse(in);
}

// Tells whether a key carries a meaningful value: a missing key, null, false, 0, an empty string,
// an empty array and an empty object all count as unset. So "inputs": [] is the same as no inputs,
// while the string "0" is set.
bool is_set(const Json& page, const char* key) {
    if (!page.contains(key)) {
        return false;
    }
    const Json& v = page[key];
    return !(v.is_null() || (v.is_boolean() && !v.get<bool>()) ||
             (v.is_number() && v.get<double>() == 0) ||
             (v.is_string() && v.get<std::string>().empty()) || (v.is_array() && v.empty()) ||
             (v.is_object() && v.empty()));
}

// Playing time in seconds, or 0 after a recorded failure, which also fails the caller's test that
// the music outlasts the notes.
double ogg_seconds(const fs::path& path) {
    OggVorbis_File vf;
    if (ov_fopen(path.c_str(), &vf) != 0) {
        ADD_FAILURE() << path << " is not an Ogg Vorbis file";
        return 0;
    }
    // The index -1 asks for the length of the whole file rather than of one logical stream in it.
    const double t = ov_time_total(&vf, -1);
    ov_clear(&vf);
    return t;
}

// Root of the generated tree. Most files lie under its assets folder; story.json and the paths
// written in a page's "image" or a video event start at the root itself.
struct Content {
    fs::path root;
    fs::path asset(const std::string& rel) const { return root / "assets" / rel; }
};

void check_ShellAssetsExistAtTheirSizes(const Content& c) {
    EXPECT_EQ(load_png(c.asset("icons/icon32.png")).width, 32);
    const Png box = load_png(c.asset("icons/text_box.png"));
    EXPECT_EQ(box.width, 1200);
    EXPECT_EQ(box.height, 200);
    for (const char* screen : {"screens/all_singers.png", "screens/gmenu.png"}) {
        const Png p = load_png(c.asset(screen));
        EXPECT_EQ(p.width, 1280) << screen;
        EXPECT_EQ(p.height, 720) << screen;
    }
    // A size floor catches an empty or cut-off font copy without parsing the font.
    EXPECT_GT(fs::file_size(c.asset("fonts/VarelaRound-Regular.ttf")), 10000u);
}

void check_TitleTuneIsAStereoWavOfAtLeastTwentySeconds(const Content& c) {
    std::ifstream in(c.asset("songs/quinsyhollow.wav"), std::ios::binary);
    // 44 bytes is the plain WAV header with the data chunk right after the format chunk; the fixed
    // offsets below hold for that layout only.
    char header[44];
    ASSERT_TRUE(in.read(header, sizeof header));
    EXPECT_EQ(std::string(header, 4), "RIFF");
    EXPECT_EQ(std::string(header + 8, 8), "WAVEfmt ");
    std::uint32_t rate = 0;
    std::uint32_t bytes = 0;
    // Offset 24 holds the sample rate and offset 40 the byte count of the samples. Both are
    // little-endian in the file and are copied as they are, so the host must be little-endian too.
    std::memcpy(&rate, header + 24, 4);
    std::memcpy(&bytes, header + 40, 4);
    // Four bytes per sample frame are two channels of 16 bits. At 44100 Hz that is 176400 bytes a
    // second, so 20 seconds need 3528000 bytes.
    EXPECT_GE(static_cast<double>(bytes) / (rate * 4), 20.0);
}

void check_EveryStoryPageFindsItsAssets(const Content& c) {
    const Json story = read_json(c.root / "story.json");
    ASSERT_TRUE(story.is_array());
    EXPECT_GE(story.size(), 15u);
    EXPECT_LE(story.size(), 30u);
    // Collects the numbers of the character compositions met along the story, so that the end can
    // demand that each of the five was used at least once.
    std::set<int> ways;
    int game_pages = 0;
    bool flash = false;
    bool sudden = false;
    for (std::size_t i = 0; i < story.size(); ++i) {
        SCOPED_TRACE("page " + std::to_string(i));
        const Json& page = story[i];
        ASSERT_TRUE(page.is_object());
        const bool game = page.value("type", "") == "game";
        // A page is a prompt only while it has inputs that are not marked done; a prompt may lack
        // a speaker, other pages, game pages included, may not.
        const bool input = !game && is_set(page, "inputs") && !is_set(page, "inputs_done");
        if (!input) {
            ASSERT_TRUE(page.contains("speaker") && page["speaker"].is_string());
        }
        if (page.contains("background")) {
            const std::string bg = page["background"];
            // The value serves as the file name unchanged, so the special background "sudden" must
            // exist as a file of just that name.
            sudden = sudden || bg == "sudden";
            const Png p = load_png(c.asset("backgrounds/" + bg));
            EXPECT_EQ(p.width, 1280);
        }
        flash = flash || is_set(page, "glitch_menu_flash");
        if (game) {
            ++game_pages;
            // A game page without a song falls back to "tutorial", whose folder must then exist.
            const std::string song = page.value("song", "tutorial");
            const fs::path dir = c.asset("minigame/songs/" + song);
            EXPECT_TRUE(fs::exists(dir / (song + ".json")));
            EXPECT_TRUE((fs::exists(dir / "Inst.ogg") && fs::exists(dir / "Voices.ogg")) ||
                        fs::exists(dir / (song + ".mp3")))
                << song << " has neither audio layout";
        }
        // Without a position the page places no character, so there is no composition to check.
        if (!page.contains("position")) {
            continue;
        }
        // the first composition whose keys the page carries, in the game's order
        const fs::path folder = c.asset("characters/" + page.value("character", ""));
        // The order of these branches decides the case: a page with both face parts and a face
        // counts as way 1. An empty face_parts list is unset and falls through to the later ways.
        if (is_set(page, "face_parts") && page.contains("pose")) {
            ways.insert(1);
            load_png(folder / "Poses" / (page["pose"].get<std::string>() + ".png"));
            load_png(folder / "Expressions/base.png");
            const char* kinds[] = {"eyes", "eyebrows", "mouth", "nose"};
            // Parts are matched to folders by place in the list. Two entries load from eyes and
            // eyebrows; entries past the fourth are ignored.
            for (std::size_t k = 0; k < std::min<std::size_t>(4, page["face_parts"].size()); ++k) {
                load_png(folder / "Expressions" / kinds[k] /
                         (page["face_parts"][k].get<std::string>() + ".png"));
            }
        } else if (page.contains("pose_left") && page.contains("pose_right") &&
                   page.contains("face")) {
            ways.insert(2);
            for (const char* key : {"pose_left", "pose_right", "face"}) {
                load_png(folder / (page[key].get<std::string>() + ".png"));
            }
        } else if (page.contains("pose") && page.contains("face")) {
            ways.insert(3);
            const Png pose = load_png(folder / (page["pose"].get<std::string>() + ".png"));
            const Png face = load_png(folder / (page["face"].get<std::string>() + ".png"));
            EXPECT_EQ(pose.width, face.width);
        } else if (page.contains("image")) {
            ways.insert(4);
            // This path is relative to the root, not to the character's folder.
            load_png(c.root / page["image"].get<std::string>());
        } else if (page.contains("custom_parts")) {
            ways.insert(5);
            for (const Json& part : page["custom_parts"]) {
                // Here the page gives the whole file name, so no extension is added as in the
                // other ways.
                const Png p = load_png(folder / part["index"].get<std::string>());
                // Taking half the width from both sides, the middle of the part may lie at 800 at
                // most. A part 400 wide may start at x = 600, since 600 + 400 equals 800 + 200.
                EXPECT_LE(part["x"].get<int>() + p.width, 800 + p.width / 2);
            }
        } else {
            ADD_FAILURE() << "a positioned page composes no character";
        }
    }
    EXPECT_EQ(ways, (std::set<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(game_pages, 2);
    EXPECT_TRUE(flash);
    EXPECT_TRUE(sudden);
}

void check_AnswersTypedAtThePromptsAreQuotedLater(const Content& c) {
    const Json story = read_json(c.root / "story.json");
    std::vector<std::string> prompts;
    std::size_t input_page = 0;
    // Prompts are gathered from every page with inputs, while input_page ends up at the last such
    // page.
    for (std::size_t i = 0; i < story.size(); ++i) {
        if (is_set(story[i], "inputs")) {
            input_page = i;
            for (const Json& p : story[i]["inputs"]) {
                prompts.push_back(p);
            }
        }
    }
    ASSERT_EQ(prompts.size(), 2u);
    for (const std::string& prompt : prompts) {
        bool quoted = false;
        // Only pages after the last prompt count as quoting an answer. The quote is the prompt's
        // own text in square brackets, so a prompt "name" is looked for as "[name]".
        for (std::size_t i = input_page + 1; i < story.size(); ++i) {
            quoted =
                quoted || story[i].value("text", "").find("[" + prompt + "]") != std::string::npos;
        }
        EXPECT_TRUE(quoted) << prompt;
    }
}

// Every chart note must sit on a sixteenth of its section's tempo: the notes
// come from the melody that made the music, so a note off the grid means the
// chart and the audio went apart.
void check_ChartsAreWellFormedAndOnTheBeat(const Content& c) {
    // Counts features over the three songs together, so a feature may appear in just one of the
    // charts. Reading a name that was not counted gives 0 and fails the minimums at the end.
    std::map<std::string, int> features;
    for (const char* song : {"lanternhop", "brambleway", "morrowlark"}) {
        SCOPED_TRACE(song);
        const fs::path dir = c.asset(std::string("minigame/songs/") + song);
        const Json chart = read_json(dir / (std::string(song) + ".json"));
        const Json& s = chart.at("song");
        ASSERT_TRUE(s.at("notes").is_array());
        ASSERT_TRUE(s.at("events").is_array());
        // Time in milliseconds at which the current section begins, summed up from the lengths of
        // the sections before it.
        double start = 0;
        double last_note = 0;
        // Lanes 0 to 3 belong to the player in a must-hit section and to the opponent in the
        // others; lanes 4 to 7 the other way round. Lane 5 in a section that is not must-hit
        // therefore counts for the player.
        int player = 0;
        int opponent = 0;
        for (const Json& section : s["notes"]) {
            // A section's own tempo wins, then the song's, then 120.
            const double bpm = section.value("bpm", s.value("bpm", 120.0));
            // A beat lasts 60000 / bpm milliseconds and a step is a quarter of it: 125 ms at 120
            // bpm.
            const double step = 60000.0 / bpm / 4;
            const bool must_hit = section.value("mustHitSection", false);
            features[must_hit ? "must_hit" : "not_must_hit"]++;
            features["change_bpm"] += section.value("changeBPM", false) ? 1 : 0;
            features["scroll_speed"] += section.contains("scrollSpeed") ? 1 : 0;
            for (const Json& note : section.value("sectionNotes", Json::array())) {
                // A note is a triple of time in milliseconds, lane and hold length.
                ASSERT_EQ(note.size(), 3u);
                const double t = note[0];
                const int lane = note[1];
                const double sustain = note[2];
                ASSERT_GE(lane, 0);
                ASSERT_LE(lane, 7);
                ASSERT_GE(sustain, 0);
                features["sustain"] += sustain > 0 ? 1 : 0;
                // Position in steps from the section's start. At 120 bpm, a note at 2375 in a
                // section starting at 2000 sits on step 3; the tolerance of 0.01 step is 1.25 ms
                // there.
                const double steps = (t - start) / step;
                EXPECT_NEAR(steps, std::round(steps), 0.01) << "note at " << t;
                // A note must lie in the section that lists it, from its start up to but not
                // including 16 steps later; the 0.01 ms allows for rounding.
                EXPECT_GE(t, start - 0.01);
                EXPECT_LT(t, start + 16 * step);
                ((lane < 4) == must_hit ? player : opponent)++;
                // The end of a held note counts, not its beginning, and the maximum makes the
                // order of the notes irrelevant.
                last_note = std::max(last_note, t + sustain);
            }
            // Must run for sections without notes too, or later notes would be measured from the
            // wrong start. Sixteen steps at 120 bpm add 4 beats of 500 ms, so 2000 ms.
            start += section.value("lengthInSteps", 16) / 4.0 * 60000.0 / bpm;
        }
        EXPECT_GT(player, 10);
        EXPECT_GT(opponent, 10);
        for (const Json& entry : s["events"]) {
            // An entry pairs a time with a list of events, and each event is a name with two
            // values.
            ASSERT_EQ(entry.size(), 2u);
            ASSERT_TRUE(entry[0].is_number());
            for (const Json& event : entry[1]) {
                ASSERT_EQ(event.size(), 3u);
                features[event[0].get<std::string>()]++;
                if (event[0] == "vid") {
                    // An empty path stands for the default video, which must then exist.
                    const std::string path = event[1].get<std::string>().empty()
                                                 ? "assets/video/default.mp4"
                                                 : event[1].get<std::string>();
                    EXPECT_TRUE(fs::exists(c.root / path));
                }
            }
        }
        // the music outlasts the chart
        const double seconds =
            fs::exists(dir / "Inst.ogg")
                ? std::min(ogg_seconds(dir / "Inst.ogg"), ogg_seconds(dir / "Voices.ogg"))
                : 0;
        // With two tracks the shorter one decides, so neither may end before the last note does.
        if (fs::exists(dir / "Inst.ogg")) {
            EXPECT_GT(seconds * 1000, last_note);
        } else {
            std::ifstream mp3(dir / (std::string(song) + ".mp3"), std::ios::binary);
            // Starts as zeros, so a missing or empty file fails the comparisons below.
            unsigned char head[2] = {};
            mp3.read(reinterpret_cast<char*>(head), 2);
            // An MPEG audio frame opens with eleven set bits: 0xff and the top three bits of the
            // next byte. 0xfb passes, as 0xfb & 0xe0 is 0xe0. The frame must be at the very start,
            // so a leading tag would fail.
            EXPECT_EQ(head[0], 0xff);
            EXPECT_EQ(head[1] & 0xe0, 0xe0) << "no MPEG frame sync";
        }
    }
    EXPECT_GT(features["must_hit"], 0);
    EXPECT_GT(features["not_must_hit"], 0);
    // Exactly one tempo change over the three charts together.
    EXPECT_EQ(features["change_bpm"], 1);
    EXPECT_GE(features["scroll_speed"], 1);
    EXPECT_GT(features["sustain"], 5);
    EXPECT_GE(features["vid"], 1);
    EXPECT_GE(features["Change Scroll Speed"], 1);
}

// A frame's rectangle as it lies on the sheet. For a rotated frame the width and height are those
// of the turned picture, so users must swap them to get the drawn size.
struct Frame {
    int x, y, w, h;
    bool rotated;
};

// Reads the frames by name and checks that each rectangle lies within the sheet. Missing number
// attributes read as 0, and of two frames with one name the later is kept.
std::map<std::string, Frame> read_atlas(const fs::path& png, const fs::path& xml) {
    const Png sheet = load_png(png);
    pugi::xml_document doc;
    EXPECT_TRUE(doc.load_file(xml.c_str())) << xml;
    std::map<std::string, Frame> frames;
    for (const pugi::xml_node n : doc.document_element().children("SubTexture")) {
        const Frame f{n.attribute("x").as_int(), n.attribute("y").as_int(),
                      n.attribute("width").as_int(), n.attribute("height").as_int(),
                      std::string(n.attribute("rotated").as_string()) == "true"};
        EXPECT_GE(f.x, 0);
        EXPECT_GE(f.y, 0);
        EXPECT_LE(f.x + f.w, sheet.width) << n.attribute("name").as_string();
        EXPECT_LE(f.y + f.h, sheet.height) << n.attribute("name").as_string();
        frames[n.attribute("name").as_string()] = f;
    }
    return frames;
}

void check_NoteAtlasHasEveryFrameTheStageAsksFor(const Content& c) {
    const auto frames = read_atlas(c.asset("minigame/notes/NOTE_assets.png"),
                                   c.asset("minigame/notes/NOTE_assets.xml"));
    // Each row is one lane: resting arrow, note, pressed arrow. The resting arrows are numbered 1,
    // 2, 4, 3 for left, down, up, right, so up and right are not in counting order.
    const char* required[] = {
        "arrow static instance 10000", "purple instance 10000", "left press instance 10000",
        "arrow static instance 20000", "blue instance 10000",   "down press instance 10000",
        "arrow static instance 40000", "green instance 10000",  "up press instance 10000",
        "arrow static instance 30000", "red instance 10000",    "right press instance 10000"};
    for (const char* name : required) {
        // Stops here on a missing name, since looking it up below would throw.
        ASSERT_TRUE(frames.contains(name)) << name;
        // at the stage's scale of 0.7 an arrow fills most of its 100-pixel lane
        EXPECT_NEAR(frames.at(name).w * 0.7, 100, 10) << name;
    }
    // The body and the end of a held note are separate frames in each colour.
    for (const char* colour : {"purple", "blue", "green", "red"}) {
        EXPECT_TRUE(frames.contains(std::string(colour) + " hold piece instance 10000"));
        EXPECT_TRUE(frames.contains(std::string(colour) + " hold end instance 10000"));
    }
}

void check_SingerAtlasesHaveEveryAnimationAtOneFrameSize(const Content& c) {
    bool any_rotated = false;
    for (const char* who : {"grelwick", "tamsorel", "brindle", "quillet"}) {
        SCOPED_TRACE(who);
        const fs::path dir = c.asset("minigame/characters");
        const auto frames =
            read_atlas(dir / (std::string(who) + ".png"), dir / (std::string(who) + ".xml"));
        // Drawn sizes met for this singer, in a set, so one entry at the end means that they
        // agree.
        std::set<std::pair<int, int>> sizes;
        for (const char* base : {"Idle", "Left", "Down", "Up", "Right"}) {
            int count = 0;
            // Frames are numbered from 0000 and the first gap ends the animation: with Idle0000,
            // Idle0001 and Idle0003 the count is 2.
            for (int i = 0;; ++i) {
                char name[32];
                std::snprintf(name, sizeof name, "%s%04d", base, i);
                if (!frames.contains(name)) {
                    break;
                }
                const Frame& f = frames.at(name);
                any_rotated = any_rotated || f.rotated;
                // Compares upright sizes: a rotated frame stored as 120 by 80 counts as 80 by 120,
                // the same as an unrotated one of that size.
                sizes.insert(f.rotated ? std::pair{f.h, f.w} : std::pair{f.w, f.h});
                ++count;
            }
            EXPECT_GE(count, 2) << base;
        }
        // one size for every frame keeps the feet in place when the pose changes
        EXPECT_EQ(sizes.size(), 1u);
    }
    // At least one frame among the four singers must be stored rotated, so that the demo content
    // covers that case.
    EXPECT_TRUE(any_rotated);
}

void check_BackdropsAndTheTestStageExist(const Content& c) {
    const Png backdrop = load_png(c.asset("minigame/backgrounds/orvanfield.png"));
    EXPECT_EQ(backdrop.width, 1280);
    int layers = 0;
    for (const auto& e : fs::directory_iterator(c.asset("minigame/backgrounds/lakeside"))) {
        // Every entry in the folder must load as a PNG, the foreground included, though only names
        // starting with "layer" are counted.
        load_png(e.path());
        layers += e.path().filename().string().starts_with("layer") ? 1 : 0;
    }
    EXPECT_EQ(layers, 5);
    EXPECT_TRUE(fs::exists(c.asset("minigame/backgrounds/lakeside/foreground.png")));
}

void check_VideoOpensAndPlays(const Content& c) {
    cv::VideoCapture video(c.asset("video/default.mp4").string());
    ASSERT_TRUE(video.isOpened());
    EXPECT_NEAR(video.get(cv::CAP_PROP_FPS), 30.0, 0.01);
    cv::Mat frame;
    // Opening proves only that the container was accepted; reading a frame shows that the picture
    // data decodes.
    EXPECT_TRUE(video.read(frame));
    EXPECT_FALSE(frame.empty());
}

// One generation serves every check: it is the slow part.
TEST(DemoContent, GeneratedFilesLoadAsTheGameReadsThem) {
    const Content content{scratch("content")};
    generate(content.root, DEMO_FONT);
    {
        // The trace lasts until the end of its block, so a failure is labelled with the check it
        // came from and no other.
        SCOPED_TRACE("ShellAssetsExistAtTheirSizes");
        check_ShellAssetsExistAtTheirSizes(content);
    }
    {
        SCOPED_TRACE("TitleTuneIsAStereoWavOfAtLeastTwentySeconds");
        check_TitleTuneIsAStereoWavOfAtLeastTwentySeconds(content);
    }
    {
        SCOPED_TRACE("EveryStoryPageFindsItsAssets");
        check_EveryStoryPageFindsItsAssets(content);
    }
    {
        SCOPED_TRACE("AnswersTypedAtThePromptsAreQuotedLater");
        check_AnswersTypedAtThePromptsAreQuotedLater(content);
    }
    {
        SCOPED_TRACE("ChartsAreWellFormedAndOnTheBeat");
        check_ChartsAreWellFormedAndOnTheBeat(content);
    }
    {
        SCOPED_TRACE("NoteAtlasHasEveryFrameTheStageAsksFor");
        check_NoteAtlasHasEveryFrameTheStageAsksFor(content);
    }
    {
        SCOPED_TRACE("SingerAtlasesHaveEveryAnimationAtOneFrameSize");
        check_SingerAtlasesHaveEveryAnimationAtOneFrameSize(content);
    }
    {
        SCOPED_TRACE("BackdropsAndTheTestStageExist");
        check_BackdropsAndTheTestStageExist(content);
    }
    {
        SCOPED_TRACE("VideoOpensAndPlays");
        check_VideoOpensAndPlays(content);
    }
    // Failed checks return normally, so the folder is removed after them as well.
    fs::remove_all(content.root);
}

TEST(DemoGenerator, ShellAssetsAreTheSameOnEveryRun) {
    const Font font(DEMO_FONT);
    const fs::path a = scratch("a");
    const fs::path b = scratch("b");
    // Same font, two separate folders: what differs between the files can come only from the
    // generator.
    generate_shell_assets({a, font});
    generate_shell_assets({b, font});
    for (const char* file : {"icons/icon32.png", "icons/text_box.png", "screens/all_singers.png",
                             "screens/gmenu.png"}) {
        // Binary mode and whole contents: the files must agree byte for byte, not just in their
        // pixels.
        std::ifstream fa(a / "assets" / file, std::ios::binary);
        std::ifstream fb(b / "assets" / file, std::ios::binary);
        std::stringstream sa;
        std::stringstream sb;
        sa << fa.rdbuf();
        sb << fb.rdbuf();
        EXPECT_EQ(sa.str(), sb.str()) << file;
    }
    fs::remove_all(a);
    fs::remove_all(b);
}

TEST(DemoGenerator, MelodyBarsMustLastSixteenSteps) {
    // The lengths 4 + 4 + 8 fill the 16 steps, and the rest takes up time without yielding a note,
    // so two notes come out.
    EXPECT_EQ(parse_melody("C5:4 -:4 E5:8").size(), 2u);
    // Only 8 steps, so the bar is refused rather than padded.
    EXPECT_THROW(parse_melody("C5:4 E5:4"), Error);
    // The length is a full bar here, which leaves the unknown note name as the reason for the
    // error.
    EXPECT_THROW(parse_melody("H5:16"), Error);
    // A note without a length is refused; no default is put in its place.
    EXPECT_THROW(parse_melody("C5"), Error);
}

}  // namespace
}  // namespace pelmarino::demo
