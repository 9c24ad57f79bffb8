// tavik-convert's entry: the command over the process's own streams; an interrupt (Ctrl+C) or
// a termination request stops the batch between two reads, the file in hand left untouched. A
// second one ends the process at once.
#include <atomic>
#include <csignal>
#include <iostream>
#include <string>
#include <unistd.h>
#include <vector>

#include "convert_command.h"

namespace {

std::atomic<bool> stopRequested{false};
static_assert(std::atomic<bool>::is_always_lock_free);

void RequestStop(int /*signal*/) {
    stopRequested.store(true, std::memory_order_relaxed);
}

void StopOnSignals() {
    struct sigaction action {};
    action.sa_handler = RequestStop;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    std::ios::sync_with_stdio(false);
    StopOnSignals();
    const std::vector<std::string> args(argv + 1, argv + argc);
    const tavik::cli::Console console{std::cout, std::cerr, std::cin, ::isatty(STDERR_FILENO) == 1};
    return tavik::cli::RunConvertCommand(args, console, &stopRequested);
}
