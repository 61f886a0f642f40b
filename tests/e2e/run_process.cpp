#include "run_process.hpp"

#include "core/utf8_path.hpp"

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>

namespace pelmarino::testing {

namespace fs = std::filesystem;

namespace {

// Unique among the test programs running at once and the folders an earlier
// run left: process ids come round again quickly under wine.
fs::path temp_name(const std::string& stem) {
    static std::atomic<int> counter{0};
    static const unsigned salt = std::random_device{}();
    return fs::temp_directory_path() / (stem + "-" + std::to_string(::getpid()) + "-" +
                                        std::to_string(salt) + "-" + std::to_string(counter++));
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// What a program wrote, its line ends as the tests write them: on Windows the
// C runtime's text mode ends each line of the standard streams with CR LF.
std::string output_in(const fs::path& path) {
    std::string text = slurp(path);
#ifdef _WIN32
    for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at)) {
        text.erase(at, 1);
    }
#endif
    return text;
}

}  // namespace

namespace {

#ifdef _WIN32
// One argument as the C runtime's parser reads it back.
std::wstring quoted(const std::wstring& argument) {
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, L'\\');
    return out + L"\"";
}

HANDLE inheritable_file(const fs::path& path) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Windows has no quit request to send from outside (no SIGTERM): the tests
// that need one do not run there, and one that asks fails at once rather than
// wait for a program that would never end.
ProcessResult run(const std::vector<std::string>& argv, const std::string& dir, bool quit) {
    if (quit) {
        ProcessResult refused;
        refused.err = "no quit request can be sent to a program on Windows";
        return refused;
    }
    const fs::path out_file = temp_name("pelmarino-out");
    const fs::path err_file = temp_name("pelmarino-err");
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const fs::path program = fs::absolute(path_from_utf8(argv.at(0)));
    std::wstring command = quoted(program.wstring());
    for (std::size_t i = 1; i < argv.size(); ++i) {
        command += L" " + quoted(path_from_utf8(argv[i]).wstring());
    }
    const HANDLE out = inheritable_file(out_file);
    const HANDLE err = inheritable_file(err_file);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    const fs::path folder = fs::absolute(path_from_utf8(dir));
    const bool started = out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
                         CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, TRUE, 0,
                                        nullptr, folder.c_str(), &startup, &process);
    ProcessResult result;
    if (started) {
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        result.status = static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        result.status = 127;
    }
    CloseHandle(out);
    CloseHandle(err);
    result.out = output_in(out_file);
    result.err = output_in(err_file);
    // (A file a program's own children still hold stays behind on Windows.)
    std::error_code ignored;
    fs::remove(out_file, ignored);
    fs::remove(err_file, ignored);
    return result;
}
#else
ProcessResult run(const std::vector<std::string>& argv, const std::string& dir, bool quit) {
    const fs::path out_file = temp_name("pelmarino-out");
    const fs::path err_file = temp_name("pelmarino-err");
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    // Blocked before the fork, so that the child is born with it blocked.
    sigset_t previous;
    if (quit) {
        sigprocmask(SIG_BLOCK, &term, &previous);
    }
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || chdir(dir.c_str()) != 0) {
            _exit(127);
        }
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        std::vector<char*> args;
        for (const auto& a : argv) {
            args.push_back(const_cast<char*>(a.c_str()));
        }
        args.push_back(nullptr);
        execv(args[0], args.data());
        _exit(127);
    }
    if (quit) {
        sigprocmask(SIG_SETMASK, &previous, nullptr);
        kill(pid, SIGTERM);
    }
    int raw = 0;
    waitpid(pid, &raw, 0);
    ProcessResult result;
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.signal = WIFSIGNALED(raw) ? WTERMSIG(raw) : 0;
    result.out = output_in(out_file);
    result.err = output_in(err_file);
    // (A file a program's own children still hold stays behind on Windows.)
    std::error_code ignored;
    fs::remove(out_file, ignored);
    fs::remove(err_file, ignored);
    return result;
}
#endif

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& dir) {
    return run(argv, dir, false);
}

ProcessResult run_until_quit(const std::vector<std::string>& argv, const std::string& dir) {
    return run(argv, dir, true);
}

ContentCopy::ContentCopy(const std::string& from)
    : root_(path_text(temp_name("pelmarino-content"))) {
    fs::create_directories(root_);
#ifdef _WIN32
    fs::create_hard_link(fs::absolute(fs::path(from) / "story.json"),
                         fs::path(root_) / "story.json");
#else
    fs::create_symlink(fs::absolute(fs::path(from) / "story.json"), fs::path(root_) / "story.json");
#endif
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(from) / "assets")) {
        const fs::path relative = fs::relative(entry.path(), from);
        if (entry.is_directory()) {
            fs::create_directories(fs::path(root_) / relative);
        } else {
#ifdef _WIN32  // where links need privileges: hard links, as cheap
            // but for the songs' audio: a game playing a song holds its file
            // open, and no link to a file held open can be removed, so a test
            // that removes a song's audio would fail while another plays it.
            const std::string extension = entry.path().extension().string();
            if (extension == ".ogg" || extension == ".mp3") {
                fs::copy_file(entry.path(), fs::path(root_) / relative);
            } else {
                fs::create_hard_link(fs::absolute(entry.path()), fs::path(root_) / relative);
            }
#else
            fs::create_symlink(fs::absolute(entry.path()), fs::path(root_) / relative);
#endif
        }
    }
}

ContentCopy::~ContentCopy() {
    std::error_code ec;
    fs::remove_all(root_, ec);
}

void ContentCopy::write(const std::string& relative, const std::string& bytes) const {
    const fs::path file = fs::path(root_) / relative;
    fs::create_directories(file.parent_path());
    fs::remove(file);
    std::ofstream(file, std::ios::binary) << bytes;
}

void ContentCopy::remove(const std::string& relative) const {
    fs::remove(fs::path(root_) / relative);
}

std::string ContentCopy::read(const std::string& relative) const {
    return slurp(fs::path(root_) / relative);
}

}  // namespace pelmarino::testing
