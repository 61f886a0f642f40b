/*
 * Keeps one background thread connected to the chat service and passes it the activity updates
 * that the game queues. The constructor builds the candidate names and the wake-up channel before
 * starting `_run`, which loops over connect, session and wait. Callers and the thread share
 * `pending_`, `latest_` and `connected_` under `mutex_`, and a wake-up makes the thread look at
 * the queue or the stop request again. In a session, bytes received go through a `FrameReader` to
 * `_take_frames`, and after READY `_send_pending` empties the queue. The text and JSON helpers
 * keep no state, while the system calls exist once for Windows and once for POSIX.
 */
#include "discord/ipc_presence.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

#include "discord/ipc_frame.hpp"
#include "discord/reconnect_backoff.hpp"

namespace pelmarino::discord {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array<const char*, 4> BASE_DIR_VARIABLES = {"XDG_RUNTIME_DIR", "TMPDIR", "TMP",
                                                           "TEMP"};
// Where the sandboxed packages of the service put their sockets.
constexpr std::array<const char*, 3> SOCKET_SUBDIRS = {"", "app/com.discordapp.Discord",
                                                       "snap.discord"};
// Indices 0 to 9. With three subfolders each, one base folder gives up to 30 paths on POSIX; on
// Windows one prefix gives 10 names.
constexpr int SOCKET_COUNT = 10;
// U+FFFD in UTF-8. It takes three bytes of the text limit even where it stands for a single bad
// byte.
constexpr std::string_view REPLACEMENT_CHARACTER = "\xEF\xBF\xBD";
#ifdef _WIN32
constexpr std::size_t SOCKET_PATH_SIZE = 108;  // a Unix socket address's, as on Linux
#else
constexpr std::size_t SOCKET_PATH_SIZE = sizeof(sockaddr_un::sun_path);
#endif

// Length of the well-formed UTF-8 sequence that `text` starts with, or 0.
std::size_t utf8_sequence_length(std::string_view text) {
    // Plain char may be signed, in which case 0xE2 would be negative and the range checks below
    // would go wrong.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // Needs a non-empty `text`; `fit_presence_text` calls this only while bytes are left.
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    // These bounds apply to the second byte alone. Some lead bytes narrow them; later bytes may
    // take the full 0x80 to 0xBF.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // 0xC0 and 0xC1 are left out because they could only encode values below U+0080, which fit in
    // one byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead == 0xE0) {
        length = 3;
        // E0 A0 80 is U+0800, the first value that needs three bytes; E0 9F BF would be U+07FF,
        // which fits in two.
        low = 0xA0;  // overlong
    } else if (lead == 0xED) {
        length = 3;
        // ED 9F BF is U+D7FF; ED A0 80 would be U+D800, the first surrogate.
        high = 0x9F;  // surrogates
    } else if (lead >= 0xE1 && lead <= 0xEF) {
        length = 3;
    } else if (lead == 0xF0) {
        length = 4;
        // F0 90 80 80 is U+10000, the first value that needs four bytes.
        low = 0x90;  // overlong
    } else if (lead == 0xF4) {
        length = 4;
        high = 0x8F;  // past U+10FFFF
    } else if (lead >= 0xF1 && lead <= 0xF3) {
        length = 4;
    } else {
        return 0;
    }
    // The size test has to come first, as it keeps `byte(1)` inside the text. A cut-off sequence
    // counts as invalid: for E2 82 at the end of a text, length is 3 but only 2 bytes are there,
    // so the result is 0.
    if (text.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t i = 2; i < length; ++i) {
        if (byte(i) < 0x80 || byte(i) > 0xBF) {
            return 0;
        }
    }
    return length;
}

// Callers read 0 as "deadline passed", so the remainder is rounded up: 0.4 ms left gives 1, not 0.
// A deadline already past is clamped to 0, because `poll` would take a negative timeout as waiting
// without end.
int poll_timeout_ms(Clock::time_point deadline) {
    const auto remaining = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(
        std::clamp<std::chrono::milliseconds::rep>(remaining.count(), 0, INT_MAX));
}

