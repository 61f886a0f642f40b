// demo_generator <output folder> <game font .ttf>: writes the demo content.
#include <exception>
#include <iostream>

#include "generate.hpp"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: demo_generator <output folder> <VarelaRound-Regular.ttf>\n";
        return 2;
    }
    try {
        pelmarino::demo::generate(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "demo_generator: " << e.what() << '\n';
        return 1;
    }
    return 0;
}
