// The presence client on Windows, against a stand-in for the chat service on
// a named pipe of the test's own (the real service's pipe is left alone).
#include "discord/ipc_presence.hpp"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "discord/ipc_frame.hpp"

namespace pelmarino::discord {
namespace {

using nlohmann::json;

// Every wait is bounded, so a client that never answers fails the test
// instead of hanging it.
constexpr DWORD WAIT_MS = 10000;

// The service's end of one pipe: waits for the client, then reads and writes
// whole frames.
class PipeService {
  public:
    explicit PipeService(const std::wstring& name)
        : pipe_(CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT, 1, 4096, 4096, 0,
                                 nullptr)),
          event_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~PipeService() {
        CloseHandle(event_);
        CloseHandle(pipe_);
    }
    PipeService(const PipeService&) = delete;
    PipeService& operator=(const PipeService&) = delete;

    bool open() const { return pipe_ != INVALID_HANDLE_VALUE && event_ != nullptr; }

    bool accept() {
        OVERLAPPED io{};
        io.hEvent = event_;
        if (ConnectNamedPipe(pipe_, &io)) {
            return true;
        }
        return GetLastError() == ERROR_PIPE_CONNECTED ||
               (GetLastError() == ERROR_IO_PENDING && finish(io) >= 0);
    }

    std::optional<Frame> read_frame() {
        while (true) {
            if (auto frame = reader_.next()) {
                return frame;
            }
            char buffer[4096];
            OVERLAPPED io{};
            io.hEvent = event_;
            if (!ReadFile(pipe_, buffer, sizeof buffer, nullptr, &io) &&
                GetLastError() != ERROR_IO_PENDING) {
                return std::nullopt;
            }
            const long got = finish(io);
            if (got <= 0) {
                return std::nullopt;
            }
            reader_.feed(std::string_view(buffer, static_cast<std::size_t>(got)));
        }
    }

    bool write_frame(Opcode opcode, const std::string& payload) {
        const std::string bytes = encode_frame(opcode, payload);
        OVERLAPPED io{};
        io.hEvent = event_;
        if (!WriteFile(pipe_, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &io) &&
            GetLastError() != ERROR_IO_PENDING) {
            return false;
        }
        return finish(io) == static_cast<long>(bytes.size());
    }

  private:
    // The bytes moved, or -1 when the operation failed or took too long.
    long finish(OVERLAPPED& io) {
        DWORD moved = 0;
        if (WaitForSingleObject(event_, WAIT_MS) != WAIT_OBJECT_0) {
            CancelIoEx(pipe_, &io);
            GetOverlappedResult(pipe_, &io, &moved, TRUE);
            return -1;
        }
        ResetEvent(event_);
        return GetOverlappedResult(pipe_, &io, &moved, FALSE) ? static_cast<long>(moved) : -1;
    }

    HANDLE pipe_;
    HANDLE event_;
    FrameReader reader_;
};

TEST(IpcPipe, HandshakesOnTheFirstPipeThenSendsEachUpdateAfterReady) {
    const std::wstring prefix =
        L"\\\\.\\pipe\\pelmarino-test-" + std::to_wstring(GetCurrentProcessId()) + L"-";
    // discord-ipc-0 is not there: the client goes on to the next index.
    PipeService service(prefix + L"discord-ipc-1");
    ASSERT_TRUE(service.open());

    IpcPresenceOptions options;
    options.application_id = "123456789012345678";
    options.base_dirs = {prefix};
    options.first_retry_delay = std::chrono::milliseconds(20);
    IpcPresence presence(options);
    // Sent before the session is up: kept, and sent once READY comes.
    presence.set_presence({.details = "In Main Menu"});

    ASSERT_TRUE(service.accept());
    const auto handshake = service.read_frame();
    ASSERT_TRUE(handshake);
    EXPECT_EQ(handshake->opcode, Opcode::handshake);
    EXPECT_EQ(json::parse(handshake->payload),
              json::parse(handshake_payload("123456789012345678")));
    ASSERT_TRUE(
        service.write_frame(Opcode::frame, R"({"cmd":"DISPATCH","evt":"READY","data":{"v":1}})"));

    const auto first = service.read_frame();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->opcode, Opcode::frame);
    const json first_command = json::parse(first->payload);
    EXPECT_EQ(first_command["cmd"], "SET_ACTIVITY");
    EXPECT_EQ(first_command["args"]["pid"], static_cast<long>(GetCurrentProcessId()));
    EXPECT_EQ(first_command["args"]["activity"], json({{"details", "In Main Menu"}}));

    // A ping is answered with its own payload, and the session goes on.
    ASSERT_TRUE(service.write_frame(Opcode::ping, "{\"n\":7}"));
    const auto pong = service.read_frame();
    ASSERT_TRUE(pong);
    EXPECT_EQ(pong->opcode, Opcode::pong);
    EXPECT_EQ(pong->payload, "{\"n\":7}");

    presence.set_presence({.details = "Playing Rhythm Game", .state = "Track: morrowlark"});
    const auto second = service.read_frame();
    ASSERT_TRUE(second);
    EXPECT_EQ(json::parse(second->payload)["args"]["activity"],
              json({{"details", "Playing Rhythm Game"}, {"state", "Track: morrowlark"}}));
    EXPECT_NE(json::parse(second->payload)["nonce"], first_command["nonce"]);
}

}  // namespace
}  // namespace pelmarino::discord