bool has_string(const nlohmann::json& message, const char* key, std::string_view expected) {
    const auto it = message.find(key);
    // The type test must precede `get_ref`, which throws when the value is not a string.
    return it != message.end() && it->is_string() && it->get_ref<const std::string&>() == expected;
}

bool is_ready_dispatch(const nlohmann::json& message) {
    return message.is_object() && has_string(message, "cmd", "DISPATCH") &&
           has_string(message, "evt", "READY");
}

long process_id() {
#ifdef _WIN32
    return static_cast<long>(GetCurrentProcessId());
#else
    return static_cast<long>(::getpid());
#endif
}

}  // namespace

std::filesystem::path ipc_base_dir(const std::function<const char*(const char*)>& getenv) {
    for (const char* variable : BASE_DIR_VARIABLES) {
        const char* value = getenv(variable);
        // An empty variable counts as unset, so an empty TMPDIR falls through to TMP.
        if (value != nullptr && *value != '\0') {
            return value;
        }
    }
    return "/tmp";
}

std::vector<std::filesystem::path> ipc_socket_candidates(
    const std::vector<std::filesystem::path>& base_dirs) {
    std::vector<std::filesystem::path> candidates;
    for (const auto& base : base_dirs) {
        for (int index = 0; index < SOCKET_COUNT; ++index) {
            // The subfolder is the innermost loop, so index 0 is tried in all three places before
            // index 1 is tried in any, and a base folder is finished before the next one starts.
            for (const char* subdir : SOCKET_SUBDIRS) {
                auto path = (*subdir == '\0' ? base : base / subdir) /
                            ("discord-ipc-" + std::to_string(index));
                // sun_path must also hold the terminating NUL.
                if (path.native().size() < SOCKET_PATH_SIZE) {
                    // `_connect` copies the path and its NUL into `sun_path` without a check of
                    // its own and relies on this filter. With a 108-byte array, a path of 107
                    // bytes stays and one of 108 is dropped.
                    candidates.push_back(std::move(path));
                }
            }
        }
    }
    return candidates;
}

std::string fit_presence_text(std::string_view text) {
    std::string fitted;
    std::size_t characters = 0;
    std::size_t pos = 0;
    while (pos < text.size()) {
        // Returns 0 for a malformed start; then one replacement character is added and only one
        // byte is skipped, so a good character right after a bad byte survives. The cut-off pair
        // E2 82 becomes two replacements, six bytes.
        const std::size_t length = utf8_sequence_length(text.substr(pos));
        const std::string_view piece =
            length > 0 ? text.substr(pos, length) : REPLACEMENT_CHARACTER;
        // Tested before appending, so a character goes in whole or not at all: after 127 bytes of
        // ASCII, a two-byte character would make 129, and the text ends at 127.
        if (fitted.size() + piece.size() > MAX_PRESENCE_TEXT_BYTES) {
            break;
        }
        fitted.append(piece);
        ++characters;
        pos += length > 0 ? length : 1;
    }
    // Counts characters, not bytes, so a lone two-byte letter is padded too. Empty text stays
    // empty, which lets `set_activity_command` leave the field out. The space cannot break the
    // limit, as one character is at most four bytes.
    if (characters == 1) {
        fitted.push_back(' ');
    }
    return fitted;
}

std::string handshake_payload(std::string_view application_id) {
    nlohmann::ordered_json handshake;
    handshake["v"] = 1;
    handshake["client_id"] = application_id;
    // Keys keep their insertion order. This `dump` is strict and throws on invalid UTF-8 in the
    // id; `_run` catches that and tries again later.
    return handshake.dump();
}

