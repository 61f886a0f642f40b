// Any byte stream from the chat service must be cut into frames or refused
// without a crash, a hang or an allocation past the payload cap, and however
// it is split across reads the same frames must come out.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "discord/ipc_frame.hpp"

namespace {

using pelmarino::discord::Frame;
using pelmarino::discord::FrameReader;
using pelmarino::discord::Opcode;

void drain(FrameReader& reader, std::vector<Frame>& frames) {
    while (auto frame = reader.next()) {
        if (frame->payload.size() > pelmarino::discord::MAX_FRAME_PAYLOAD) {
            __builtin_trap();
        }
        // The client reads handshake and message frames as JSON, refusing what is not.
        if (frame->opcode == Opcode::frame || frame->opcode == Opcode::handshake) {
            (void)nlohmann::json::parse(frame->payload, nullptr, false);
        }
        frames.push_back(std::move(*frame));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    // The first byte picks the read size, so that frames and headers arrive
    // split at every place a socket could split them.
    const std::size_t chunk = 1 + data[0] % 64;
    const std::string_view stream(reinterpret_cast<const char*>(data) + 1, size - 1);

    FrameReader split;
    std::vector<Frame> split_frames;
    for (std::size_t at = 0; at < stream.size(); at += chunk) {
        split.feed(stream.substr(at, chunk));
        drain(split, split_frames);
    }

    FrameReader whole;
    std::vector<Frame> whole_frames;
    whole.feed(stream);
    drain(whole, whole_frames);

    std::size_t consumed = 0;
    for (const Frame& frame : whole_frames) {
        consumed += pelmarino::discord::FRAME_HEADER_SIZE + frame.payload.size();
    }
    if (split_frames != whole_frames || split.failed() != whole.failed() ||
        consumed > stream.size()) {
        __builtin_trap();
    }
    // A re-encoded frame is the bytes it was read from.
    std::string encoded;
    for (const Frame& frame : whole_frames) {
        encoded += pelmarino::discord::encode_frame(frame.opcode, frame.payload);
    }
    if (encoded != stream.substr(0, consumed)) {
        __builtin_trap();
    }
    return 0;
}
