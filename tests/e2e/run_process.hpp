// Runs a program of the project as a separate process and collects its exit
// status and output, for the end-to-end tests.
#pragma once

#include <string>
#include <vector>

namespace pelmarino::testing {

struct ProcessResult {
    int status = -1;       // exit status, or -1 when ended by a signal
    int signal = 0;        // the signal that ended it, if any
    std::string out, err;  // standard output and standard error
};

// Runs `argv` in `dir` with the dummy video and audio drivers.
ProcessResult run_process(const std::vector<std::string>& argv, const std::string& dir);

// Runs `argv` in `dir` like run_process, with a quit request already waiting:
// SIGTERM is sent while the program has it blocked, so it is delivered the
// moment the game is ready to take it as a quit request, and never kills the
// process outright.
ProcessResult run_until_quit(const std::vector<std::string>& argv, const std::string& dir);

// A copy of the content folder `from` (story.json and assets/) made of symbolic links, so a test
// can replace single files cheaply. Removed on destruction.
class ContentCopy {
  public:
    explicit ContentCopy(const std::string& from);
    ~ContentCopy();
    ContentCopy(const ContentCopy&) = delete;
    ContentCopy& operator=(const ContentCopy&) = delete;

    const std::string& path() const { return root_; }
    // Replaces (or creates) a file with the given bytes.
    void write(const std::string& relative, const std::string& bytes) const;
    void remove(const std::string& relative) const;
    // The bytes of a file of the content.
    std::string read(const std::string& relative) const;

  private:
    std::string root_;
};

}  // namespace pelmarino::testing