nlohmann::ordered_json set_activity_command(const PresenceUpdate& update, long pid,
                                            std::string_view nonce) {
    // Emptiness is judged after fitting, so an absent field and an empty string both leave the key
    // out.
    const auto put = [](nlohmann::ordered_json& object, const char* key,
                        const std::optional<std::string>& value) {
        if (!value) {
            return;
        }
        std::string text = fit_presence_text(*value);
        if (!text.empty()) {
            object[key] = std::move(text);
        }
    };
    auto activity = nlohmann::ordered_json::object();
    put(activity, "details", update.details);
    put(activity, "state", update.state);
    auto assets = nlohmann::ordered_json::object();
    put(assets, "large_image", update.large_image);
    put(assets, "large_text", update.large_text);
    put(assets, "small_image", update.small_image);
    put(assets, "small_text", update.small_text);
    if (!assets.empty()) {
        activity["assets"] = std::move(assets);
    }

    nlohmann::ordered_json command;
    command["cmd"] = "SET_ACTIVITY";
    command["nonce"] = nonce;
    command["args"]["pid"] = pid;
    // With only `details` "Menu", pid 42 and nonce "1", `args` becomes
    // {"pid":42,"activity":{"details":"Menu"}}. With no field left, the activity is an explicit
    // null, not an empty object.
    command["args"]["activity"] =
        activity.empty() ? nlohmann::ordered_json(nullptr) : std::move(activity);
    return command;
}

#ifdef _WIN32
// On Windows the service listens on named pipes, \\.\pipe\discord-ipc-N. A pipe
// handle is kept in Fd as Windows' interoperable 32-bit value (HandleToLong).
namespace {

HANDLE handle(int value) {
    return LongToHandle(value);
}

// Milliseconds to a deadline, for the wait functions.
DWORD wait_ms(Clock::time_point deadline) {
    // The value is at most INT_MAX, so a far deadline cannot turn into INFINITE.
    return static_cast<DWORD>(poll_timeout_ms(deadline));
}

// An event for one overlapped read or write, closed when it goes.
struct Overlapped {
    OVERLAPPED io{};
    // A manual-reset event, initially unset. Creation can fail and leave it null, so users test
    // `hEvent` before starting any I/O.
    Overlapped() { io.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr); }
    ~Overlapped() {
        if (io.hEvent != nullptr) {
            CloseHandle(io.hEvent);
        }
    }
    // The system keeps the address of `io` while an operation is pending, and a copy would close
    // the same event twice.
    Overlapped(const Overlapped&) = delete;
    Overlapped& operator=(const Overlapped&) = delete;
};

// Ends an operation that is still pending: the buffer it fills must outlive it.
void cancel(HANDLE pipe, Overlapped& pending) {
    DWORD ignored = 0;
    // ERROR_NOT_FOUND means there is nothing left to cancel. Otherwise the call below blocks until
    // the system has let go of the buffer and of `io`, even if the operation completed in the
    // meantime.
    if (CancelIoEx(pipe, &pending.io) || GetLastError() != ERROR_NOT_FOUND) {
        GetOverlappedResult(pipe, &pending.io, &ignored, TRUE);
    }
}

}  // namespace

IpcPresence::Fd& IpcPresence::Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            CloseHandle(handle(fd_));
        }
        // Leaves -1 behind, the empty value, so only one `Fd` closes the handle.
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

IpcPresence::Fd::~Fd() {
    if (fd_ >= 0) {
        CloseHandle(handle(fd_));
    }
}

IpcPresence::IpcPresence(IpcPresenceOptions options) : options_(std::move(options)) {
    if (options_.base_dirs.empty()) {
        options_.base_dirs.emplace_back(L"\\\\.\\pipe\\");
    }
    for (const auto& base : options_.base_dirs) {
        for (int index = 0; index < SOCKET_COUNT; ++index) {
            // Joined as plain text with no separator added, so a base is a name prefix and must
            // bring its own trailing backslash.
            candidates_.emplace_back(base.native() + L"discord-ipc-" + std::to_wstring(index));
        }
    }
    const HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // Without a wake-up channel or a thread the game simply goes unreported.
    if (wake == nullptr) {
        return;
    }
    wake_ = Fd(HandleToLong(wake));
    try {
        // Started last, because `_run` uses `candidates_` and `wake_` at once. If the thread
        // cannot start, `worker_` stays unjoinable and the destructor skips it.
        worker_ = std::jthread([this](std::stop_token stop) { _run(std::move(stop)); });
    } catch (const std::system_error&) {
    }
}

