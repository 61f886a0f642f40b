// The rhythm stage's art: note atlas, singers, backdrops.
#include "generate.hpp"

namespace pelmarino::demo {

void generate_stage_art(const Output&) {}

}  // namespace pelmarino::demo
