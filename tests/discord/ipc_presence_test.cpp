/*
 * Checks the presence client from two sides. The first tests call the helper functions directly:
 * socket folder, socket paths, text fitting and the SET_ACTIVITY message. The rest run a real
 * IpcPresence against FakeService, which listens on a Unix socket inside a temporary folder. The
 * test thread calls set_presence and then plays the service itself, so the client has to connect
 * and send in the background. A session goes in a fixed order: accept, read the handshake, answer
 * READY, then read activities through a Connection, which turns received bytes into frames.
 */
#include "discord/ipc_presence.hpp"

#include <gtest/gtest.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/utf8_path.hpp"
#include "discord/ipc_frame.hpp"

namespace pelmarino::discord {
namespace {

using nlohmann::json;
using namespace std::string_literals;

// Every wait in these tests is a poll with this bound, so a client that never
// answers fails the test instead of hanging it.
constexpr int WAIT_MS = 10000;
constexpr const char* TEST_APPLICATION_ID = "123456789012345678";

// ---------------------------------------------------------------- pure parts

TEST(IpcBaseDir, TakesTheFirstVariableThatIsSet) {
    struct Case {
        std::map<std::string, std::string> environment;
        std::string expected;
    };
    // The second row has XDG_RUNTIME_DIR set but empty: an empty value counts as unset, and the
    // search moves on to TMP, which wins over TEMP. With no variable at all the answer is /tmp.
    const std::vector<Case> cases = {
        {{{"XDG_RUNTIME_DIR", "/run/user/1000"}, {"TMPDIR", "/var/tmp"}}, "/run/user/1000"},
        {{{"XDG_RUNTIME_DIR", ""}, {"TMP", "/tmp/b"}, {"TEMP", "/tmp/c"}}, "/tmp/b"},
        {{{"TEMP", "/tmp/c"}}, "/tmp/c"},
        {{}, "/tmp"},
    };
    for (const auto& c : cases) {
        // Stands in for getenv: null for an unset name, otherwise a pointer into the string held
        // by the case's map, which stays valid while the case does.
        const auto lookup = [&](const char* name) -> const char* {
            const auto it = c.environment.find(name);
            return it == c.environment.end() ? nullptr : it->second.c_str();
        };
        EXPECT_EQ(ipc_base_dir(lookup), c.expected);
    }
}

TEST(IpcSocketCandidates, TriesEveryIndexInEachFolderAndSkipsPathsTooLong) {
    const auto candidates = ipc_socket_candidates({"/run/user/1000"});
    // Ten indices times three folders. The index is the outer order, so entry n is index n / 3 in
    // folder n % 3: entry 29 is index 9 in the third folder, the snap one.
    ASSERT_EQ(candidates.size(), 30u);
    EXPECT_EQ(candidates[0], "/run/user/1000/discord-ipc-0");
    EXPECT_EQ(candidates[1], "/run/user/1000/app/com.discordapp.Discord/discord-ipc-0");
    EXPECT_EQ(candidates[2], "/run/user/1000/snap.discord/discord-ipc-0");
    EXPECT_EQ(candidates[29], "/run/user/1000/snap.discord/discord-ipc-9");

    // 80 characters: "<base>/discord-ipc-N" and the snap path fit the 108-byte
    // address, the longer sandbox path does not.
    const std::string long_base = "/" + std::string(79, 'd');
    // With the 80-character base the plain path has 80 + 14 = 94 characters and the snap path 80 +
    // 27 = 107, which with its terminating zero fills the 108 bytes exactly. The app path has 80 +
    // 41 = 121 and is dropped, leaving two folders times ten indices.
    const auto fitting = ipc_socket_candidates({long_base});
    EXPECT_EQ(fitting.size(), 20u);
    for (const auto& path : fitting) {
        // Strictly less, because the terminating zero needs a byte of sun_path too.
        EXPECT_LT(path.native().size(), sizeof(sockaddr_un::sun_path)) << path;
        EXPECT_EQ(path.native().find("com.discordapp"), std::string::npos) << path;
    }
    // A base of 121 characters is too long even for the shortest path. The result is then an empty
    // list, not paths cut to fit.
    EXPECT_TRUE(ipc_socket_candidates({"/" + std::string(120, 'd')}).empty());
}

TEST(FitPresenceText, PadsSingleCharactersAndCutsAtCharacterBoundaries) {
    struct Case {
        std::string text;
        std::string expected;
    };
    // The upper limit is 128 bytes, while the padding rule counts characters. A character that
    // would cross the limit goes whole: 127 + 2 and 126 + 3 both make 129, so only the x's remain,
    // whereas 124 + 4 is exactly 128 and stays. Invalid bytes become the three-byte replacement
    // character, and one of those alone is still a single character, so it gets the padding space.
    const std::vector<Case> cases = {
        {"", ""},
        {"a", "a "},
        {"ab", "ab"},
        {"\xC3\xA9", "\xC3\xA9 "},  // one character in two bytes
        {std::string(128, 'x'), std::string(128, 'x')},
        {std::string(129, 'x'), std::string(128, 'x')},
        {std::string(127, 'x') + "\xC3\xA9", std::string(127, 'x')},
        {std::string(126, 'x') + "\xE6\x97\xA5", std::string(126, 'x')},
        {std::string(124, 'x') + "\xF0\x9F\x8E\xB5" + "y",
         std::string(124, 'x') + "\xF0\x9F\x8E\xB5"},
        {"\xFF", "\xEF\xBF\xBD "},
        {"ok\xC3", "ok\xEF\xBF\xBD"},              // sequence cut short
        {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},  // overlong '/'
    };
    for (const auto& c : cases) {
        EXPECT_EQ(fit_presence_text(c.text), c.expected) << json(c.text.size()).dump();
    }
}

// The calls the game makes, in the order a run meets them, with the activity
// each must become on the wire.
struct GameCall {
    PresenceUpdate update;
    json activity;
};

// Tests pick entries by position and compare neighbours, so the order matters and adjacent entries
// must differ; otherwise a test could not tell the newest update from the one before it.
const std::vector<GameCall>& game_calls() {
    static const std::vector<GameCall> calls = {
        {{.details = "In Main Menu"}, json{{"details", "In Main Menu"}}},
        {{.details = "Reading VN",
          .state = "Act 1: Beginning",
          .small_image = "vn",
          .small_text = "Story Mode"},
         json{{"details", "Reading VN"},
              {"state", "Act 1: Beginning"},
              {"assets", {{"small_image", "vn"}, {"small_text", "Story Mode"}}}}},
        {{.details = "Playing Rhythm Game", .state = "Track: morrowlark", .small_image = "rhythm"},
         json{{"details", "Playing Rhythm Game"},
              {"state", "Track: morrowlark"},
              {"assets", {{"small_image", "rhythm"}}}}},
        {{.details = "Reading VN", .state = "Act Unknown", .small_image = "vn"},
         json{{"details", "Reading VN"},
              {"state", "Act Unknown"},
              {"assets", {{"small_image", "vn"}}}}},
        {{.details = "Morrowlark (Alpha Build)",
          .state = "Playing Alpha",
          .large_image = "morrowlark",
          .small_image = "vn",
          .small_text = "Im dead"},
         json{{"details", "Morrowlark (Alpha Build)"},
              {"state", "Playing Alpha"},
              {"assets",
               {{"large_image", "morrowlark"}, {"small_image", "vn"}, {"small_text", "Im dead"}}}}},
    };
    return calls;
}

TEST(SetActivityCommand, LeavesOutWhatIsAbsentOrEmpty) {
    // Dumping and parsing again compares what the text on the wire says, not the object in memory.
    // The one-character large_text also shows that the fitting rule is applied here: "x" is sent
    // as "x ".
    const auto command = json::parse(
        set_activity_command({.details = "Reading VN", .state = "", .large_text = "x"}, 42, "7")
            .dump());
    // The extra parentheses around the expected value are needed: the preprocessor would otherwise
    // split the macro's arguments at the commas inside the braces.
    EXPECT_EQ(
        command,
        (json{{"cmd", "SET_ACTIVITY"},
              {"nonce", "7"},
              {"args",
               {{"pid", 42},
                {"activity", {{"details", "Reading VN"}, {"assets", {{"large_text", "x "}}}}}}}}));
    // Nothing to show clears the activity rather than sending an empty one.
    EXPECT_TRUE(set_activity_command({.state = ""}, 42, "8")["args"]["activity"].is_null());
}

// ------------------------------------------------------------ fake service

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    // The source is left with -1, so just one of the two objects closes the descriptor.
    Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    // After the swap the source holds the descriptor this object had before and closes it when it
    // is destroyed.
    Fd& operator=(Fd&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    ~Fd() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

  private:
    int fd_;
};

class TempDir {
  public:
    TempDir() {
        // mkdtemp writes the final name over the X's in place, so it needs a mutable string; path_
        // is taken from it only after the call.
        std::string pattern = (std::filesystem::temp_directory_path() / "pelmarino-ipc-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TempDir() { std::filesystem::remove_all(path_); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

sockaddr_un address_of(const std::filesystem::path& path) {
    // Zeroed first, and at most size - 1 bytes are copied, so the path always ends in a zero. A
    // path longer than that would be cut without notice.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    return address;
}

bool wait_readable(int fd) {
    pollfd entry{fd, POLLIN, 0};
    // A hangup also counts as readable, since poll reports it without being asked; the recv that
    // follows then returns 0. False means the bound passed or poll failed.
    return ::poll(&entry, 1, WAIT_MS) == 1;
}

// One accepted client connection, read frame by frame.
class Connection {
  public:
    explicit Connection(Fd fd) : fd_(std::move(fd)) {}

    // The next frame, or nothing when the client hung up, sent garbage or
    // stayed silent past the bound.
    std::optional<Frame> read_frame() {
        while (true) {
            // The reader is asked before the socket, because one recv may bring several frames.
            // Waiting first could run into the bound while a complete frame is already buffered. A
            // frame split over several reads simply takes more rounds.
            if (auto frame = reader_.next()) {
                return frame;
            }
            if (reader_.failed() || !wait_readable(fd_.get())) {
                return std::nullopt;
            }
            std::array<char, 4096> buffer{};
            const ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
            if (got <= 0) {
                return std::nullopt;
            }
            reader_.feed(std::string_view(buffer.data(), static_cast<std::size_t>(got)));
        }
    }

    // A wrong opcode is recorded as a failure but the payload is still parsed and returned.
    // Without a frame the result is a JSON null.
    json read_message(Opcode opcode) {
        const auto frame = read_frame();
        if (!frame) {
            ADD_FAILURE() << "no frame from the client";
            return nullptr;
        }
        EXPECT_EQ(frame->opcode, opcode) << frame->payload;
        return json::parse(frame->payload);
    }

    // True when the client closes its end (whatever it sends before).
    bool wait_for_hangup() {
        while (wait_readable(fd_.get())) {
            std::array<char, 4096> buffer{};
            const ssize_t got = ::recv(fd_.get(), buffer.data(), buffer.size(), 0);
            // An error such as a connection reset counts as a hangup as well as an orderly end.
            // Only silence past the bound gives false, and the bound applies to each wait, not to
            // the whole loop.
            if (got <= 0) {
                return true;
            }
        }
        return false;
    }

    void send_raw(const std::string& bytes) {
        // MSG_NOSIGNAL makes a write to a departed client fail this assertion; without it SIGPIPE
        // would end the whole test program.
        ASSERT_EQ(::send(fd_.get(), bytes.data(), bytes.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(bytes.size()));
    }
    void send(Opcode opcode, const json& message) {
        send_raw(encode_frame(opcode, message.dump()));
    }
    int fd() const { return fd_.get(); }

  private:
    Fd fd_;
    // Keeps bytes received beyond the frame just returned, so later calls must go through the same
    // Connection.
    FrameReader reader_;
};

class FakeService {
  public:
    explicit FakeService(const std::filesystem::path& socket_path)
        : fd_(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
        const auto address = address_of(socket_path);
        // Once listen succeeds the kernel queues connections, so a client may connect before
        // accept is called. Bind creates the socket file and fails if the path already exists.
        // Closing the descriptor does not delete the file, so a later service needs another index
        // or the file removed first.
        if (::bind(fd_.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(fd_.get(), 4) != 0) {
            throw std::runtime_error("cannot listen on " + path_text(socket_path));
        }
    }

    std::optional<Connection> accept() {
        if (!wait_readable(fd_.get())) {
            ADD_FAILURE() << "the client did not connect";
            return std::nullopt;
        }
        return Connection(Fd(::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC)));
    }

    // Accepts a client, checks its handshake and answers READY.
    std::optional<Connection> accept_session() {
        auto connection = accept();
        if (!connection) {
            return std::nullopt;
        }
        EXPECT_EQ(connection->read_message(Opcode::handshake),
                  (json{{"v", 1}, {"client_id", TEST_APPLICATION_ID}}));
        connection->send(Opcode::frame,
                         {{"cmd", "DISPATCH"},
                          {"data", {{"v", 1}, {"user", {{"id", "1"}, {"username", "player"}}}}},
                          {"evt", "READY"},
                          {"nonce", nullptr}});
        return connection;
    }

  private:
    Fd fd_;
};

// A socket file whose listener is gone: connecting to it is refused.
void make_stale_socket(const std::filesystem::path& path) {
    // Bound but not put into listening, and closed on return. The file stays behind.
    const Fd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const auto address = address_of(path);
    ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

class IpcPresenceTest : public ::testing::Test {
  protected:
    // The handshake bound is well past WAIT_MS, so a client that ignores a
    // CLOSE cannot pass for one that handles it by timing out.
    std::unique_ptr<IpcPresence> make_client() {
        // The short retry delays keep the reconnect tests quick. The temporary folder is the only
        // base directory given, which keeps the client away from a real service on the machine.
        return std::make_unique<IpcPresence>(
            IpcPresenceOptions{.application_id = TEST_APPLICATION_ID,
                               .base_dirs = {dir.path()},
                               .first_retry_delay = std::chrono::milliseconds(2),
                               .max_retry_delay = std::chrono::milliseconds(20),
                               .reply_timeout = std::chrono::milliseconds(3 * WAIT_MS)});
    }
    std::filesystem::path socket_path(int index) const {
        return dir.path() / ("discord-ipc-" + std::to_string(index));
    }

    // The activity of the next SET_ACTIVITY command, after checking the rest.
    static json read_activity(Connection& connection) {
        const json command = connection.read_message(Opcode::frame);
        if (!command.is_object()) {
            ADD_FAILURE() << "not a command: " << command.dump();
            return nullptr;
        }
        EXPECT_EQ(command["cmd"], "SET_ACTIVITY");
        EXPECT_TRUE(command["nonce"].is_string()) << command.dump();
        // Client and test share one process, so the pid sent must be the test's own.
        EXPECT_EQ(command["args"]["pid"], ::getpid());
        return command["args"]["activity"];
    }

    // A fixture member outlives the locals of the test body, so clients and services are gone
    // before the folder is deleted.
    TempDir dir;
};

TEST_F(IpcPresenceTest, HandshakesThenSendsEveryGameCallInOrder) {
    FakeService service(socket_path(0));
    auto client = make_client();
    const auto& calls = game_calls();
    // Set before the handshake is answered: the client has to hold the update until the session is
    // ready.
    client->set_presence(calls[0].update);
    auto connection = service.accept_session();
    ASSERT_TRUE(connection);
    EXPECT_EQ(read_activity(*connection), calls[0].activity);

    // Connected now: each update is sent, none is folded into a later one.
    for (std::size_t i = 1; i < calls.size(); ++i) {
        client->set_presence(calls[i].update);
    }
    std::set<json> nonces;
    for (std::size_t i = 1; i < calls.size(); ++i) {
        const json command = connection->read_message(Opcode::frame);
        EXPECT_EQ(command["args"]["activity"], calls[i].activity) << "call " << i;
        nonces.insert(command["nonce"]);
    }
    // Five calls, the first already read above, leave four commands. Four distinct nonces mean
    // none was reused.
    EXPECT_EQ(nonces.size(), calls.size() - 1);
}

TEST_F(IpcPresenceTest, SkipsAStaleSocketForTheNextOne) {
    make_stale_socket(socket_path(0));
    FakeService service(socket_path(1));
    auto client = make_client();
    client->set_presence(game_calls()[0].update);
    auto connection = service.accept_session();
    ASSERT_TRUE(connection);
    EXPECT_EQ(read_activity(*connection), game_calls()[0].activity);
}

TEST_F(IpcPresenceTest, KeepsOnlyTheNewestUpdateUntilTheServiceAppears) {
    auto client = make_client();
    // No service: the calls return at once and the client keeps retrying.
    client->set_presence(game_calls()[0].update);
    client->set_presence(game_calls()[1].update);

    // The service starts listening only after both updates were made, so the first activity
    // received must be the second update.
    FakeService service(socket_path(0));
    auto connection = service.accept_session();
    ASSERT_TRUE(connection);
    EXPECT_EQ(read_activity(*connection), game_calls()[1].activity);

    // A PING is answered with its own payload, and no older update was
    // queued ahead of the answer.
    connection->send(Opcode::ping, {{"probe", 17}});
    // Reading the very next frame is the check: a leftover activity would arrive here instead and
    // fail on its opcode.
    EXPECT_EQ(connection->read_message(Opcode::pong), (json{{"probe", 17}}));
}

TEST_F(IpcPresenceTest, ReconnectsAfterTheServiceDropsAndSendsTheNewestUpdate) {
    // How the old session ends. A peer that stops reading makes the client's
    // next write fail with EPIPE, which must not raise SIGPIPE.
    for (const int how : {SHUT_RDWR, SHUT_RD}) {
        SCOPED_TRACE(how == SHUT_RD ? "peer stops reading" : "peer closes");
        // The first round leaves its socket file at index 0, so the second binds index 1, and its
        // client has to get past the dead socket to reach it.
        FakeService service(socket_path(how == SHUT_RD ? 1 : 0));
        auto client = make_client();
        client->set_presence(game_calls()[0].update);
        auto first = service.accept_session();
        ASSERT_TRUE(first);
        EXPECT_EQ(read_activity(*first), game_calls()[0].activity);

        ::shutdown(first->fd(), how);
        client->set_presence(game_calls()[2].update);
        client->set_presence(game_calls()[3].update);

        auto second = service.accept_session();
        ASSERT_TRUE(second);
        // The write of update 2 may or may not have reached the old session;
        // the new one starts from the newest.
        EXPECT_EQ(read_activity(*second), game_calls()[3].activity);

        // Dropped again with nothing new: a restarted service is told the
        // current activity all the same.
        ::shutdown(second->fd(), SHUT_RDWR);
        // No set_presence call comes before this session, so the activity read below can only be
        // one the client remembered.
        auto third = service.accept_session();
        ASSERT_TRUE(third);
        EXPECT_EQ(read_activity(*third), game_calls()[3].activity);
    }
}

TEST_F(IpcPresenceTest, HangsUpOnCloseOrBrokenFramesAndTriesAgain) {
    struct Case {
        const char* name;
        std::string bytes;
    };
    // A frame starts with a four-byte opcode and a four-byte length, both little-endian: the
    // unknown opcode case is 9, then 2, then the two bytes {}. The s suffix keeps the zero bytes,
    // at which a plain C string would end.
    const std::vector<Case> cases = {
        {"CLOSE 4000",
         encode_frame(Opcode::close, R"({"code":4000,"message":"Invalid Client ID"})")},
        {"length 0xFFFFFFFF", "\x01\x00\x00\x00\xFF\xFF\xFF\xFF"s},
        {"unknown opcode", "\x09\x00\x00\x00\x02\x00\x00\x00{}"s},
        {"payload not JSON", encode_frame(Opcode::frame, "{\"cmd\":")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeService service(socket_path(0));
        auto client = make_client();
        client->set_presence(game_calls()[0].update);

        // Plain accept instead of accept_session, so the bad bytes are the first thing the client
        // gets after its handshake, in place of READY.
        auto refused = service.accept();
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->read_message(Opcode::handshake)["client_id"], TEST_APPLICATION_ID);
        refused->send_raw(c.bytes);
        EXPECT_TRUE(refused->wait_for_hangup());

        auto connection = service.accept_session();
        ASSERT_TRUE(connection);
        EXPECT_EQ(read_activity(*connection), game_calls()[0].activity);
        // Frees the path so that the next round's service can bind index 0 again.
        std::filesystem::remove(socket_path(0));
    }
}

TEST_F(IpcPresenceTest, ClosesItsConnectionWhenDestroyed) {
    FakeService service(socket_path(0));
    auto client = make_client();
    // No presence was set, so this also shows that the client connects on its own once
    // constructed.
    auto connection = service.accept();
    ASSERT_TRUE(connection);
    EXPECT_EQ(connection->read_message(Opcode::handshake)["v"], 1);
    // The service never answers the handshake; the client must still stop.
    client.reset();
    // The client is already destroyed here. A descriptor it had left open would keep the socket
    // silent, and this would fail after the bound.
    EXPECT_TRUE(connection->wait_for_hangup());
}

}  // namespace
}  // namespace pelmarino::discord