void IpcPresence::_wake() const {
    // Setting an event that is already set changes nothing, so several wake-ups may merge into
    // one. Waiters therefore check the stop request and the queue themselves and do not count
    // wake-ups.
    SetEvent(handle(wake_.get()));
}

// The wake-up event resets itself when a wait takes it.
void IpcPresence::_drain_wake() const {}

IpcPresence::Fd IpcPresence::_connect() const {
    for (const auto& name : candidates_) {
        // A pipe with all its instances busy refuses: the next one is tried.
        const HANDLE pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr);
        if (pipe != INVALID_HANDLE_VALUE) {
            return Fd(HandleToLong(pipe));
        }
    }
    return {};
}

bool IpcPresence::_send(const std::stop_token& stop, const Fd& socket,
                        const std::string& bytes) const {
    // One deadline for the whole message, not for each partial write.
    const auto deadline = Clock::now() + options_.reply_timeout;
    const HANDLE pipe = handle(socket.get());
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // A new one for each write, so its event starts unset.
        Overlapped write;
        if (write.io.hEvent == nullptr) {
            return false;
        }
        if (!WriteFile(pipe, bytes.data() + sent, static_cast<DWORD>(bytes.size() - sent), nullptr,
                       &write.io) &&
            GetLastError() != ERROR_IO_PENDING) {
            return false;
        }
        // A wake-up is taken here only to look at the stop request: the
        // session loop looks at the queue after every send.
        const std::array<HANDLE, 2> events{write.io.hEvent, handle(wake_.get())};
        // Starts out as if a wake-up had been taken, so the loop checks the stop request before
        // its first wait. Index 0 is the write and wins when both events are set.
        DWORD waited = WAIT_OBJECT_0 + 1;
        while (waited == WAIT_OBJECT_0 + 1 && !stop.stop_requested()) {
            waited = WaitForMultipleObjects(2, events.data(), FALSE, wait_ms(deadline));
        }
        DWORD count = 0;
        if (waited != WAIT_OBJECT_0) {
            // Reached on a timeout, a failed wait or a stop request. The write may still be using
            // `bytes` and `write`, so it must end before they go out of scope.
            cancel(pipe, write);
            return false;
        }
        if (!GetOverlappedResult(pipe, &write.io, &count, FALSE)) {
            return false;
        }
        sent += count;
    }
    return true;
}

bool IpcPresence::_session(const std::stop_token& stop, const Fd& socket) {
    if (!_send(stop, socket,
               encode_frame(Opcode::handshake, handshake_payload(options_.application_id)))) {
        return false;
    }
    const HANDLE pipe = handle(socket.get());
    FrameReader reader;
    bool ready = false;
    bool alive = true;
    // Runs from after the handshake was sent and covers the whole wait for READY; other frames do
    // not extend it.
    const auto handshake_deadline = Clock::now() + options_.reply_timeout;
    Overlapped read;
    std::array<char, 4096> buffer{};
    // True while a read is outstanding. Wake-ups leave that read pending, and this flag stops the
    // next pass from starting a second one into the same buffer.
    bool reading = false;
    while (alive && read.io.hEvent != nullptr && !stop.stop_requested()) {
        if (ready) {
            // Comes before the wait, so updates queued before READY, or whose wake-up `_send`
            // took, go out without needing another wake-up.
            _send_pending(stop, socket, alive);
            if (!alive) {
                break;
            }
        }
        DWORD timeout = INFINITE;
        if (!ready) {
            timeout = wait_ms(handshake_deadline);
            if (timeout == 0) {
                break;
            }
        }
        if (!reading) {
            if (!ReadFile(pipe, buffer.data(), static_cast<DWORD>(buffer.size()), nullptr,
                          &read.io) &&
                GetLastError() != ERROR_IO_PENDING) {
                break;  // the service closed the pipe
            }
            reading = true;
        }
        const std::array<HANDLE, 2> events{handle(wake_.get()), read.io.hEvent};
        const DWORD waited = WaitForMultipleObjects(2, events.data(), FALSE, timeout);
        // Both cases go back to the top: a wake-up to check the stop request and the queue, a
        // timeout to find the handshake deadline at 0 and leave.
        if (waited == WAIT_OBJECT_0 || waited == WAIT_TIMEOUT) {
            continue;
        }
        if (waited != WAIT_OBJECT_0 + 1) {
            break;
        }
        reading = false;
        DWORD got = 0;
        if (!GetOverlappedResult(pipe, &read.io, &got, FALSE) || got == 0) {
            break;
        }
        reader.feed(std::string_view(buffer.data(), got));
        _take_frames(stop, socket, reader, ready, alive);
    }
    if (reading) {
        // `buffer` and `read` live on this stack frame, so the pending read must finish before the
        // return.
        cancel(pipe, read);
    }
    return ready;
}

