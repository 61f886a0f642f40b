// The presence client: talks the chat service's local IPC protocol over a Unix
// socket (a named pipe on Windows) from a background thread, so `set_presence`
// only queues and returns.
//
// Session: connect to the first `discord-ipc-N` socket or pipe that answers, send the
// handshake, wait for the READY dispatch, then one SET_ACTIVITY command per
// update in call order. PING is answered with PONG; CLOSE, a broken frame or a
// lost connection end the session and the client retries with a growing delay
// (ReconnectBackoff).
// While no session is up only the newest update is kept, and a new session
// starts by sending it, so a service that restarts shows the current activity.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "discord/presence.hpp"

namespace pelmarino::discord {

class FrameReader;

// The application the service shows the activity under; its image keys
// ("vn", "rhythm", song names) are uploaded to that application.
inline constexpr std::string_view APPLICATION_ID = "1186403927514210394";

// The service rejects texts shorter than 2 characters and longer than 128.
inline constexpr std::size_t MAX_PRESENCE_TEXT_BYTES = 128;

struct IpcPresenceOptions {
    std::string application_id{APPLICATION_ID};
    // Folders searched for the sockets; empty means the one the environment
    // names (see `ipc_base_dir`). On Windows: the start of the pipes' names,
    // `\\.\pipe\` when empty.
    std::vector<std::filesystem::path> base_dirs;
    // Tries wait 1 s, doubling up to 30 s, and 1 s again after a connection
    // that held for 10 s (ReconnectBackoff).
    std::chrono::milliseconds first_retry_delay{1000};
    std::chrono::milliseconds max_retry_delay{30000};
    std::chrono::milliseconds held_connection{10000};
    // The time the retry delays are measured by; the steady clock when empty.
    std::function<std::chrono::milliseconds()> now{};
    // How long the service may take to answer the handshake or to take a write.
    std::chrono::milliseconds reply_timeout{5000};
};

class IpcPresence : public Presence {
  public:
    explicit IpcPresence(IpcPresenceOptions options = {});
    ~IpcPresence() override;

    IpcPresence(const IpcPresence&) = delete;
    IpcPresence& operator=(const IpcPresence&) = delete;

    void set_presence(const PresenceUpdate& update) override;

  private:
    // A socket's descriptor; on Windows a pipe's handle, as its 32-bit value.
    class Fd {
      public:
        Fd() = default;
        explicit Fd(int fd) : fd_(fd) {}
        Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
        Fd& operator=(Fd&& other) noexcept;
        ~Fd();
        int get() const { return fd_; }
        explicit operator bool() const { return fd_ >= 0; }

      private:
        int fd_ = -1;
    };

    void _run(std::stop_token stop);
    Fd _connect() const;
    // True when the session got as far as READY.
    bool _session(const std::stop_token& stop, const Fd& socket);
    bool _send(const std::stop_token& stop, const Fd& socket, const std::string& bytes) const;
    // Answers the frames the reader holds; READY makes the session `ready`.
    void _take_frames(const std::stop_token& stop, const Fd& socket, FrameReader& reader,
                      bool& ready, bool& alive);
    void _send_pending(const std::stop_token& stop, const Fd& socket, bool& alive);
    void _wait(const std::stop_token& stop, std::chrono::milliseconds delay) const;
    void _drain_wake() const;
    void _wake() const;

    IpcPresenceOptions options_;
    std::vector<std::filesystem::path> candidates_;
    Fd wake_;

    std::mutex mutex_;
    std::deque<PresenceUpdate> pending_;
    std::optional<PresenceUpdate> latest_;
    bool connected_ = false;

    std::uint64_t next_nonce_ = 1;
    // Last member: the thread stops and joins before anything it uses goes.
    std::jthread worker_;
};

// A presence that reports nowhere, for tests and runs without the service.
class NullPresence : public Presence {
  public:
    void set_presence(const PresenceUpdate&) override {}
};

// The folder the service puts its sockets in: the first of XDG_RUNTIME_DIR,
// TMPDIR, TMP, TEMP that is set and not empty, else /tmp.
std::filesystem::path ipc_base_dir(const std::function<const char*(const char*)>& getenv =
                                       [](const char* name) { return std::getenv(name); });

// `discord-ipc-0` to `discord-ipc-9` in each base folder and its sandboxed
// package subfolders, in the order they are tried; paths too long for a Unix
// socket address are left out.
std::vector<std::filesystem::path> ipc_socket_candidates(
    const std::vector<std::filesystem::path>& base_dirs);

// Invalid UTF-8 becomes U+FFFD, a text over the byte limit is cut before the
// character that crosses it, and a one-character text gets a trailing space.
std::string fit_presence_text(std::string_view text);

std::string handshake_payload(std::string_view application_id);

// The SET_ACTIVITY command for one update. Fields that are absent or empty are
// left out; `assets` too when it would be empty, and an update with nothing
// left clears the activity.
nlohmann::ordered_json set_activity_command(const PresenceUpdate& update, long pid,
                                            std::string_view nonce);

}  // namespace pelmarino::discord
