/*
 * Starts a program with fork and exec and follows it through pipes, signals and waitpid. The
 * constructor prepares arguments, environment and descriptors before the fork, and afterwards the
 * parent keeps just the read ends of the pipes. Both line readers go through readLineFrom, each
 * with its own buffer for text read past a line end. Once waitForExit has collected the exit
 * status, reaped_ stops further signals and waits, because the system may give the process id to
 * another process.
 */
#include "ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include <glib.h>

extern char** environ;

namespace tarvello::testing {

namespace {

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Our environment with `extra` laid over it (an empty value removes the variable), as "NAME=value" texts.
std::vector<std::string> mergedEnvironment(const std::map<std::string, std::string>& extra) {
    // Entries are split at the first '=', so A=b=c gives the name A and the value b=c. The map
    // leaves one text for each name, with the value from `extra` winning.
    std::map<std::string, std::string> all;
    for (char** entry = environ; *entry; ++entry) {
        std::string text = *entry;
        const auto equals = text.find('=');
        if (equals != std::string::npos)
            all[text.substr(0, equals)] = text.substr(equals + 1);
    }
    for (const auto& [name, value] : extra) {
        if (value.empty())
            all.erase(name);
        else
            all[name] = value;
    }
    std::vector<std::string> texts;
    for (const auto& [name, value] : all)
        texts.push_back(name + "=" + value);
    return texts;
}

// The result points into `texts`, which must outlive it and stay unchanged. The closing null is
// how exec finds the end of the list.
std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> result;
    for (auto& text : texts)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

}  // namespace

bool hasProgram(const std::string& program) {
    gchar* path = g_find_program_in_path(program.c_str());
    const bool found = path != nullptr;
    g_free(path);
    return found;
}

std::string missingProgram(const std::string& program, const std::string& debianPackage) {
    return "the program " + program + " is missing: install the Debian package " + debianPackage;
}

std::vector<pid_t> descendantsNamed(pid_t ancestor, const std::string& name) {
    struct Entry {
        pid_t parent = 0;
        std::string program;
    };
    std::map<pid_t, Entry> processes;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
        const std::string number = entry.path().filename();
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos)
            continue;
        // "pid (comm) state ppid ...": the name may hold spaces and parentheses, so read after the last ')'.
        std::ifstream statFile(entry.path() / "stat");
        const std::string stat((std::istreambuf_iterator<char>(statFile)), std::istreambuf_iterator<char>());
        const auto close = stat.rfind(')');
        // The parent id starts four characters after the parenthesis: in "42 (a b) S 7" a space,
        // the state S and another space come before the 7. A text too short for that is skipped,
        // such as the empty one of a process that ended during the scan.
        if (close == std::string::npos || close + 4 > stat.size())
            continue;
        Entry process;
        process.parent = static_cast<pid_t>(std::atoi(stat.c_str() + close + 4));
        std::ifstream commandLine(entry.path() / "cmdline");
        std::getline(commandLine, process.program, '\0');
        process.program = std::filesystem::path(process.program).filename();
        processes[static_cast<pid_t>(std::stoi(number))] = process;
    }
    std::set<pid_t> below{ancestor};
    std::vector<pid_t> found;
    // Parents are listed before their children only by chance: repeat until nothing new joins.
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [pid, process] : processes) {
            // The insert succeeds once for each pid, so none is reported twice and the ancestor
            // not at all. If 100 started 300 and 300 started 200, the first pass meets 200 too
            // early and adds 300; the second adds 200.
            if (below.count(process.parent) && below.insert(pid).second) {
                grew = true;
                if (process.program == name)
                    found.push_back(pid);
            }
        }
    }
    return found;
}

