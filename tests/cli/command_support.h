#pragma once
// What the tests of tavik-convert share: one run of the command in this process with its output
// caught, the lines of a text, and a run as the second user nobody (the folder and file
// permissions that root passes by).

#include <cstdio>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/convert_command.h"

namespace tavik::test {

// The user and group nobody.
inline constexpr uid_t kNobody = 65534;

struct Result {
    int Code;
    std::string Out;
    std::string Err;
};

// Runs tavik-convert with `args` (no program name) and `input` as its standard input.
inline Result RunCommand(const std::vector<std::string>& args, const std::string& input = "") {
    std::ostringstream out;
    std::ostringstream err;
    std::istringstream in(input);
    const int code = cli::RunConvertCommand(args, cli::Console{out, err, in, false});
    return {code, out.str(), err.str()};
}

inline std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

// What a child run as nobody ended with: 0 when its check held, 91 when not, 90 when the child
// could not become nobody.
inline constexpr int kNotNobody = 90;
inline constexpr int kCheckFailed = 91;

// Runs tavik-convert with `args` in a child process, as nobody when this process runs as root
// (who passes every permission; any other user is bound by them already), and checks that it failed
// with `message` as its error output; returns the child's exit status (above), -1 when it could not
// be started or did not exit. The child prints what it got when the check fails.
inline int FailureAsNobody(const std::vector<std::string>& args, int failedCode,
                           const std::string& message) {
    const pid_t child = ::fork();
    if (child == -1) {
        return -1;
    }
    if (child == 0) {
        if (::geteuid() == 0 &&
            (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) {
            ::_exit(kNotNobody);
        }
        const Result r = RunCommand(args);
        if (r.Code != failedCode || r.Err != message) {
            std::fprintf(stderr, "status %d, error output: %s", r.Code, r.Err.c_str());
            ::_exit(kCheckFailed);
        }
        ::_exit(0);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace tavik::test
