/*
 * next_delay hands out the stored wait, then doubles it for the next call; clearing connected_at_
 * lets one held connection reset the wait just once.
 */
#include "discord/reconnect_backoff.hpp"

#include <algorithm>

namespace pelmarino::discord {

// A `longest` below `first` is raised to `first`, so the wait then stays constant.
ReconnectBackoff::ReconnectBackoff(ms first, ms longest, ms held)
    : first_(first), longest_(std::max(first, longest)), held_(held), delay_(first) {}

void ReconnectBackoff::connected(ms now) {
    connected_at_ = now;
}

ReconnectBackoff::ms ReconnectBackoff::next_delay(ms now) {
    if (connected_at_ && now - *connected_at_ >= held_) {
        delay_ = first_;
    }
    connected_at_.reset();
    const ms wait = delay_;
    delay_ = std::min(delay_ * 2, longest_);
    return wait;
}

}  // namespace pelmarino::discord
