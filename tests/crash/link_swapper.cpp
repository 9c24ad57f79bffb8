// The other user of the link and race tests: for as long as it runs, it swaps each of the named
// files, one after the other, for a symbolic link to TARGET and for a FIFO, and puts the file back.
// Run under another uid (setpriv); ends on SIGTERM, putting back the file it holds aside.
//
//   tavik_link_swapper TARGET FILE...

#include <csignal>
#include <cstdio>
#include <ctime>
#include <sched.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

volatile std::sig_atomic_t stop = 0;

void OnTerm(int) {
    stop = 1;
}

// One swap: the file aside, the intruder in its place for a moment, the file back.
void Swap(const std::string& file, const std::string& target, bool fifo) {
    const std::string aside = file + ".aside";
    if (::rename(file.c_str(), aside.c_str()) != 0) {
        return;
    }
    const int made = fifo ? ::mkfifo(file.c_str(), 0666) : ::symlink(target.c_str(), file.c_str());
    if (made == 0) {
        ::sched_yield();
        ::unlink(file.c_str());
    }
    ::rename(aside.c_str(), file.c_str());
    // Leave the machine's other core to the conversions now and then.
    const timespec pause{0, 20'000};
    ::nanosleep(&pause, nullptr);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: tavik_link_swapper TARGET FILE...\n");
        return 2;
    }
    std::signal(SIGTERM, OnTerm);
    const std::string target = argv[1];
    const std::vector<std::string> files(argv + 2, argv + argc);
    long swaps = 0;
    while (!stop) {
        for (const auto& file : files) {
            if (stop) {
                break;
            }
            Swap(file, target, swaps % 8 == 7);
            ++swaps;
        }
    }
    std::printf("swaps %ld\n", swaps);
    return 0;
}
