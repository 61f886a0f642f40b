/*
 * Converts between frames and bytes: a header of two little-endian 32-bit numbers, the opcode and
 * the payload length, then the payload. FrameReader takes bytes in pieces of any size through
 * feed(), and next() hands out one complete frame per call, so a caller repeats it until it
 * returns nothing.
 */
#include "discord/ipc_frame.hpp"

#include <limits>

#include "core/error.hpp"

namespace pelmarino::discord {

namespace {

void put_u32_le(std::string& out, std::uint32_t value) {
    // Lowest byte first: 258 is written as 2, 1, 0, 0.
    for (int shift = 0; shift < 32; shift += 8) {
        out.push_back(static_cast<char>((value >> shift) & 0xFFu));
    }
}

std::uint32_t get_u32_le(std::string_view bytes) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // The cast matters where char is signed: a byte of 0x80 or more would otherwise extend its
        // sign over the bits already gathered.
        value = (value << 8) | static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]);
    }
    return value;
}

}  // namespace

std::string encode_frame(Opcode opcode, std::string_view payload) {
    if (payload.size() > std::numeric_limits<std::uint32_t>::max()) {
        throw Error("IPC frame: payload of " + std::to_string(payload.size()) +
                    " bytes does not fit a frame");
    }
    std::string out;
    out.reserve(FRAME_HEADER_SIZE + payload.size());
    put_u32_le(out, static_cast<std::uint32_t>(opcode));
    put_u32_le(out, static_cast<std::uint32_t>(payload.size()));
    out.append(payload);
    return out;
}

FrameReader::FrameReader(std::size_t max_payload) : max_payload_(max_payload) {}

void FrameReader::feed(std::string_view bytes) {
    if (failed()) {
        return;
    }
    // Drop what was already handed out before growing, so a long session
    // does not keep every byte it ever received.
    if (read_pos_ > 0) {
        buffer_.erase(0, read_pos_);
        read_pos_ = 0;
    }
    buffer_.append(bytes);
}

std::optional<Frame> FrameReader::next() {
    if (failed()) {
        return std::nullopt;
    }
    const std::string_view pending = std::string_view(buffer_).substr(read_pos_);
    if (pending.size() < FRAME_HEADER_SIZE) {
        return std::nullopt;
    }
    const std::uint32_t opcode = get_u32_le(pending.substr(0, 4));
    const std::uint32_t length = get_u32_le(pending.substr(4, 4));
    // Checked before the cast to Opcode below.
    if (opcode > static_cast<std::uint32_t>(Opcode::pong)) {
        error_ = "IPC frame: unknown opcode " + std::to_string(opcode);
        return std::nullopt;
    }
    // Tested before the payload has arrived, so an excessive length is refused at once instead of
    // waited for.
    if (length > max_payload_) {
        error_ = "IPC frame: length " + std::to_string(length) + " over the limit of " +
                 std::to_string(max_payload_) + " bytes";
        return std::nullopt;
    }
    // The header check above keeps this subtraction from wrapping. read_pos_ has not moved, so a
    // later call reads the same header again.
    if (pending.size() - FRAME_HEADER_SIZE < length) {
        return std::nullopt;
    }
    Frame frame{static_cast<Opcode>(opcode),
                std::string(pending.substr(FRAME_HEADER_SIZE, length))};
    read_pos_ += FRAME_HEADER_SIZE + length;
    return frame;
}

}  // namespace pelmarino::discord
