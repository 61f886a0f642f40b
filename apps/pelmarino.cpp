#include "command_line/command_line.hpp"
#include "gui/game.hpp"

int main(int argc, char** argv) {
    using namespace pelmarino;
    return gui::guarded_main(
        [&] { return command_line::play_content(command_line::GAME, argc, argv, &gui::run_game); });
}
