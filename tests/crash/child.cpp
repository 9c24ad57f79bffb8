/*
 * Starts a program in a child process with its standard output sent to a pipe. RunChild forks,
 * reads the output until end of file or the time limit, then reaps the child for its exit status
 * or signal. RunningChild forks the same way but leaves the child running, so a caller can wait
 * for it to stop itself, continue it, ask it to end, and collect its output and status with
 * Finish. Both go through ExecChild, and ShownCode reads the driver's "error CODE" line from the
 * output.
 */
#include "child.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace tavik::crash {
namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error(what + ": " + std::strerror(errno));
}

// Runs only in the forked child. The pipe is made with O_CLOEXEC, so both pipe ends close at exec,
// while dup2 gives the copy on standard output no close-on-exec flag. If execvp fails, status 127
// reaches the parent as Exited with ExitCode 127.
[[noreturn]] void ExecChild(const ChildCommand& command, int outFd) {
    ::dup2(outFd, STDOUT_FILENO);
    if (command.QuietErrors) {
        const int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, STDERR_FILENO);
    }
    // setenv with overwrite 1 replaces a variable the parent already has; everything else is
    // inherited.
    for (const auto& [name, value] : command.Env) {
        ::setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<char*> argv;
    for (const auto& arg : command.Argv) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    argv.push_back(nullptr);
    ::execvp(argv[0], argv.data());
    ::_exit(127);
}

} // namespace

ChildResult RunChild(const ChildCommand& command) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        Fail("pipe2");
    }
    const pid_t pid = ::fork();
    if (pid < 0) {
        Fail("fork");
    }
    if (pid == 0) {
        ExecChild(command, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    // With the parent's write end closed, read returns 0 only once no process holds the child's
    // standard output any more.
    ChildResult result;
    const auto deadline = std::chrono::steady_clock::now() + command.Limit;
    char buf[4096];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // The time left is truncated to whole milliseconds. At 0 ms the child is SIGKILLed and the
        // waitpid below reaps it, so the result has TimedOut set and Signal 9.
        if (left.count() <= 0) {
            result.TimedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{pipeFds[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) {
            continue;
        }
        // A return of 0 means poll timed out, so the next pass finds no time left. Other poll
        // errors also just retry until the deadline.
        if (ready <= 0) {
            continue;
        }
        const ssize_t n = ::read(pipeFds[0], buf, sizeof buf);
        if (n <= 0) {
            break;
        }
        result.Output.append(buf, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            Fail("waitpid");
        }
    }
    if (WIFEXITED(status)) {
        result.Exited = true;
        result.ExitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.Signal = WTERMSIG(status);
    }
    return result;
}

RunningChild::RunningChild(const ChildCommand& command) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        Fail("pipe2");
    }
    pid_ = ::fork();
    if (pid_ < 0) {
        Fail("fork");
    }
    if (pid_ == 0) {
        ExecChild(command, pipeFds[1]);
    }
    ::close(pipeFds[1]);
    outFd_ = pipeFds[0];
}

RunningChild::~RunningChild() {
    if (!ended_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    ::close(outFd_);
}

// WUNTRACED makes waitpid report a stop as well as an end. An end is kept in status_ for Finish.
bool RunningChild::WaitStopped() {
    if (ended_) {
        return false;
    }
    int status = 0;
    while (::waitpid(pid_, &status, WUNTRACED) < 0) {
        if (errno != EINTR) {
            Fail("waitpid");
        }
    }
    if (WIFSTOPPED(status)) {
        return true;
    }
    ended_ = true;
    status_ = status;
    return false;
}

void RunningChild::Continue() {
    ::kill(pid_, SIGCONT);
}

void RunningChild::Stop() {
    ::kill(pid_, SIGTERM);
}

ChildResult RunningChild::Finish() {
    ChildResult result;
    char buf[4096];
    ssize_t n;
    // Reading to end of file waits while a stopped child keeps the pipe open, so a stopped child
    // must be continued first.
    while ((n = ::read(outFd_, buf, sizeof buf)) > 0) {
        result.Output.append(buf, static_cast<std::size_t>(n));
    }
    if (!ended_) {
        while (::waitpid(pid_, &status_, 0) < 0) {
            if (errno != EINTR) {
                Fail("waitpid");
            }
        }
        ended_ = true;
    }
    if (WIFEXITED(status_)) {
        result.Exited = true;
        result.ExitCode = WEXITSTATUS(status_);
    } else if (WIFSIGNALED(status_)) {
        result.Signal = WTERMSIG(status_);
    }
    return result;
}

int ShownCode(const ChildResult& result) {
    std::istringstream in(result.Output);
    for (std::string line; std::getline(in, line);) {
        if (line.starts_with("error ")) {
            // The 6 skipped characters are "error ". atoi stops at the space before the path, so
            // "error 13 /x" gives 13.
            return std::atoi(line.c_str() + 6);
        }
    }
    return 0;
}

std::string DriverPath() {
    return TAVIK_BATCH_DRIVER;
}

std::string ShimPath() {
    return TAVIK_FAULT_SHIM;
}

} // namespace tavik::crash

namespace tavik::crash {

std::string SwapperPath() {
    return TAVIK_LINK_SWAPPER;
}

} // namespace tavik::crash
