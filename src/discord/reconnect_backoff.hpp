// How long the presence client waits before it tries the service again: a
// growing delay while tries fail or connections drop soon after they are made,
// back to the first once a connection has held. Pure: the caller passes the
// time, so that the rule is tested without waiting.
#pragma once

#include <chrono>
#include <optional>

namespace pelmarino::discord {

class ReconnectBackoff {
  public:
    using ms = std::chrono::milliseconds;

    // Waits `first`, then twice as long each time up to `longest`; a
    // connection that lasted `held` or longer starts again at `first`.
    ReconnectBackoff(ms first, ms longest, ms held);

    // A connection was made at `now`.
    void connected(ms now);
    // A try failed or a connection ended at `now`: the wait before the next try.
    ms next_delay(ms now);

  private:
    ms first_;
    ms longest_;
    ms held_;
    ms delay_;
    std::optional<ms> connected_at_;
};

}  // namespace pelmarino::discord
