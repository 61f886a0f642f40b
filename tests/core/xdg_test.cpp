// The game's folders under the player's home, as the XDG variables place them.
#include "core/xdg.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace pelmarino {
namespace {

namespace fs = std::filesystem;

// Sets (or, for nullopt, unsets) an environment variable for one scope.
class ScopedVariable {
  public:
    ScopedVariable(const char* name, std::optional<std::string> value) : name_(name) {
        // The old value is copied before set() runs, because setenv may invalidate the pointer
        // getenv returned.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        set(value);
    }
    // An empty old_ means the variable did not exist, so it is unset again rather than left as an
    // empty string.
    ~ScopedVariable() { set(old_); }
    // A copy would restore the variable a second time, at the end of its own scope.
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    void set(const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name_, value->c_str(), 1);
        } else {
            ::unsetenv(name_);
        }
    }
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char* name_;
    std::optional<std::string> old_;
};

TEST(XdgTest, AnAbsoluteVariableWinsAndAnythingElseFallsBackToHome) {
    const ScopedVariable home("HOME", "/home/mira");
    struct Case {
        std::optional<std::string> value;
        fs::path config;
        fs::path data;
    };
    // An empty or relative value counts as unset: "relative/xdg" gives the same folders under HOME
    // as nullopt.
    const Case cases[] = {
        {"/tmp/xdg", "/tmp/xdg/pelmarino", "/tmp/xdg/pelmarino"},
        {std::nullopt, "/home/mira/.config/pelmarino", "/home/mira/.local/share/pelmarino"},
        {"", "/home/mira/.config/pelmarino", "/home/mira/.local/share/pelmarino"},
        {"relative/xdg", "/home/mira/.config/pelmarino", "/home/mira/.local/share/pelmarino"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value.value_or("(unset)"));
        // Both guards end with the loop pass, so no case sees the value of the one before.
        const ScopedVariable config("XDG_CONFIG_HOME", c.value);
        const ScopedVariable data("XDG_DATA_HOME", c.value);
        EXPECT_EQ(config_dir(), c.config);
        EXPECT_EQ(data_dir(), c.data);
    }
}

}  // namespace
}  // namespace pelmarino
