// What the game reports of the player's activity to the chat service's rich
// presence. The game calls `set_presence` at a few moments (main menu, reading,
// playing a track); the call never fails and never holds up the frame loop.
#pragma once

#include <optional>
#include <string>

namespace pelmarino::discord {

// The six optional fields of one report; a field left empty is left out.
struct PresenceUpdate {
    std::optional<std::string> details{};
    std::optional<std::string> state{};
    std::optional<std::string> large_image{};
    std::optional<std::string> large_text{};
    std::optional<std::string> small_image{};
    std::optional<std::string> small_text{};

    bool operator==(const PresenceUpdate&) const = default;
};

// The seam the shell, story mode and the stage test entry talk to.
class Presence {
  public:
    virtual ~Presence() = default;
    virtual void set_presence(const PresenceUpdate& update) = 0;
};

}  // namespace pelmarino::discord
