// Framing of the chat service's local IPC channel: every message is a
// little-endian u32 opcode, a little-endian u32 payload length, then the
// payload (UTF-8 JSON). Pure byte handling, no sockets, so the reader can be
// driven from a buffer by tests and a fuzzer.
//
// The reader refuses an opcode outside 0..4 and a length over its cap before
// reading any payload, so a hostile or confused peer cannot make it allocate.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pelmarino::discord {

enum class Opcode : std::uint32_t { handshake = 0, frame = 1, close = 2, ping = 3, pong = 4 };

struct Frame {
    Opcode opcode = Opcode::frame;
    std::string payload;

    bool operator==(const Frame&) const = default;
};

inline constexpr std::size_t FRAME_HEADER_SIZE = 8;
// The service's own messages are a few kilobytes at most.
inline constexpr std::size_t MAX_FRAME_PAYLOAD = 64 * 1024;

std::string encode_frame(Opcode opcode, std::string_view payload);

// Cuts a byte stream into frames. Once it has found a broken header it stays
// failed: the stream cannot be resynchronised and the connection must close.
class FrameReader {
  public:
    explicit FrameReader(std::size_t max_payload = MAX_FRAME_PAYLOAD);

    void feed(std::string_view bytes);
    // The next complete frame; nothing when more bytes are needed or the
    // stream has failed.
    std::optional<Frame> next();

    bool failed() const { return !error_.empty(); }
    const std::string& error() const { return error_; }

  private:
    std::size_t max_payload_;
    std::string buffer_;
    std::size_t read_pos_ = 0;
    std::string error_;
};

}  // namespace pelmarino::discord
