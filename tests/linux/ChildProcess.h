// A program that a test starts and ends: found on the search path, run with extra environment, its output
// kept in a log file (or its standard output read line by line), killed when the test lets it go.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace tarvello::testing {

// Whether `program` is on the search path; when not, the failure message names the Debian package.
bool hasProgram(const std::string& program);
std::string missingProgram(const std::string& program, const std::string& debianPackage);

class ChildProcess {
  public:
    struct Options {
        std::vector<std::string> argv;
        // Added to (or replacing) the test's own; an empty value removes the variable.
        std::map<std::string, std::string> environment;
        std::filesystem::path log;                       // standard error, and standard output unless piped
        bool pipeOutput = false;                         // standard output read through `readLine`
        // A pipe whose write end the child gets as file descriptor 3 (e.g. Xvfb's -displayfd 3).
        bool passStatusPipe = false;
    };

    explicit ChildProcess(const Options& options);
    // Kills the process when it still runs.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // One line of standard output (or of the status pipe), without its end; nothing after `seconds`.
    std::optional<std::string> readLine(double seconds);
    std::optional<std::string> readStatusLine(double seconds);
    void sendSignal(int signal) const;
    // The exit status once the process has ended normally within `seconds`; -1 for a kill by signal.
    std::optional<int> waitForExit(double seconds);

  private:
    static std::optional<std::string> readLineFrom(int fd, std::string& buffer, double seconds);

    pid_t pid_ = -1;
    bool reaped_ = false;
    int output_ = -1;
    int status_ = -1;
    std::string outputBuffer_;
    std::string statusBuffer_;
};

// The processes below `ancestor` (its children, theirs, ...) whose program is named `name`, from /proc.
std::vector<pid_t> descendantsNamed(pid_t ancestor, const std::string& name);

// Polls `done` every 50 ms until it holds (true) or `seconds` pass (false).
bool waitFor(const std::function<bool()>& done, double seconds);

}  // namespace tarvello::testing
