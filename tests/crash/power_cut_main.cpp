// Power cuts: a batch runs on a file system image on a loop device; at a randomly chosen system
// call (the fault shim stops the child there) and a random pause after it, the block device is
// copied as it stands - the copy holds only what has reached the device, as after a cut. The copy
// is repaired as a boot would (journal replay), mounted, and checked: the rules of a crash
// (file_set.h), then the same list run again on the copy must leave what a clean run leaves.
// Once the batch has returned, the device is copied again, without any sync: nothing may be lost.
//
// The kernel may go on writing to the device while it is copied (journal commits, writeback):
// such a torn copy mixes blocks from before and after those writes, which no cut can leave, so a
// copy is taken again until no write reached the device while it was read. --torn-copies 1 checks
// the first copy whatever it is, and tells of each break whether its copy was torn. --keep D
// keeps each broken copy in D, as it was before the check touched it.
//
//   tavik_power_cut [--fs ext4|xfs|btrfs|exfat|vfat] [--trials N] [--seed S] [--files K]
//   [--max-bytes B]
//                   [--pause-ms M] [--dir D] [--torn-copies 0|1] [--keep D] [--type T]
//
// --type T cuts batches of the conversion T (3: Shift_JIS to UTF-8), line endings as they are,
// instead of one drawn from the window's two.
// Exits 77 with a line "SKIP: ..." where the machine refuses loop devices or mounts, 1 when a
// rule broke.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "child.h"
#include "file_set.h"
#include "loop_image.h"
#include "trial.h"

namespace {

using namespace tavik::crash;
namespace fs = std::filesystem;

constexpr int kSkip = 77;

struct Settings {
    std::string Fs = "ext4";
    int Trials = 6;
    std::uint64_t Seed = 1;
    int Files = 6;
    std::size_t MaxBytes = 64 * 1024;
    int PauseMs = 1500;
    std::string Dir = "/tmp/tavik-power-cut";
    int Type = -1; // the conversion of every trial; -1: drawn
    bool TornCopies = false;
    std::string Keep;
};

// How often a copy is taken again while the kernel keeps writing, and the pause between.
constexpr int kCopyAttempts = 300;
constexpr auto kCopyPause = std::chrono::milliseconds(20);

struct Counts {
    int Trials = 0;
    int CutsDuring = 0;
    int CutsAfter = 0;
    int Broken = 0;
    int Losses = 0;
    int Damaged = 0;     // copies the checker could not mend
    int TornCopies = 0;  // copies during which the device was written
    int BrokenTorn = 0;  // broken trials whose broken copy was torn (with --torn-copies 1)
    int BatchFailed = 0; // batches that did not do their work on the live file system
};

void SyncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

struct Checked {
    bool Broken = false;
    bool Lost = false;
    bool Torn = false; // broken on a torn copy
};

bool Lost(const std::vector<std::string>& problems) {
    for (const auto& p : problems) {
        if (p.find("stray") == std::string::npos && p.find("temporary") == std::string::npos &&
            p.find("permission") == std::string::npos) {
            return true;
        }
    }
    return false;
}

void Print(const char* when, std::uint64_t seed, long at, bool still,
           const std::vector<std::string>& problems) {
    for (const auto& problem : problems) {
        std::printf("BROKEN %s (trial seed %llu, cut at call %ld%s): %s\n", when,
                    static_cast<unsigned long long>(seed), at, still ? "" : ", a torn copy",
                    problem.c_str());
    }
}

// Copies the device; unless torn copies are asked for, again until the copy is of one moment.
// True when it is.
bool TakeCopy(const std::string& device, const std::string& copy, const Settings& settings,
              Counts& counts) {
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        if (CopyDevice(device, copy)) {
            return true;
        }
        ++counts.TornCopies;
        if (settings.TornCopies) {
            return false;
        }
        std::this_thread::sleep_for(kCopyPause);
    }
    throw std::runtime_error("the kernel never stopped writing to " + device);
}

void KeepBroken(const Settings& settings, const std::string& kept, std::uint64_t seed,
                const char* when) {
    if (settings.Keep.empty()) {
        return;
    }
    fs::create_directories(settings.Keep);
    const std::string to = settings.Keep + "/broken-" + std::to_string(seed) + "-" + when + ".img";
    fs::copy_file(kept, to, fs::copy_options::overwrite_existing);
    std::printf("kept the broken copy as %s\n", to.c_str());
}

