// The content checker on folders built here: a clean one, one broken folder
// per rule with the exact finding expected, one with many faults at once, and
// the program's output, status and JSON.
#include "check/content_check.hpp"

#include "content_dir.hpp"
#include "core/utf8_path.hpp"
#include "generator/audio.hpp"
#include "run_process.hpp"

#include <gtest/gtest.h>

#include <SDL_image.h>
#include <nlohmann/json.hpp>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace pelmarino::check {

// Findings shown in failure messages as the program prints them.
void PrintTo(const Finding& finding, std::ostream* out) {
    *out << format_findings({finding});
}

namespace {

using testing::ContentDir;

// The story of the clean folder, one page a line so that places are easy to
// read off: a dialogue page with a background, a prompt, a page with a
// character, and a game page.
const std::vector<std::string> kStoryLines{
    R"([)",
    R"({"speaker": "Mira", "text": "Hello **there**.", "background": "harbour.png"},)",
    R"({"inputs": ["Name"]},)",
    R"({"speaker": "Mira", "text": "Hi [Name].", "position": [10, 20], "character": "mira", "pose": "stand", "face": "smile"},)",
    R"({"type": "game", "song": "tune", "speaker": "Mira", "text": "Sing!"})",
    R"(])",
};

// Ends each element with a newline, the last one included, so element i of the vector becomes line
// i + 1 of the file. The expected line numbers below rest on this match. An element that itself
// held a newline would shift the places after it.
std::string join_lines(const std::vector<std::string>& lines) {
    std::string out;
    for (const auto& line : lines) {
        out += line + "\n";
    }
    return out;
}

// The story with line `n` (1-based) replaced.
std::string story_with(int n, const std::string& line) {
    std::vector<std::string> lines = kStoryLines;
    // The index is n - 1, and operator[] does no bounds check, so n must lie between 1 and 6, the
    // number of story lines.
    lines[static_cast<std::size_t>(n - 1)] = line;
    return join_lines(lines);
}

const std::vector<std::string> kChartLines{
    R"({"song": {"bpm": 120, "speed": 1.5, "notes": [)",
    R"(  {"mustHitSection": true, "sectionNotes": [[0, 0, 0], [500, 5, 0]]},)",
    R"(  {"sectionNotes": [[2000, 1, 250]]}],)",
    R"( "events": [[1000, [["Change Scroll Speed", "2", ""]]]]}})",
};

// The chart's counterpart of story_with, with n from 1 to 4. It starts from kChartLines again on
// each call, so two calls cannot be combined to spoil two lines.
std::string chart_with(int n, const std::string& line) {
    std::vector<std::string> lines = kChartLines;
    lines[static_cast<std::size_t>(n - 1)] = line;
    return join_lines(lines);
}

// Lays the frames side by side in one row from x = 0, each of them size pixels wide and high.
// Twelve names at the default size put the last frame at x = 44, ending at 48, so the image that
// goes with the list must be at least 48 by 4. Names go into the XML unescaped and so must hold no
// quotes, angle brackets or ampersands.
std::string frame_list(const std::vector<std::string>& names, int size = 4) {
    std::string xml = "<TextureAtlas imagePath=\"a.png\">\n";
    int x = 0;
    for (const auto& name : names) {
        xml += "  <SubTexture name=\"" + name + "\" x=\"" + std::to_string(x) +
               "\" y=\"0\" width=\"" + std::to_string(size) + "\" height=\"" +
               std::to_string(size) + "\"/>\n";
        x += size;
    }
    return xml + "</TextureAtlas>\n";
}

// Three frames for each of four directions, twelve in all. The order matters to the broken cases:
// index 1 is the purple frame that one of them erases, and index 11, the right press frame, is the
// one that another moves out of the image.
std::vector<std::string> note_frame_names() {
    return {"arrow static instance 10000", "purple instance 10000", "left press instance 10000",
            "arrow static instance 20000", "blue instance 10000",   "down press instance 10000",
            "arrow static instance 40000", "green instance 10000",  "up press instance 10000",
            "arrow static instance 30000", "red instance 10000",    "right press instance 10000"};
}

// Five frames of 4 pixels fill the 20 pixel wide images that write_clean_folder gives the singers.
// The singer case writes a list without the first name.
const std::vector<std::string> kSingerFrames{"Idle0000", "Left0000", "Down0000", "Up0000",
                                             "Right0000"};

// A folder holding every file the game reads, all of them sound.
void write_clean_folder(ContentDir& dir) {
    // The font, icons and screens that later cases remove or overwrite are not named below, so
    // they have to come from this call.
    dir.write_shell_assets();
    dir.write("story.json", join_lines(kStoryLines));
    dir.write_png("assets/backgrounds/harbour.png", 64, 36, {30, 90, 160, 255});
    dir.write_png("assets/characters/mira/stand.png", 20, 40, {200, 100, 50, 255});
    dir.write_png("assets/characters/mira/smile.png", 20, 40, {250, 200, 50, 128});
    dir.write("assets/minigame/songs/tune/tune.json", join_lines(kChartLines));
    // WAV bytes under an .ogg name do for these two tracks, which spares an encoder here. A
    // tune.ogg standing alone gets real Ogg data in the layout test.
    dir.write("assets/minigame/songs/tune/Inst.ogg", testing::silent_wav(200));
    dir.write("assets/minigame/songs/tune/Voices.ogg", testing::silent_wav(200));
    // 48 by 4 is exactly the row of twelve 4-pixel frames in the XML written next. There is no
    // spare room, so shifting the last frame to the right at all takes it out of the image.
    dir.write_png("assets/minigame/notes/NOTE_assets.png", 48, 4, {255, 255, 255, 255});
    dir.write("assets/minigame/notes/NOTE_assets.xml", frame_list(note_frame_names()));
    // The two singers share one frame list but have files of their own, so a case that spoils one
    // leaves the other sound and still yields a single finding.
    for (const char* singer : {"grelwick", "tamsorel"}) {
        const std::string stem = std::string("assets/minigame/characters/") + singer;
        dir.write_png(stem + ".png", 20, 4, {90, 90, 90, 255});
        dir.write(stem + ".xml", frame_list(kSingerFrames));
    }
    dir.write_png("assets/minigame/backgrounds/orvanfield.png", 64, 36, {10, 10, 10, 255});
}

// This and warning() differ in the severity alone. That field decides the program's exit status: 1
// once there is an error, 0 when there are only warnings.
Finding error(std::string file, int line, int column, std::string message) {
    return {std::move(file), line, column, Severity::error, std::move(message)};
}
Finding warning(std::string file, int line, int column, std::string message) {
    return {std::move(file), line, column, Severity::warning, std::move(message)};
}

// One row of the table below. spoil changes a clean folder in place, and expected is the finding
// that must then be the sole one. An expected message ending in ": " is a prefix, and the cause
// that follows it is not compared word for word.
struct BrokenCase {
    const char* name;
    std::function<void(ContentDir&)> spoil;
    Finding expected;
};

// Paths as findings spell them: relative to the content folder, with forward slashes. The same
// strings are passed to ContentDir::write, so a case and its finding name the same file.
constexpr const char* kStory = "story.json";
constexpr const char* kChart = "assets/minigame/songs/tune/tune.json";
constexpr const char* kNoteXml = "assets/minigame/notes/NOTE_assets.xml";

// A new row must set off one finding and no more, so a replaced page or chart line has to stay
// valid in the parts that are not being tested. Lines and columns count from 1, but pages,
// sections, notes and custom parts in the messages count from 0.
std::vector<BrokenCase> broken_cases() {
    return {
        {"story not JSON",
         [](ContentDir& d) { d.write(kStory, story_with(3, R"({"inputs": ["Name"],},)")); },
         error(kStory, 3, 21,
               "not valid JSON: [json.exception.parse_error.101] parse error at line 3, column 21: "
               "syntax error while parsing object key - unexpected '}'; expected string literal")},
        {"story not UTF-8",
         [](ContentDir& d) { d.write(kStory, story_with(3, "{\"inputs\": [\"N\xff\"]},")); },
         error(kStory, 3, 15, "not UTF-8 text (invalid byte at offset 94)")},
        {"story nested past the bound",
         [](ContentDir& d) {
             // The array of pages is depth 1 and the page object depth 2, so the first of these
             // brackets, at column 7, is depth 3. Depth 257 is the 255th bracket, at column 7 +
             // 254 = 261, which is the first one past the limit.
             d.write(kStory, story_with(3, "{\"x\": " + std::string(300, '[') +
                                               std::string(300, ']') + "},"));
         },
         error(kStory, 3, 261, "arrays and objects nested 257 deep; the limit is 256")},
        {"top level not an array",
         [](ContentDir& d) { d.write(kStory, "\n  {\"speaker\": \"Mira\"}\n"); },
         error(kStory, 2, 3, "the top level must be an array of pages, not object")},
        {"page not an object", [](ContentDir& d) { d.write(kStory, story_with(3, "  42,")); },
         error(kStory, 3, 3, "page 1: a page must be an object, not number")},
        {"dialogue page without speaker",
         [](ContentDir& d) {
             // The indent of two spaces moves the brace to column 3, which shows that the finding
             // points at the page object and not at the start of the line.
             d.write(kStory,
                     story_with(2, R"(  {"text": "Hello.", "background": "harbour.png"},)"));
         },
         error(kStory, 2, 3, "page 0: a dialogue page needs a \"speaker\"")},
        {"speaker not a text",
         [](ContentDir& d) {
             // The key and its colon end at column 11 and a space follows, so the 7 stands at
             // column 13, the place expected below.
             d.write(kStory, story_with(2, R"({"speaker": 7, "text": "Hello."},)"));
         },
         error(kStory, 2, 13, "page 0: \"speaker\" must be a text, not number")},
        {"input label not a text",
         [](ContentDir& d) { d.write(kStory, story_with(3, R"({"inputs": ["Name", null]},)")); },
         error(kStory, 3, 21, "page 1: input label 1 must be a text, not null")},
        {"misspelt key",
         [](ContentDir& d) {
             // The place is that of the ignored value, column 49, not of the key at column 36. One
             // dropped letter is close enough for a suggestion. The page now has no background
             // that counts, and that alone brings no further finding.
             d.write(kStory,
                     story_with(
                         2, R"({"speaker": "Mira", "text": "Hi.", "backgroud": "harbour.png"},)"));
         },
         warning(kStory, 2, 49,
                 "page 0: unknown key \"backgroud\" is ignored; did you mean \"background\"?")},
        {"unknown key far from every known one",
         [](ContentDir& d) {
             // No known key is near "mood", so the message ends without a suggestion. The page has
             // no "text" either, which is not reported.
             d.write(kStory, story_with(2, R"({"speaker": "Mira", "mood": "calm"},)"));
         },
         warning(kStory, 2, 29, "page 0: unknown key \"mood\" is ignored")},
        {"unknown key holding a line break",
         [](ContentDir& d) {
             // In this raw string \r and \n are JSON escapes, so the parsed key holds a real
             // carriage return and line feed. The message escapes them again, which keeps the
             // finding on one line of output.
             d.write(kStory, story_with(2, R"({"speaker": "Mira", "mo\r\nod": "calm"},)"));
         },
         warning(kStory, 2, 33, "page 0: unknown key \"mo\\r\\nod\" is ignored")},
        {"typing speed not a number",
         [](ContentDir& d) {
             // The speed fails for its letters and not for being a text: as the message says, a
             // text of decimal digits would do.
             d.write(kStory, story_with(2, R"({"speaker": "Mira", "text_speed": "fast"},)"));
         },
         error(kStory, 2, 35,
               "page 0: text speed \"fast\": not a number or a text of decimal digits")},
        {"position of one number",
         [](ContentDir& d) {
             // x.png is not among the files that write_clean_folder names, yet the position is the
             // one finding expected: after a bad position the image is not reported as well.
             d.write(kStory,
                     story_with(4, R"({"speaker": "Mira", "position": [10], "image": "x.png"},)"));
         },
         error(kStory, 4, 33, "page 2: \"position\" must be an array of two numbers")},
        {"character part missing",
         [](ContentDir& d) { d.remove("assets/characters/mira/smile.png"); },
         error(kStory, 4, 1,
               "page 2: character image assets/characters/mira/smile.png cannot be used: file "
               "not found")},
        {"character way without a folder",
         [](ContentDir& d) {
             // The page gives a pose and a face as well as an image. The expected message is about
             // the pose and face way, so x.png goes unmentioned. The missing key has no place of
             // its own, hence column 1, where the page begins.
             d.write(
                 kStory,
                 story_with(
                     4,
                     R"({"speaker": "Mira", "position": [0, 0], "pose": "stand", "face": "smile", "image": "x.png"},)"));
         },
         error(kStory, 4, 1,
               "page 2: character: page has no \"character\" folder for its character images")},
        {"custom part without a place",
         [](ContentDir& d) {
             // The second part has an x but no y. Parts count from 0, so it is part 1, and the
             // finding points at that part's opening brace, column 116.
             d.write(
                 kStory,
                 story_with(
                     4,
                     R"({"speaker": "M", "position": [0, 0], "character": "mira", "custom_parts": [{"index": "stand.png", "x": 0, "y": 0}, {"index": "smile.png", "x": 1}]},)"));
         },
         error(kStory, 4, 116, "page 2: character: custom part 1: \"y\" must be a number")},
        {"scale not a number",
         [](ContentDir& d) {
             // The image is one that the clean folder holds, so the scale is the one fault on the
             // page.
             d.write(
                 kStory,
                 story_with(
                     4,
                     R"({"speaker": "M", "position": [0, 0], "image": "assets/characters/mira/stand.png", "scale": "big"},)"));
         },
         error(kStory, 4, 92, "page 2: character: \"scale\" must be a number, not \"big\"")},
        {"background missing", [](ContentDir& d) { d.remove("assets/backgrounds/harbour.png"); },
         error(kStory, 2, 63,
               "page 0: background assets/backgrounds/harbour.png cannot be used: file not found")},
        {"variable used before its prompt",
         [](ContentDir& d) {
             // Page 1 asks for Name, one page too late for page 0, while page 2 of the same story
             // also uses [Name] and draws no warning. The place is the start of the text value,
             // column 29, not the bracket at column 33.
             d.write(kStory, story_with(2, R"({"speaker": "Mira", "text": "Hi [Name]."},)"));
         },
         warning(kStory, 2, 29,
                 "page 0: \"[Name]\" is shown as written: \"Name\" is first asked for on page 1")},
        {"markup left open",
         [](ContentDir& d) {
             // The ** has no partner before the text ends. Page 0 of the clean story holds a
             // closed pair, which is no finding.
             d.write(kStory, story_with(2, R"({"speaker": "Mira", "text": "Hi **there."},)"));
         },
         warning(kStory, 2, 29,
                 "page 0: \"**\" is shown as written: it opens or closes no span of markup")},
        {"song folder missing",
         [](ContentDir& d) {
             // The tune folder stays but no page plays it now. It is sound, so it adds no finding
             // beside the one for hymn.
             d.write(kStory,
                     story_with(5, R"({"type": "game", "song": "hymn", "speaker": "Mira"})"));
         },
         error(kStory, 5, 26, "page 3: song \"hymn\": no folder assets/minigame/songs/hymn")},
        {"song audio missing",
         [](ContentDir& d) { d.remove("assets/minigame/songs/tune/Voices.ogg"); },
         error(kStory, 5, 26,
               "page 3: song \"tune\": no song audio in assets/minigame/songs/tune: needs "
               "Inst.ogg and Voices.ogg, or tune.mp3, or tune.ogg")},
        {"one-track song unreadable",
         [](ContentDir& d) {
             // With the two tracks gone, the tune.ogg written below is the one audio file left, so
             // the checker has to open it. The expected message stops at ": " because the rest is
             // the decoder's wording.
             d.remove("assets/minigame/songs/tune/Inst.ogg");
             d.remove("assets/minigame/songs/tune/Voices.ogg");
             d.write("assets/minigame/songs/tune/tune.ogg", "not audio");
         },
         error(kStory, 5, 26,
               "page 3: song \"tune\": assets/minigame/songs/tune/tune.ogg cannot be played: ")},
        {"a song no page plays, without audio",
         [](ContentDir& d) {
             // No page refers to this song, so there is no page to point at and the finding goes
             // to the start of its chart. The file names looked for follow the folder: spare.mp3
             // here, tune.mp3 in the case before.
             d.write("assets/minigame/songs/spare/spare.json", join_lines(kChartLines));
         },
         error("assets/minigame/songs/spare/spare.json", 1, 1,
               "song \"spare\": no song audio in assets/minigame/songs/spare: needs Inst.ogg and "
               "Voices.ogg, or spare.mp3, or spare.ogg")},
        {"a song no page plays, its chart broken",
         [](ContentDir& d) {
             // The chart is read although no page plays the song, and its fault is placed just as
             // it would be in a chart that is played.
             d.write("assets/minigame/songs/spare/spare.json",
                     chart_with(2, R"(  {"sectionNotes": [[0, 0, 0], [500, 9, 0]]},)"));
             // Real Ogg audio is needed here, or the missing song audio of the previous case would
             // come as a second finding.
             demo::write_ogg(d.path() / "assets/minigame/songs/spare/spare.ogg", demo::Buffer(0.1),
                             false, 0.0f);
         },
         error("assets/minigame/songs/spare/spare.json", 2, 38,
               "section 0, note 1: lane 9 is outside 0-7")},
        {"chart lane out of range",
         [](ContentDir& d) {
             // The second note opens at column 32 and its lane is the second element, so the
             // finding points at the 9 itself, at column 38. Lane 5 in the clean chart passes.
             d.write("assets/minigame/songs/tune/tune.json",
                     chart_with(2, R"(  {"sectionNotes": [[0, 0, 0], [500, 9, 0]]},)"));
         },
         error(kChart, 2, 38, "section 0, note 1: lane 9 is outside 0-7")},
        {"chart tempo zero",
         [](ContentDir& d) {
             // This bpm belongs to the section and not to the song, so the message names section
             // 1, the second one. The song's own bpm of 120 stays valid.
             d.write("assets/minigame/songs/tune/tune.json",
                     chart_with(3, R"(  {"bpm": 0, "sectionNotes": []}],)"));
         },
         error(kChart, 3, 11, "section 1: bpm 0 is not a positive number")},
        {"chart event without timestamp",
         [](ContentDir& d) {
             // The first element of an event entry has to be its time. The finding points at the
             // entry's bracket, column 13, and the message shows the entry with single quotes
             // where the file has double ones.
             d.write("assets/minigame/songs/tune/tune.json",
                     chart_with(4, R"( "events": [["soon", []]]}})"));
         },
         error(kChart, 4, 13, "event entry 0: does not start with a timestamp: ['soon', []]")},
        {"video missing",
         [](ContentDir& d) {
             // The finding is filed under the chart that names the video, at the path's opening
             // quote in column 29, and not under the story page that plays the song.
             d.write("assets/minigame/songs/tune/tune.json",
                     chart_with(
                         4, R"( "events": [[1000, [["vid", "assets/video/intro.mp4", ""]]]]}})"));
         },
         error(kChart, 4, 29, "video assets/video/intro.mp4 cannot be played: file not found")},
        {"note atlas frame missing",
         [](ContentDir& d) {
             auto names = note_frame_names();
             names.erase(names.begin() + 1);
             d.write(kNoteXml, frame_list(names));
         },
         error(kNoteXml, 1, 1,
               "frame \"purple instance 10000\" is missing (needed by the \"left\" receptor)")},
        {"atlas attribute not a number",
         [](ContentDir& d) {
             std::string xml = frame_list(note_frame_names());
             xml.replace(xml.find("width=\"4\""), 9, "width=\"4px\"");
             d.write(kNoteXml, xml);
         },
         error(kNoteXml, 2, 3,
               "frame \"arrow static instance 10000\": attribute \"width\" is \"4px\", not a "
               "whole decimal number")},
        {"atlas frame outside its image",
         [](ContentDir& d) {
             std::string xml = frame_list(note_frame_names());
             // Just the twelfth frame has x="44", since 11 x 4 = 44. Moved to 46 it ends at 50,
             // past the image's width of 48.
             xml.replace(xml.find("x=\"44\""), 6, "x=\"46\"");
             d.write(kNoteXml, xml);
         },
         error(kNoteXml, 13, 3,
               "frame \"right press instance 10000\": rectangle at (46, 0) of 4x4 does not lie "
               "inside the atlas image of 48x4")},
        {"singer without an idle frame",
         [](ContentDir& d) {
             // The four frames left still fit the image, at 16 of its 20 pixels. A singer without
             // an idle frame is a warning, whereas the missing note frame above is an error.
             d.write("assets/minigame/characters/tamsorel.xml",
                     frame_list({"Left0000", "Down0000", "Up0000", "Right0000"}));
         },
         warning("assets/minigame/characters/tamsorel.xml", 1, 1,
                 "frame \"Idle0000\" is missing: the singer has no \"idle\" animation")},
        {"font missing", [](ContentDir& d) { d.remove("assets/fonts/VarelaRound-Regular.ttf"); },
         error("assets/fonts/VarelaRound-Regular.ttf", 1, 1,
               "font cannot be used: file not found")},
        {"character no font draws",
         [](ContentDir& d) {
             // The bytes F1 90 80 80 are U+50000 in UTF-8, a code point in a plane without
             // assigned characters. Unlike the markup warning, this one points into the text: the
             // quote is column 29, then come H, i and a space, so the character is at 33.
             d.write(kStory,
                     story_with(2, "{\"speaker\": \"Mira\", \"text\": \"Hi \xF1\x90\x80\x80.\"},"));
         },
         warning(kStory, 2, 33,
                 "page 0: text: no font can draw character U+50000 (not the game font, the fonts "
                 "in assets/fonts/ nor this machine's); it shows as a box")},
        {"escaped character no font draws, after characters of other scripts",
         [](ContentDir& d) {
             // The escapes are a surrogate pair: 0x10000 + (0x300 << 10) gives U+D0000. Columns
             // count characters and not bytes: the three before the escape fill nine bytes but
             // take columns 30 to 32, so the escape begins at 33. Those three bring no finding, so
             // some font the checker can reach has to draw them.
             d.write(kStory, story_with(2, R"({"speaker": "Mira", "text": "Ж東😀\uDB00\uDC00"},)"));
         },
         warning(kStory, 2, 33,
                 "page 0: text: no font can draw character U+D0000 (not the game font, the fonts "
                 "in assets/fonts/ nor this machine's); it shows as a box")},
        {"content font that cannot be read",
         [](ContentDir& d) { d.write("assets/fonts/broken.ttf", "not a font"); },
         warning("assets/fonts/broken.ttf", 1, 1, "cannot be read as a font; the game skips it")},
        {"menu image not a PNG",
         [](ContentDir& d) { d.write("assets/screens/gmenu.png", "not an image"); },
         error("assets/screens/gmenu.png", 1, 1, "corrupted menu cannot be used: ")},
    };
}

TEST(ContentCheck, CleanFolderHasNoFindings) {
    ContentDir dir;
    write_clean_folder(dir);
    // Compared with an empty list and not by size, so a failure prints the unwanted findings
    // through PrintTo.
    EXPECT_EQ(check_content(dir.path()), std::vector<Finding>{});
}

// A song folder may hold its audio in any of the layouts the stage plays.
TEST(ContentCheck, EverySongAudioLayoutIsClean) {
    // The first list spells out its type because the compiler deduces the element type from it;
    // the two bare braces then convert to the same type.
    for (const std::vector<std::string>& kept :
         {std::vector<std::string>{"Inst.ogg", "Voices.ogg"}, {"tune.mp3"}, {"tune.ogg"}}) {
        SCOPED_TRACE(kept.front());
        ContentDir dir;
        write_clean_folder(dir);
        // Both tracks go first, even for the layout that writes them again, so the folder holds
        // the kept files and nothing of another layout.
        dir.remove("assets/minigame/songs/tune/Inst.ogg");
        dir.remove("assets/minigame/songs/tune/Voices.ogg");
        for (const auto& name : kept) {
            // The music stream reads each file by its kind; the tracks are
            // read by what they hold.
            const auto path = dir.path() / "assets/minigame/songs/tune" / name;
            if (name == "tune.ogg") {
                demo::write_ogg(path, demo::Buffer(0.1), false, 0.0f);
            } else if (name == "tune.mp3") {
                demo::write_mp3(path, demo::Buffer(0.1));
            } else {
                dir.write("assets/minigame/songs/tune/" + name, testing::silent_wav(200));
            }
        }
        EXPECT_EQ(check_content(dir.path()), std::vector<Finding>{});
    }
}

// Builds a new clean folder for each row, so no fault carries over to the next. The fields are
// compared one by one, which shows which part of a finding differs, and the trace adds the row's
// name.
TEST(ContentCheck, EachBrokenFolderGivesItsFinding) {
    for (const BrokenCase& c : broken_cases()) {
        SCOPED_TRACE(c.name);
        ContentDir dir;
        write_clean_folder(dir);
        c.spoil(dir);
        const std::vector<Finding> found = check_content(dir.path());
        // front() below needs an element, so this must be an ASSERT. It ends the whole test, so
        // the rows after a failing one are not tried in that run.
        ASSERT_EQ(found.size(), 1u) << format_findings(found);
        const Finding& f = found.front();
        EXPECT_EQ(f.file, c.expected.file);
        EXPECT_EQ(f.line, c.expected.line);
        EXPECT_EQ(f.column, c.expected.column);
        EXPECT_EQ(f.severity, c.expected.severity);
        // Decoders word their causes in their own way: the part the checker
        // writes is compared whole, the decoder's words only for being there.
        if (c.expected.message.ends_with(": ")) {
            EXPECT_TRUE(f.message.starts_with(c.expected.message)) << f.message;
            // The prefix alone would also match a message that stops after the colon, so at least
            // one more character of cause is required.
            EXPECT_GT(f.message.size(), c.expected.message.size());
        } else {
            EXPECT_EQ(f.message, c.expected.message);
        }
    }
}

TEST(ContentCheck, ManyFaultsAreAllReportedInFileAndPlaceOrder) {
    ContentDir dir;
    write_clean_folder(dir);
    // Page 0 has two faults, one placed at its brace and one at the value in column 30. Page 2
    // uses [Name] after page 1 has asked for it, so its wrong speaker is all that is reported
    // there.
    dir.write(kStory, join_lines({
                          R"([)",
                          R"({"text": "Hi.", "backgroud": "harbour.png"},)",
                          R"({"inputs": ["Name"]},)",
                          R"({"speaker": 3, "text": "Hi [Name]."},)",
                          R"({"type": "game", "song": "tune", "speaker": "Mira"})",
                          R"(])",
                      }));
    // Section 0 holds three notes that are wrong in three ways, and all three are expected, so a
    // bad note does not end its section. In section 1 the bad tempo does not hide the bad lane
    // after it.
    dir.write("assets/minigame/songs/tune/tune.json",
              join_lines({
                  R"({"song": {"bpm": 120, "notes": [)",
                  R"(  {"sectionNotes": [[0, -1, 0], ["x", 1, 0], [10, 2]]},)",
                  R"(  {"bpm": "fast", "sectionNotes": [[20, 8, 0]]}],)",
                  R"( "events": [[5, [["Change Scroll Speed", "quick", ""]]]]}})",
              }));
    dir.remove("assets/icons/icon32.png");
    const std::vector<Finding> expected{
        error("assets/icons/icon32.png", 1, 1, "window icon cannot be used: file not found"),
        error(kChart, 2, 25, "section 0, note 0: lane -1 is outside 0-7"),
        error(kChart, 2, 34, "section 0, note 1: time is not a number: \"x\""),
        error(kChart, 2, 46,
              "section 0, note 2: note entry has 2 elements, not 3 (time, lane, sustain)"),
        error(kChart, 3, 11, "section 1: \"bpm\" is not a number: \"fast\""),
        error(kChart, 3, 41, "section 1, note 0: lane 8 is outside 0-7"),
        error(kChart, 4, 42, "event at 5 ms: scroll speed 'quick' is not a number"),
        error(kStory, 2, 1, "page 0: a dialogue page needs a \"speaker\""),
        warning(kStory, 2, 30,
                "page 0: unknown key \"backgroud\" is ignored; did you mean \"background\"?"),
        error(kStory, 4, 13, "page 2: \"speaker\" must be a text, not number"),
    };
    EXPECT_EQ(check_content(dir.path()), expected) << format_findings(check_content(dir.path()));
}

// The slips that are matched are a dropped letter, two neighbours swapped, a capital and a missing
// underscore. When no key is close enough the result is empty, the case in which the unknown-key
// message has no "did you mean" part.
TEST(ContentCheck, KeySuggestionsAreSlipsOfTheKeyboardOnly) {
    const std::vector<std::string_view> keys{"background", "text", "speaker", "text_speed"};
    EXPECT_EQ(closest_word("backgroud", keys), "background");
    EXPECT_EQ(closest_word("backgorund", keys), "background");  // two letters swapped
    EXPECT_EQ(closest_word("txet", keys), "text");
    EXPECT_EQ(closest_word("Speaker", keys), "speaker");
    EXPECT_EQ(closest_word("textspeed", keys), "text_speed");
    EXPECT_EQ(closest_word("mood", keys), "");
    EXPECT_EQ(closest_word("xy", keys), "");
}

// The program itself: output lines, summary, status, JSON.
class CheckProgram : public ::testing::Test {
  protected:
    // Starts the built program with the test's folder as its working directory. With no arguments
    // it checks that folder and calls it "." in the summary, while a path passed in args is
    // repeated there as given.
    testing::ProcessResult run(const std::vector<std::string>& args) {
        std::vector<std::string> argv{PELMARINO_CHECK_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        return testing::run_process(argv, path_text(dir_.path()));
    }
    ContentDir dir_;
};

// Findings go to standard output and the summary to standard error, so a clean run leaves standard
// output empty for whatever reads it.
TEST_F(CheckProgram, CleanFolderExitsZeroWithOnlyTheSummary) {
    write_clean_folder(dir_);
    const auto result = run({});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "0 errors, 0 warnings in .\n");
}

TEST_F(CheckProgram, WarningsAloneExitZeroAndErrorsExitOne) {
    write_clean_folder(dir_);
    dir_.write(kStory, story_with(2, R"({"speaker": "Mira", "txet": "Hi."},)"));
    auto result = run({path_text(dir_.path())});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out,
              "story.json:2:29: warning: page 0: unknown key \"txet\" is ignored; did you mean "
              "\"text\"?\n");
    // Adds an error beside the warning, which turns the status from 0 to 1. The new finding is
    // printed first because its path sorts before story.json.
    dir_.remove("assets/icons/text_box.png");
    result = run({path_text(dir_.path())});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out,
              "assets/icons/text_box.png:1:1: error: text box cannot be used: file not found\n"
              "story.json:2:29: warning: page 0: unknown key \"txet\" is ignored; did you mean "
              "\"text\"?\n");
    EXPECT_EQ(result.err, "1 error, 1 warning in " + path_text(dir_.path()) + "\n");
}

