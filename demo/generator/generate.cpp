/*
 * Runs the generators one after another into one output tree, checking the font first so that a
 * missing one fails before earlier output is touched.
 */
#include "generate.hpp"

#include "core/error.hpp"

namespace pelmarino::demo {

void generate(const std::filesystem::path& root, const std::filesystem::path& font_path) {
    if (!std::filesystem::is_regular_file(font_path)) {
        throw Error(font_path.string() + ": the game font is missing (run scripts/setup)");
    }
    const Font font(font_path);
    const Output out{root, font};
    // A script left from an earlier run would otherwise survive a failure midway and pass for a
    // complete one.
    std::filesystem::remove(root / "story.json");
    std::filesystem::create_directories(out.asset("fonts"));
    std::filesystem::copy_file(font_path, out.asset("fonts/VarelaRound-Regular.ttf"),
                               std::filesystem::copy_options::overwrite_existing);
    generate_shell_assets(out);
    generate_story(out);
    generate_stage_art(out);
    generate_songs(out);
    generate_video(out);
    write_story_script(out);
}

}  // namespace pelmarino::demo
