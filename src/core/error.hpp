// The one kind of failure that ends the program: its message names the file
// (and page, section, entry or frame where it applies) and the cause.
#pragma once

#include <stdexcept>
#include <string>

namespace pelmarino {

class Error : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

}  // namespace pelmarino