void IpcPresence::_wait(const std::stop_token& stop, std::chrono::milliseconds delay) const {
    const auto deadline = Clock::now() + delay;
    // A wake-up from `set_presence` does not shorten the delay: the loop waits again for what is
    // left of the same deadline, and only a stop request ends it early.
    while (!stop.stop_requested()) {
        const DWORD timeout = wait_ms(deadline);
        if (timeout == 0) {
            return;
        }
        WaitForSingleObject(handle(wake_.get()), timeout);
    }
}

#else
IpcPresence::Fd& IpcPresence::Fd::operator=(Fd&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

IpcPresence::Fd::~Fd() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

IpcPresence::IpcPresence(IpcPresenceOptions options) : options_(std::move(options)) {
    if (options_.base_dirs.empty()) {
        options_.base_dirs.push_back(ipc_base_dir());
    }
    candidates_ = ipc_socket_candidates(options_.base_dirs);
    // Non-blocking, so draining a counter at zero returns at once instead of hanging the thread.
    wake_ = Fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    // Without a wake-up channel or a thread the game simply goes unreported.
    if (!wake_) {
        return;
    }
    try {
        worker_ = std::jthread([this](std::stop_token stop) { _run(std::move(stop)); });
    } catch (const std::system_error&) {
    }
}

void IpcPresence::_wake() const {
    const std::uint64_t one = 1;
    // The result can be ignored: if the counter is full the write fails, but the descriptor is
    // then readable and the thread wakes anyway.
    [[maybe_unused]] const ssize_t written = ::write(wake_.get(), &one, sizeof one);
}

void IpcPresence::_drain_wake() const {
    std::uint64_t count = 0;
    // One read returns the whole count and resets it to zero, so three wake-ups are taken
    // together.
    [[maybe_unused]] const ssize_t got = ::read(wake_.get(), &count, sizeof count);
}

IpcPresence::Fd IpcPresence::_connect() const {
    for (const auto& path : candidates_) {
        // Each candidate gets its own socket, and `Fd` closes it when the attempt fails.
        // Non-blocking mode lets `_send` wait on the wake-up channel along with the socket.
        Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
        if (!socket) {
            return {};
        }
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.c_str(), path.native().size() + 1);
        // A Unix socket connects at once or fails (a stale file refuses, a full
        // backlog says EAGAIN); either way the next candidate is tried.
        if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) ==
            0) {
            return socket;
        }
    }
    return {};
}

