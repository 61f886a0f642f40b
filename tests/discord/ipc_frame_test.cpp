/*
 * Checks the framing of IPC messages in both directions: an 8-byte header, opcode then payload
 * length, followed by the payload. encode_frame is compared with exact bytes, and its output then
 * serves as input for FrameReader, next to headers built by hand for the cases it must refuse. The
 * reader is fed chunks of a stream and asked for frames until it has none left, and a broken
 * header ends the stream for good.
 */
#include "discord/ipc_frame.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace pelmarino::discord {
namespace {

using namespace std::string_literals;

TEST(EncodeFrame, WritesLittleEndianHeaderThenPayload) {
    struct Case {
        Opcode opcode;
        std::string payload;
        std::string bytes;
    };
    // The s suffix keeps the zero bytes, where a plain literal would end at the first one. The
    // 258-byte payload (0x0102) shows the byte order: its length is written 02 01 00 00.
    const std::vector<Case> cases = {
        {Opcode::handshake, "{}", "\x00\x00\x00\x00\x02\x00\x00\x00{}"s},
        {Opcode::frame, "", "\x01\x00\x00\x00\x00\x00\x00\x00"s},
        {Opcode::pong, std::string(0x0102, 'x'),
         "\x04\x00\x00\x00\x02\x01\x00\x00"s + std::string(0x0102, 'x')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(encode_frame(c.opcode, c.payload), c.bytes) << c.payload.size();
    }
}

// Builds a header without encode_frame, so a test can pair an opcode with a length that is
// unknown, too large or not matched by a payload. The lowest byte goes first.
std::string header(std::uint32_t opcode, std::uint32_t length) {
    std::string bytes;
    for (std::uint32_t value : {opcode, length}) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes.push_back(static_cast<char>((value >> shift) & 0xFF));
        }
    }
    return bytes;
}

TEST(FrameReader, CutsStreamsIntoFramesAndRefusesBrokenHeaders) {
    struct Case {
        const char* name;
        std::string stream;
        std::size_t max_payload;
        std::vector<Frame> frames;
        bool fails;
    };
    const std::string ping = encode_frame(Opcode::ping, R"({"n":1})");
    const std::string close = encode_frame(Opcode::close, R"({"code":4000})");
    // The ping is 15 bytes, 8 of header and 7 of payload, so its first 7 bytes stop one short of a
    // full header. An incomplete frame is not a failure: the reader just has nothing to give yet.
    const std::vector<Case> cases = {
        {"one frame", ping, 64, {{Opcode::ping, R"({"n":1})"}}, false},
        {"two frames in one read",
         ping + close,
         64,
         {{Opcode::ping, R"({"n":1})"}, {Opcode::close, R"({"code":4000})"}},
         false},
        {"empty payload", header(1, 0), 64, {{Opcode::frame, ""}}, false},
        {"header not complete", ping.substr(0, 7), 64, {}, false},
        {"payload not complete", ping.substr(0, ping.size() - 1), 64, {}, false},
        {"length exactly at the cap", header(1, 4) + "abcd", 4, {{Opcode::frame, "abcd"}}, false},
        {"length one over the cap", header(1, 5) + "abcde", 4, {}, true},
        // Refused from the header alone, without waiting for 4 GiB to arrive.
        {"length 0xFFFFFFFF", header(1, 0xFFFFFFFF), MAX_FRAME_PAYLOAD, {}, true},
        {"unknown opcode", header(5, 0), 64, {}, true},
        {"good frame then garbage",
         ping + header(0xFFFFFFFF, 2) + "{}",
         64,
         {{Opcode::ping, R"({"n":1})"}},
         true},
    };
    for (const auto& c : cases) {
        // Whole stream in one read, then the same stream a byte at a time.
        for (const std::size_t chunk : {c.stream.size(), std::size_t{1}}) {
            SCOPED_TRACE(std::string(c.name) + ", chunk " + std::to_string(chunk));
            FrameReader reader(c.max_payload);
            std::vector<Frame> frames;
            for (std::size_t pos = 0; pos < c.stream.size(); pos += chunk) {
                reader.feed(std::string_view(c.stream).substr(pos, chunk));
                // One feed can complete several frames, so next() is called until it comes back
                // empty.
                while (auto frame = reader.next()) {
                    frames.push_back(*frame);
                }
            }
            // Frames completed before a bad header still count: the garbage case expects its ping
            // as well as the failure.
            EXPECT_EQ(frames, c.frames);
            EXPECT_EQ(reader.failed(), c.fails) << reader.error();
            EXPECT_EQ(reader.error().empty(), !c.fails);
        }
    }
}

TEST(FrameReader, StaysFailedOnceBroken) {
    FrameReader reader(16);
    // Only the header is fed, and its length of 17 is enough to fail against the cap of 16.
    reader.feed(header(1, 17));
    EXPECT_FALSE(reader.next());
    ASSERT_TRUE(reader.failed());
    EXPECT_EQ(reader.error(), "IPC frame: length 17 over the limit of 16 bytes");
    // This frame is valid by itself, but after a refused header the reader no longer knows where a
    // frame starts, so it must yield nothing.
    reader.feed(encode_frame(Opcode::ping, "{}"));
    EXPECT_FALSE(reader.next());
    EXPECT_TRUE(reader.failed());
}

}  // namespace
}  // namespace pelmarino::discord
