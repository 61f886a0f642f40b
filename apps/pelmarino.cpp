#include "gui/game.hpp"

int main() {
    return pelmarino::gui::guarded_main(&pelmarino::gui::run_game);
}
