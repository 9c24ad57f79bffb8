// The other user of the link and race tests: for as long as it runs, it swaps the named file that
// the batch is about to convert (the first one without a FILE.bak yet) for a symbolic link to
// TARGET, now and then for a FIFO, and puts the file back, over and over.
// Run under another uid (setpriv); ends on SIGTERM, putting back the file it holds aside.
//
//   tavik_link_swapper TARGET FILE...

#include <csignal>
#include <cstdio>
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
    ::sched_yield();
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
    std::size_t next = 0;
    struct stat st {};
    while (!stop) {
        while (next + 1 < files.size() && ::lstat((files[next] + ".bak").c_str(), &st) == 0) {
            ++next;
        }
        Swap(files[next], target, swaps % 8 == 7);
        ++swaps;
    }
    std::printf("swaps %ld\n", swaps);
    return 0;
}