bool IpcPresence::_send(const std::stop_token& stop, const Fd& socket,
                        const std::string& bytes) const {
    const auto deadline = Clock::now() + options_.reply_timeout;
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        if (stop.stop_requested()) {
            return false;
        }
        const ssize_t count =
            ::send(socket.get(), bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (count > 0) {
            sent += static_cast<std::size_t>(count);
            continue;
        }
        if (count < 0 && errno == EINTR) {
            continue;
        }
        // What remains after this is a full send buffer, the one case worth waiting for. Any other
        // error ends the session.
        if (count == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            return false;
        }
        const int timeout = poll_timeout_ms(deadline);
        if (timeout == 0) {
            return false;
        }
        // The wake-up channel is polled too, so a stop request interrupts a wait on a peer that
        // does not read.
        std::array<pollfd, 2> fds{{{wake_.get(), POLLIN, 0}, {socket.get(), POLLOUT, 0}}};
        if (::poll(fds.data(), fds.size(), timeout) > 0 && (fds[0].revents & POLLIN) != 0) {
            // The session loop looks at the queue after every send, so a
            // wake-up for a new update is not lost by taking it here.
            _drain_wake();
        }
    }
    return true;
}

bool IpcPresence::_session(const std::stop_token& stop, const Fd& socket) {
    if (!_send(stop, socket,
               encode_frame(Opcode::handshake, handshake_payload(options_.application_id)))) {
        return false;
    }
    FrameReader reader;
    bool ready = false;
    bool alive = true;
    const auto handshake_deadline = Clock::now() + options_.reply_timeout;
    while (alive && !stop.stop_requested()) {
        if (ready) {
            _send_pending(stop, socket, alive);
            if (!alive) {
                break;
            }
        }
        // -1 waits without limit. Once ready there is no deadline, and a stop request or a new
        // update arrives through `wake_`.
        int timeout = -1;
        if (!ready) {
            timeout = poll_timeout_ms(handshake_deadline);
            if (timeout == 0) {
                break;
            }
        }
        std::array<pollfd, 2> fds{{{wake_.get(), POLLIN, 0}, {socket.get(), POLLIN, 0}}};
        if (::poll(fds.data(), fds.size(), timeout) < 0) {
            if (errno == EINTR) {
                continue;
            }
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            _drain_wake();
        }
        // Tests for any event, not just POLLIN: a hang-up or error also goes to `recv`, which
        // reports it as 0 or a failure and ends the session.
        if (fds[1].revents == 0) {
            continue;
        }
        std::array<char, 4096> buffer{};
        const ssize_t got = ::recv(socket.get(), buffer.data(), buffer.size(), 0);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            if (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK) {
                continue;
            }
            break;
        }
        // The bytes may hold part of a frame or several frames; the reader keeps an unfinished one
        // for the next pass.
        reader.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        _take_frames(stop, socket, reader, ready, alive);
    }
    return ready;
}

void IpcPresence::_wait(const std::stop_token& stop, std::chrono::milliseconds delay) const {
    const auto deadline = Clock::now() + delay;
    while (!stop.stop_requested()) {
        const int timeout = poll_timeout_ms(deadline);
        if (timeout == 0) {
            return;
        }
        pollfd wake{wake_.get(), POLLIN, 0};
        if (::poll(&wake, 1, timeout) > 0) {
            _drain_wake();
        }
    }
}

#endif

IpcPresence::~IpcPresence() {
    if (worker_.joinable()) {
        // Runs the stop callback that `_run` registered, which wakes the thread from whichever
        // wait it is in. Without that wake-up, the join could hang on a session that waits without
        // limit.
        worker_.request_stop();
        worker_.join();
    }
}

void IpcPresence::set_presence(const PresenceUpdate& update) {
    // Reporting is a courtesy: nothing here may end or stall the game.
    try {
        {
            std::lock_guard lock(mutex_);
            latest_ = update;
            // With no session, A, B, C leave just C in the queue; with one up, all three stay and
            // are sent in order. `latest_` is set either way, for a later session to start from.
            if (!connected_) {
                pending_.clear();
            }
            pending_.push_back(update);
        }
        // Called after the lock is released, so the woken thread does not run straight into a held
        // mutex.
        _wake();
    } catch (const std::exception&) {
    }
}

