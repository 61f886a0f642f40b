// The demo content generator: writes story.json and the assets/ tree that the
// game reads from its working directory. Every piece is drawn, synthesised and
// encoded here from fixed seeds, so two runs give the same files.
#pragma once

#include <filesystem>

#include "canvas.hpp"

namespace pelmarino::demo {

struct Output {
    std::filesystem::path root;  // the folder that will hold story.json and assets/
    const Font& font;

    std::filesystem::path asset(const std::filesystem::path& relative) const {
        return root / "assets" / relative;
    }
};

void generate_shell_assets(const Output& out);
void generate_story(const Output& out);
void generate_stage_art(const Output& out);
void generate_songs(const Output& out);
void generate_video(const Output& out);
// Written last: its presence marks a complete run.
void write_story_script(const Output& out);

// The sizes of the game's icon in the desktop's icon theme.
inline constexpr int DESKTOP_ICON_SIZES[] = {16, 22, 24, 32, 48, 64, 128, 256, 512};

// The game's icon for the desktop, into root/hicolor/NxN/apps/pelmarino.png.
void generate_desktop_icons(const std::filesystem::path& root);

// Everything, into `root`; the font file is also copied into the assets.
void generate(const std::filesystem::path& root, const std::filesystem::path& font_path);

}  // namespace pelmarino::demo
