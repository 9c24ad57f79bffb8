// Crash points: a child process runs a batch over real files (some with old backups, one already
// converted) and is killed with SIGKILL at a randomly chosen system call on the folder (the fault
// shim counts them), or with --every-call 1 at each of its calls in turn. After each kill the
// files must obey the rules of a crash (file_set.h); then the same list runs again to its end and
// must leave what one clean run leaves. --lacks makes the folder's file system lack hard links or
// an exchange of names, as the shim's TAVIK_FAULT_FS says ("nolinks=EPERM,noexchange"); the
// folder may also be on a file system that lacks them itself: --image exfat|vfat makes such an
// image in D, on a loop device, mounted in a mount namespace of the program's own (root; exits
// 77 with a line "SKIP: ..." where the machine refuses it).
//
//   tavik_crash_points [--trials N] [--seed S] [--files K] [--max-bytes B] [--dir D]
//                      [--every-call 0|1] [--lacks WHAT] [--image KIND] [--type T]
//
// --type T runs every trial with the conversion T (3: Shift_JIS to UTF-8), line endings as they
// are, instead of one drawn from the window's two.
// Prints the counts and every broken rule, with the seed of the trial that broke it; exits 1 when
// a rule broke.

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

#include "child.h"
#include "file_set.h"
#include "loop_image.h"
#include "trial.h"

namespace {

using namespace tavik::crash;
namespace fs = std::filesystem;

struct Settings {
    int Trials = 20;
    std::uint64_t Seed = 1;
    int Files = 6;
    std::size_t MaxBytes = 96 * 1024;
    std::string Dir = "/tmp/tavik-crash-points";
    int Type = -1; // the conversion of every trial; -1: drawn
    bool EveryCall = false;
    std::string Lacks;
    std::string Image;
};

constexpr int kSkip = 77;

// The image of --image, mounted at DIR/mnt for the trials.
class MountedImage {
public:
    // False, with the reason in `why`, where the machine refuses it.
    bool Mount(const std::string& kindName, const std::string& dir, std::string& why) {
        if (::geteuid() != 0) {
            why = "an image needs root (loop devices and mounts)";
            return false;
        }
        const auto kind = FindFsKind(kindName, why);
        if (!kind || !EnterPrivateMounts(why)) {
            return false;
        }
        const std::string image = dir + "/fs.img";
        MakeImage(*kind, image);
        auto device = LoopDevice::Attach(image, why);
        if (!device) {
            return false;
        }
        device_.emplace(std::move(*device));
        mnt_ = dir + "/mnt";
        fs::create_directories(mnt_);
        try {
            MountKind(*kind, device_->Path(), mnt_, false);
        } catch (const std::exception& error) {
            why = error.what();
            mnt_.clear();
            return false;
        }
        return true;
    }
    ~MountedImage() {
        if (!mnt_.empty()) {
            Unmount(mnt_);
        }
    }
    const std::string& Folder() const { return mnt_; }

private:
    std::optional<LoopDevice> device_;
    std::string mnt_;
};

struct Counts {
    int Trials = 0;
    int Killed = 0;
    int FinishedBeforeTheKill = 0;
    int CrashBroken = 0;
    int RerunBroken = 0;
    int Losses = 0; // trials in which some file's original could no longer be had
    long CallsCounted = 0;
};

bool Report(const char* when, std::uint64_t seed, long at,
            const std::vector<std::string>& problems) {
    for (const auto& problem : problems) {
        std::printf("BROKEN %s (trial seed %llu, killed at call %ld): %s\n", when,
                    static_cast<unsigned long long>(seed), at, problem.c_str());
    }
    return !problems.empty();
}

bool AnyOriginalLost(const std::vector<std::string>& problems) {
    for (const auto& p : problems) {
        if (p.find("missing") != std::string::npos || p.find("neither") != std::string::npos ||
            p.find("not its original") != std::string::npos ||
            p.find("does not hold the original") != std::string::npos ||
            p.find("was changed") != std::string::npos) {
            return true;
        }
    }
    return false;
}

// One kill at call `at` of a batch over `files`, the check after it, the second run and its check.
void Kill(const Settings& settings, std::uint64_t seed, const std::vector<FileCase>& files,
          const ConvertOptions& options, long at, Counts& counts) {
    const std::string folder = settings.Dir + "/trial";
    ++counts.Trials;
    LayFiles(folder, files);
    ChildCommand killed = BatchCommand(folder, files, options, settings.Lacks);
    killed.Env["TAVIK_FAULT_AT"] = std::to_string(at);
    killed.Env["TAVIK_FAULT_DO"] = "kill";
    const ChildResult crash = RunChild(killed);
    if (crash.Signal != 0) {
        ++counts.Killed;
    } else {
        ++counts.FinishedBeforeTheKill;
    }
    const auto afterCrash = CheckAfterCrash(folder, files, options);
    bool lost = AnyOriginalLost(afterCrash);
    counts.CrashBroken += Report("after the kill", seed, at, afterCrash) ? 1 : 0;

    RunChild(BatchCommand(folder, files, options, settings.Lacks));
    const auto afterRun = CheckAfterRun(folder, files, options);
    lost = lost || AnyOriginalLost(afterRun);
    counts.RerunBroken += Report("after the second run", seed, at, afterRun) ? 1 : 0;
    counts.Losses += lost ? 1 : 0;
    fs::remove_all(folder);
}

void Trial(const Settings& settings, std::uint64_t seed, Counts& counts) {
    std::mt19937_64 rng(seed);
    const ConvertOptions options = DrawOptions(rng, settings.Type);
    // Some private files, whose permission bits the new file must keep.
    const auto files = DrawFiles(rng, settings.Files, settings.MaxBytes, options, true);
    const std::string folder = settings.Dir + "/trial";
    const long calls =
        CountCalls(folder, files, options, settings.Dir + "/calls.log", settings.Lacks);
    counts.CallsCounted += calls;
    if (settings.EveryCall) {
        for (long at = 1; at <= calls; ++at) {
            Kill(settings, seed, files, options, at, counts);
        }
        return;
    }
    const long at =
        calls > 0 ? static_cast<long>(1 + rng() % static_cast<std::uint64_t>(calls)) : 1;
    Kill(settings, seed, files, options, at, counts);
}

bool Parse(int argc, char** argv, Settings& s) {
    return ReadPairs(
        argc, argv,
        {{"--trials", [&](const char* v) { s.Trials = std::atoi(v); }},
         {"--seed", [&](const char* v) { s.Seed = std::strtoull(v, nullptr, 10); }},
         {"--files", [&](const char* v) { s.Files = std::atoi(v); }},
         {"--max-bytes", [&](const char* v) { s.MaxBytes = std::strtoull(v, nullptr, 10); }},
         {"--dir", [&](const char* v) { s.Dir = v; }},
         {"--every-call", [&](const char* v) { s.EveryCall = std::atoi(v) != 0; }},
         {"--lacks", [&](const char* v) { s.Lacks = v; }},
         {"--image", [&](const char* v) { s.Image = v; }},
         {"--type", [&](const char* v) { s.Type = std::atoi(v); }}});
}

} // namespace