// Mounts the copy, checks it, and for a cut during the batch runs the list again on it.
Checked CheckCopy(const FsKind& kind, const Settings& settings, const std::string& copy,
                  const std::string& trial, const std::vector<FileCase>& files,
                  const ConvertOptions& options, bool during, std::uint64_t seed, long at,
                  bool still, Counts& counts) {
    Checked checked;
    std::string why;
    const std::string pristine = copy + ".pristine";
    if (!settings.Keep.empty()) {
        fs::copy_file(copy, pristine, fs::copy_options::overwrite_existing);
    }
    auto device = LoopDevice::Attach(copy, why);
    if (!device) {
        throw std::runtime_error("attaching the copy: " + why);
    }
    if (RepairCopy(kind, device->Path()) >= 4) {
        ++counts.Damaged;
        std::printf("BROKEN (trial seed %llu, cut at call %ld%s): the checker could not mend the "
                    "copy\n",
                    static_cast<unsigned long long>(seed), at, still ? "" : ", a torn copy");
        checked.Broken = true;
        checked.Torn = !still;
        KeepBroken(settings, pristine, seed, during ? "during" : "after");
        return checked;
    }
    const std::string mnt = settings.Dir + "/copy-mnt";
    fs::create_directories(mnt);
    MountKind(kind, device->Path(), mnt, true);
    const std::string folder = mnt + "/" + trial;
    if (during) {
        const auto afterCut = CheckAfterCrash(folder, files, options);
        Print("after a cut during the batch", seed, at, still, afterCut);
        RunChild(BatchCommand(folder, files, options));
        const auto afterRun = CheckAfterRun(folder, files, options);
        Print("after the second run on the cut copy", seed, at, still, afterRun);
        checked.Broken = !afterCut.empty() || !afterRun.empty();
        checked.Lost = Lost(afterCut) || Lost(afterRun);
    } else {
        const auto afterReturn = CheckAfterRun(folder, files, options);
        Print("after a cut once the batch returned", seed, at, still, afterReturn);
        checked.Broken = !afterReturn.empty();
        checked.Lost = Lost(afterReturn);
    }
    Unmount(mnt);
    checked.Torn = checked.Broken && !still;
    if (checked.Broken) {
        KeepBroken(settings, pristine, seed, during ? "during" : "after");
    }
    fs::remove(pristine);
    return checked;
}

void Trial(const FsKind& kind, const Settings& settings, const std::string& mnt,
           const std::string& device, int t, Counts& counts) {
    const std::uint64_t seed = settings.Seed + static_cast<std::uint64_t>(t);
    std::mt19937_64 rng(seed);
    const ConvertOptions options = DrawOptions(rng, settings.Type);
    const auto files = DrawFiles(rng, settings.Files, settings.MaxBytes, options, false);
    const long calls = CountCalls(mnt + "/count", files, options, settings.Dir + "/calls.log");
    const std::string trial = "trial" + std::to_string(t);
    const std::string folder = mnt + "/" + trial;
    LayFiles(folder, files);
    SyncFolder(folder);
    ++counts.Trials;

    const long at =
        calls > 0 ? static_cast<long>(1 + rng() % static_cast<std::uint64_t>(calls)) : 1;
    ChildCommand command = BatchCommand(folder, files, options);
    command.Env["TAVIK_FAULT_AT"] = std::to_string(at);
    command.Env["TAVIK_FAULT_DO"] = "stop";
    RunningChild child(command);
    const std::string copy = settings.Dir + "/copy.img";
    Checked during;
    if (child.WaitStopped()) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(rng() % static_cast<std::uint64_t>(settings.PauseMs + 1)));
        const bool still = TakeCopy(device, copy, settings, counts);
        child.Continue();
        ++counts.CutsDuring;
        during =
            CheckCopy(kind, settings, copy, trial, files, options, true, seed, at, still, counts);
    }
    const ChildResult result = child.Finish();
    // The batch itself must have done its work on the live file system; otherwise a break of
    // the copies below says nothing about power cuts.
    const auto live = CheckAfterRun(folder, files, options);
    const bool failed = !result.Exited || result.ExitCode != 0 || !live.empty();
    if (failed) {
        ++counts.BatchFailed;
        std::printf(
            "BROKEN (trial seed %llu, cut at call %ld): the batch did not complete on the "
            "live file system (exit %d, signal %d): %s\n",
            static_cast<unsigned long long>(seed), at, result.ExitCode, result.Signal,
            result.Output.substr(result.Output.rfind('\n', result.Output.size() - 2) + 1).c_str());
        Print("on the live file system", seed, at, true, live);
    }
    const bool still = TakeCopy(device, copy, settings, counts);
    ++counts.CutsAfter;
    const Checked after =
        CheckCopy(kind, settings, copy, trial, files, options, false, seed, at, still, counts);
    counts.Broken += during.Broken || after.Broken || failed ? 1 : 0;
    counts.Losses += during.Lost || after.Lost ? 1 : 0;
    counts.BrokenTorn += (during.Broken || after.Broken) && (during.Torn || !during.Broken) &&
                                 (after.Torn || !after.Broken)
                             ? 1
                             : 0;
    fs::remove(copy);
    fs::remove_all(folder);
}

