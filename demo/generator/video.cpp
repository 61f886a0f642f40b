#include "generate.hpp"

namespace pelmarino::demo {

void generate_video(const Output&) {}

}  // namespace pelmarino::demo