int main(int argc, char** argv) {
    // Each line as it is made, so that a long run shows its breaks while it goes on.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Settings settings;
    if (!Parse(argc, argv, settings)) {
        std::fprintf(stderr, "usage: tavik_crash_points [--trials N] [--seed S] [--files K] "
                             "[--max-bytes B] [--dir D] [--every-call 0|1] [--lacks WHAT] "
                             "[--image exfat|vfat] [--type T]\n");
        return 2;
    }
    fs::create_directories(settings.Dir);
    settings.Dir = fs::canonical(settings.Dir).string();
    const std::string top = settings.Dir;
    Counts counts;
    {
        MountedImage image;
        if (!settings.Image.empty()) {
            std::string why;
            if (!image.Mount(settings.Image, top, why)) {
                std::printf("SKIP: %s image: %s\n", settings.Image.c_str(), why.c_str());
                fs::remove_all(top);
                return kSkip;
            }
            settings.Dir = image.Folder();
        }
        for (int t = 0; t < settings.Trials; ++t) {
            Trial(settings, settings.Seed + static_cast<std::uint64_t>(t), counts);
        }
    }
    fs::remove_all(top);
    if (!settings.Image.empty()) {
        std::printf("crash points on a %s image\n", settings.Image.c_str());
    }
    std::printf("crash points: %d trials (seed %llu), %d killed, %d finished before the chosen "
                "call, %ld calls counted in the clean runs\n",
                counts.Trials, static_cast<unsigned long long>(settings.Seed), counts.Killed,
                counts.FinishedBeforeTheKill, counts.CallsCounted);
    std::printf("crash points: rules broken after the kill in %d trials, after the second run in "
                "%d; originals lost in %d trials\n",
                counts.CrashBroken, counts.RerunBroken, counts.Losses);
    return counts.CrashBroken + counts.RerunBroken > 0 ? 1 : 0;
}