bool Parse(int argc, char** argv, Settings& s) {
    const auto number = [](const char* v) { return std::strtoull(v, nullptr, 10); };
    return ReadPairs(argc, argv,
                     {{"--fs", [&](const char* v) { s.Fs = v; }},
                      {"--trials", [&](const char* v) { s.Trials = std::atoi(v); }},
                      {"--seed", [&](const char* v) { s.Seed = number(v); }},
                      {"--files", [&](const char* v) { s.Files = std::atoi(v); }},
                      {"--max-bytes", [&](const char* v) { s.MaxBytes = number(v); }},
                      {"--pause-ms", [&](const char* v) { s.PauseMs = std::atoi(v); }},
                      {"--dir", [&](const char* v) { s.Dir = v; }},
                      {"--torn-copies", [&](const char* v) { s.TornCopies = std::atoi(v) != 0; }},
                      {"--keep", [&](const char* v) { s.Keep = v; }},
                      {"--type", [&](const char* v) { s.Type = std::atoi(v); }}});
}

int Run(Settings& settings) {
    std::string why;
    const auto stage = SetPowerCutStage(settings.Fs, settings.Dir, why);
    if (!stage) {
        std::printf("SKIP: %s\n", why.c_str());
        return kSkip;
    }
    settings.Dir = stage->Dir;
    const FsKind* const kind = &stage->Kind;
    Counts counts;
    for (int t = 0; t < settings.Trials; ++t) {
        Trial(*kind, settings, stage->Mnt, stage->Device.Path(), t, counts);
    }
    ClearPowerCutStage(*stage);
    std::printf("power cut on %s: %d trials (seed %llu), %d cuts during a batch, %d after it "
                "returned\n",
                kind->Name.c_str(), counts.Trials, static_cast<unsigned long long>(settings.Seed),
                counts.CutsDuring, counts.CutsAfter);
    std::printf("power cut on %s: rules broken in %d trials, originals or conversions lost in %d, "
                "copies the checker could not mend %d\n",
                kind->Name.c_str(), counts.Broken, counts.Losses, counts.Damaged);
    std::printf("power cut on %s: batches that did not complete on the live file system %d\n",
                kind->Name.c_str(), counts.BatchFailed);
    if (settings.TornCopies) {
        std::printf("power cut on %s: %d copies torn by the kernel's writes, checked as they "
                    "were; %d broken trials broke only on torn copies\n",
                    kind->Name.c_str(), counts.TornCopies, counts.BrokenTorn);
    } else {
        std::printf("power cut on %s: %d copies torn by the kernel's writes, each taken again\n",
                    kind->Name.c_str(), counts.TornCopies);
    }
    return counts.Broken > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    // Each line as it is made, so that a long run shows its breaks while it goes on.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Settings settings;
    if (!Parse(argc, argv, settings)) {
        std::fprintf(stderr, "usage: tavik_power_cut [--fs ext4|xfs|btrfs|exfat|vfat] [--trials N] "
                             "[--seed S] [--files K] [--max-bytes B] [--pause-ms M] [--dir D] "
                             "[--torn-copies 0|1] [--keep D] [--type T]\n");
        return 2;
    }
    try {
        return Run(settings);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavik_power_cut: %s\n", error.what());
        return 1;
    }
}
