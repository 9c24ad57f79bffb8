#pragma once
// Runs a program in a child process and waits for it: with extra environment variables (the
// fault shim's), under another command (setpriv), with a time limit, its standard output kept.

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace tavik::crash {

struct ChildResult {
    bool Exited = false; // ended by exit(); ExitCode holds its status
    int ExitCode = -1;
    int Signal = 0;        // the signal that ended it, 0 when it exited
    bool TimedOut = false; // killed by the time limit
    std::string Output;    // standard output
};

struct ChildCommand {
    std::vector<std::string> Argv;
    std::map<std::string, std::string> Env; // set on top of this process's environment
    std::chrono::milliseconds Limit{std::chrono::seconds(60)};
    bool QuietErrors = false; // standard error to /dev/null
};

ChildResult RunChild(const ChildCommand& command);

// A child that is left to run: the caller waits for it to stop itself (SIGSTOP) or to end.
class RunningChild {
public:
    explicit RunningChild(const ChildCommand& command);
    ~RunningChild();
    RunningChild(const RunningChild&) = delete;
    RunningChild& operator=(const RunningChild&) = delete;

    // Waits until the child stops itself (true) or ends (false).
    bool WaitStopped();
    void Continue();
    // Asks the child to end (SIGTERM).
    void Stop();
    // Waits for the end; the output is whatever the child wrote.
    ChildResult Finish();

private:
    int pid_ = -1;
    int outFd_ = -1;
    bool ended_ = false;
    int status_ = 0;
};

// The error code the batch driver printed ("error CODE"), or 0 when it completed.
int ShownCode(const ChildResult& result);

// The paths of the batch driver and the fault shim that this build made.
std::string DriverPath();
std::string ShimPath();
std::string SwapperPath();

} // namespace tavik::crash
