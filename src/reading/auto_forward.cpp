#include "reading/auto_forward.hpp"

namespace pelmarino::reading {

std::int64_t auto_forward_wait_ms(std::size_t characters, std::int64_t delay_ms) {
    // (25 + n) x delay stays far below 2^63 for any page that fits in memory
    // and a delay of at most a minute.
    return (25 + static_cast<std::int64_t>(characters)) * delay_ms / 250;
}

bool AutoForwardTimer::due(std::int64_t now_ms, bool text_whole, bool voice_playing,
                           std::size_t characters, std::int64_t delay_ms) {
    if (!text_whole || voice_playing) {
        ready_since_ms_.reset();
        return false;
    }
    if (!ready_since_ms_) {
        ready_since_ms_ = now_ms;
    }
    return now_ms - *ready_since_ms_ >= auto_forward_wait_ms(characters, delay_ms);
}

}  // namespace pelmarino::reading