// The condition is tested before the clock, so it is tried at least once even when `seconds` is 0.
bool waitFor(const std::function<bool()>& done, double seconds) {
    const auto start = Clock::now();
    while (!done()) {
        if (secondsSince(start) > seconds)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

ChildProcess::ChildProcess(const Options& options) {
    std::vector<std::string> argv = options.argv;
    std::vector<std::string> environment = mergedEnvironment(options.environment);
    auto argvPointers = pointers(argv);
    auto environmentPointers = pointers(environment);
    // O_CLOEXEC, here and on the pipes, closes these descriptors at exec; the copies that dup2
    // makes do not carry the flag and stay open in the program.
    const int log = ::open(options.log.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    int outputPipe[2] = {-1, -1};
    int statusPipe[2] = {-1, -1};
    if (options.pipeOutput && ::pipe2(outputPipe, O_CLOEXEC) != 0)
        return;
    if (options.passStatusPipe && ::pipe2(statusPipe, O_CLOEXEC) != 0)
        return;
    // Only async-signal-safe calls between fork and exec: the test process has threads.
    pid_ = ::fork();
    // A program that cannot be executed still counts as started: the child then ends with 127,
    // which waitForExit returns. setpgid gives the child a process group of its own, so a Ctrl-C
    // in the terminal reaches the test but not the program.
    if (pid_ == 0) {
        const int devNull = ::open("/dev/null", O_RDONLY);
        ::dup2(devNull, 0);
        ::dup2(options.pipeOutput ? outputPipe[1] : log, 1);
        ::dup2(log, 2);
        if (options.passStatusPipe)
            ::dup2(statusPipe[1], 3);
        ::setpgid(0, 0);
        ::execvpe(argvPointers[0], argvPointers.data(), environmentPointers.data());
        ::_exit(127);
    }
    if (log >= 0)
        ::close(log);
    // The parent must drop its write ends, or its reads would not see the end of output when the
    // child exits.
    if (outputPipe[1] >= 0)
        ::close(outputPipe[1]);
    if (statusPipe[1] >= 0)
        ::close(statusPipe[1]);
    output_ = outputPipe[0];
    status_ = statusPipe[0];
}

ChildProcess::~ChildProcess() {
    if (pid_ > 0 && !reaped_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (output_ >= 0)
        ::close(output_);
    if (status_ >= 0)
        ::close(status_);
}

std::optional<std::string> ChildProcess::readLineFrom(int fd, std::string& buffer, double seconds) {
    const auto start = Clock::now();
    while (fd >= 0) {
        // Text left from an earlier read is looked at first: after reading "a\nb" this returns a
        // and keeps b for the next call.
        if (const auto end = buffer.find('\n'); end != std::string::npos) {
            std::string line = buffer.substr(0, end);
            buffer.erase(0, end + 1);
            return line;
        }
        const double left = seconds - secondsSince(start);
        if (left <= 0)
            return std::nullopt;
        pollfd ready{fd, POLLIN, 0};
        // Adding 1 ms keeps a remainder below a millisecond from becoming a timeout of 0 and a
        // busy loop. After a timeout or an interruption the loop works out the time left again.
        if (::poll(&ready, 1, static_cast<int>(left * 1000) + 1) <= 0)
            continue;
        char chunk[256];
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        if (count <= 0)
            return std::nullopt;
        buffer.append(chunk, static_cast<std::size_t>(count));
    }
    return std::nullopt;
}

std::optional<std::string> ChildProcess::readLine(double seconds) {
    return readLineFrom(output_, outputBuffer_, seconds);
}

std::optional<std::string> ChildProcess::readStatusLine(double seconds) {
    return readLineFrom(status_, statusBuffer_, seconds);
}

void ChildProcess::sendSignal(int signal) const {
    if (pid_ > 0 && !reaped_)
        ::kill(pid_, signal);
}

std::optional<int> ChildProcess::waitForExit(double seconds) {
    if (pid_ <= 0 || reaped_)
        return std::nullopt;
    int status = 0;
    // WNOHANG makes waitpid return 0 while the child still runs, so the wait ends at the first
    // poll that finds it gone.
    const bool ended = waitFor([&] { return ::waitpid(pid_, &status, WNOHANG) == pid_; }, seconds);
    if (!ended)
        return std::nullopt;
    reaped_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace tarvello::testing
