// demo_generator <output folder> <game font .ttf>: writes the demo content.
// demo_generator --icons <output folder>: writes the game's desktop icons.
#include <exception>
#include <iostream>
#include <string>

#include "generate.hpp"

int main(int argc, char** argv) {
    const bool icons = argc == 3 && std::string(argv[1]) == "--icons";
    if (argc != 3) {
        std::cerr << "usage: demo_generator <output folder> <VarelaRound-Regular.ttf>\n"
                     "       demo_generator --icons <output folder>\n";
        return 2;
    }
    try {
        if (icons) {
            pelmarino::demo::generate_desktop_icons(argv[2]);
        } else {
            pelmarino::demo::generate(argv[1], argv[2]);
        }
    } catch (const std::exception& e) {
        std::cerr << "demo_generator: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