void IpcPresence::_run(std::stop_token stop) {
    // If stop was requested before this line, the callback runs right here, so the request is not
    // missed.
    const std::stop_callback wake_on_stop(stop, [this] { _wake(); });
    const auto now = [this] {
        return options_.now ? options_.now()
                            : std::chrono::duration_cast<std::chrono::milliseconds>(
                                  Clock::now().time_since_epoch());
    };
    ReconnectBackoff backoff(options_.first_retry_delay, options_.max_retry_delay,
                             options_.held_connection);
    while (!stop.stop_requested()) {
        try {
            // The socket lives only as long as this block, so it is closed before the retry delay
            // begins.
            if (const Fd socket = _connect()) {
                // A peer that takes the connection and drops it at once is
                // not tried again at the first delay for ever.
                backoff.connected(now());
                _session(stop, socket);
            }
        } catch (const std::exception&) {
            // Out of memory while building a message: drop the session, try later.
        }
        {
            std::lock_guard lock(mutex_);
            // Reset under the same lock that `set_presence` takes, so later calls replace the
            // queue again. What piled up shrinks to the newest: A, B, C becomes C, even if A was
            // the one whose send failed.
            connected_ = false;
            while (pending_.size() > 1) {
                pending_.pop_front();
            }
        }
        // Asked for after the session has ended, so the time since `connected` shows how long the
        // connection held.
        _wait(stop, backoff.next_delay(now()));
    }
}

void IpcPresence::_send_pending(const std::stop_token& stop, const Fd& socket, bool& alive) {
    while (alive) {
        PresenceUpdate update;
        {
            std::lock_guard lock(mutex_);
            if (pending_.empty()) {
                return;
            }
            // Copied, then sent with the lock released, so `set_presence` does not wait for the
            // socket. The entry stays queued until the send succeeds.
            update = pending_.front();
        }
        const auto command =
            set_activity_command(update, process_id(), std::to_string(next_nonce_++));
        const std::string payload =
            command.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
        if (!_send(stop, socket, encode_frame(Opcode::frame, payload))) {
            // Left queued: the next session sends it.
            alive = false;
            return;
        }
        std::lock_guard lock(mutex_);
        // Only this thread removes entries and the session is up, so the
        // front is still the update just sent.
        pending_.pop_front();
    }
}

void IpcPresence::_take_frames(const std::stop_token& stop, const Fd& socket, FrameReader& reader,
                               bool& ready, bool& alive) {
    // One read can deliver several frames, so this goes on until the reader has no complete one
    // left.
    while (alive) {
        auto frame = reader.next();
        if (!frame) {
            // An empty result means either that more bytes are needed or that the stream is
            // broken; only the second ends the session.
            alive = !reader.failed();
            return;
        }
        switch (frame->opcode) {
            case Opcode::ping:
                // The pong returns the ping's payload unchanged.
                alive = _send(stop, socket, encode_frame(Opcode::pong, frame->payload));
                break;
            case Opcode::close:
                alive = false;
                break;
            case Opcode::pong:
                break;
            case Opcode::handshake:
            case Opcode::frame: {
                // With exceptions turned off, bad JSON gives a discarded value, which ends the
                // session below. Valid messages other than the first READY, such as replies to
                // commands, are ignored.
                const auto message = nlohmann::json::parse(frame->payload, nullptr, false);
                if (message.is_discarded()) {
                    alive = false;
                } else if (!ready && is_ready_dispatch(message)) {
                    ready = true;
                    std::lock_guard lock(mutex_);
                    connected_ = true;
                    // The queue is empty here if an earlier session already sent everything, and
                    // the current activity is then sent once more. A queue with entries already
                    // ends in the newest update, so adding `latest_` would send it twice. Before
                    // the first `set_presence` both are empty and nothing goes out.
                    if (pending_.empty() && latest_) {
                        pending_.push_back(*latest_);
                    }
                }
                break;
            }
        }
    }
}

}  // namespace pelmarino::discord
