#include "run_process.hpp"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace pelmarino::testing {

namespace fs = std::filesystem;

namespace {

fs::path temp_name(const std::string& stem) {
    static std::atomic<int> counter{0};
    return fs::temp_directory_path() /
           (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
}

std::string slurp(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace

namespace {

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
    result.out = slurp(out_file);
    result.err = slurp(err_file);
    fs::remove(out_file);
    fs::remove(err_file);
    return result;
}

}  // namespace

ProcessResult run_process(const std::vector<std::string>& argv, const std::string& dir) {
    return run(argv, dir, false);
}

ProcessResult run_until_quit(const std::vector<std::string>& argv, const std::string& dir) {
    return run(argv, dir, true);
}

ContentCopy::ContentCopy(const std::string& from) : root_(temp_name("pelmarino-content")) {
    fs::create_directories(root_);
    fs::create_symlink(fs::absolute(fs::path(from) / "story.json"), fs::path(root_) / "story.json");
    for (const auto& entry : fs::recursive_directory_iterator(fs::path(from) / "assets")) {
        const fs::path relative = fs::relative(entry.path(), from);
        if (entry.is_directory()) {
            fs::create_directories(fs::path(root_) / relative);
        } else {
            fs::create_symlink(fs::absolute(entry.path()), fs::path(root_) / relative);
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