TEST_F(CheckProgram, JsonOutputRoundTrips) {
    write_clean_folder(dir_);
    // Page 0 gets three faults in one line: no speaker, a ** left open and a misspelt key. The
    // first is an error, hence the status of 1.
    dir_.write(kStory, story_with(2, R"({"text": "Hi **there.", "backgroud": "harbour.png"},)"));
    const auto result = run({"--json"});
    EXPECT_EQ(result.status, 1);
    const auto json = nlohmann::ordered_json::parse(result.out);
    ASSERT_TRUE(json.is_array());
    ASSERT_EQ(json.size(), 3u);
    EXPECT_EQ(json[0]["file"], "story.json");
    EXPECT_EQ(json[0]["line"], 2);
    EXPECT_EQ(json[0]["column"], 1);
    EXPECT_EQ(json[0]["severity"], "error");
    EXPECT_EQ(json[0]["message"], "page 0: a dialogue page needs a \"speaker\"");
    // The JSON must lose nothing: written out again it equals what was read, and the findings
    // equal those that check_content returns for the same folder inside this process.
    const std::vector<Finding> read = findings_from_json(json);
    EXPECT_EQ(findings_to_json(read), json);
    EXPECT_EQ(read, check_content(dir_.path()));
}

TEST_F(CheckProgram, UsageErrorsExitTwo) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"--verbose"}, {"a", "b"}, {"-j"}}) {
        const auto result = run(args);
        EXPECT_EQ(result.status, 2);
        // The reason, then the usage line.
        EXPECT_TRUE(result.err.starts_with("pelmarino-check: ")) << result.err;
        EXPECT_TRUE(result.err.ends_with(
            "\nusage: pelmarino-check [--help] [--version] [--json] [CONTENT_DIR]\n"))
            << result.err;
    }
    // Status 2 again, but the whole of standard error is one line with no usage after it: the
    // arguments were well formed and the folder is what is wrong.
    const auto result = run({"no-such-folder"});
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err, "pelmarino-check: no-such-folder: not a folder\n");
}

}  // namespace
}  // namespace pelmarino::check
