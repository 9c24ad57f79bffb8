// Power cuts of the restore: converted files on a file system image on a loop device are
// restored; at a randomly chosen system call of the restore (the fault shim stops the child
// there) and a random pause after it, the block device is copied as it stands, which holds only
// what has reached the device, as after a cut. The copy is repaired as a boot would, mounted, and
// checked: each FILE is its conversion with its original in FILE.bak, or its original with no
// FILE.bak, never missing; a second restore on the copy then finishes. Once the restore has
// returned, the device is copied again without any sync: every file must be restored there.
//
//   tavik_restore_power_cut [--fs ext4|xfs|btrfs] [--trials N] [--seed S] [--files K]
//                           [--pause-ms M] [--dir D]
//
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
#include "convert/convert.h"
#include "file_set.h"
#include "loop_image.h"
#include "trial.h"

namespace {

using namespace tavik::crash;
namespace fs = std::filesystem;

constexpr int kSkip = 77;
constexpr int kCopyAttempts = 300;
constexpr auto kCopyPause = std::chrono::milliseconds(20);

struct Settings {
    std::string Fs = "ext4";
    int Trials = 4;
    std::uint64_t Seed = 1;
    int Files = 5;
    int PauseMs = 1000;
    std::string Dir = "/tmp/tavik-restore-power-cut";
};

class QuietSink : public tavik::StatusSink {
public:
    void SetState(const std::string&) override {}
    void SetFile(const std::string&) override {}
    void Repaint() override {}
};

// The files of one trial, by name: the original and the conversion the batch wrote.
struct TrialFiles {
    std::vector<std::string> Names;
    std::vector<Bytes> Original;
    std::vector<Bytes> Conversion;
};

void SyncWhole(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

// Lays the originals in `folder` and converts them with the batch, durably.
TrialFiles LayConverted(const std::string& folder, std::mt19937_64& rng, int count,
                        const ConvertOptions& options) {
    fs::remove_all(folder);
    fs::create_directories(folder);
    TrialFiles files;
    std::vector<tavik::TargetEntry> entries;
    for (int i = 0; i < count; ++i) {
        const std::string name = "f" + std::to_string(i) + ".txt";
        files.Names.push_back(name);
        files.Original.push_back(MakeText(rng, 100 + rng() % 20000, options));
        WriteFile(folder + "/" + name, files.Original.back());
        entries.push_back({folder + "/" + name, true});
    }
    QuietSink sink;
    tavik::ConvertBatch(entries, options.Type, options.Src, options.Dst, sink);
    for (const std::string& name : files.Names) {
        files.Conversion.push_back(ReadFile(folder + "/" + name));
    }
    SyncWhole(folder);
    return files;
}

ChildCommand RestoreCommand(const std::string& folder, const TrialFiles& files,
                            const ConvertOptions& options) {
    ChildCommand command;
    command.Argv = {DriverPath(), "--restore",
                    "--type",     std::to_string(options.Type),
                    "--src",      std::to_string(options.Src),
                    "--dst",      std::to_string(options.Dst)};
    for (const std::string& name : files.Names) {
        command.Argv.push_back(folder + "/" + name);
    }
    command.Env = {{"LD_PRELOAD", ShimPath()},
                   {"TAVIK_FAULT_DIR", folder},
                   {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    return command;
}

// What breaks the rules in `folder`; with `restored`, every file must hold its original.
std::vector<std::string> Check(const std::string& folder, const TrialFiles& files, bool restored) {
    std::vector<std::string> broken;
    for (std::size_t i = 0; i < files.Names.size(); ++i) {
        const std::string& name = files.Names[i];
        const auto file = ReadIfThere(folder + "/" + name);
        const auto backup = ReadIfThere(folder + "/" + name + ".bak");
        if (!file) {
            broken.push_back(name + " is missing");
        } else if (*file == files.Original[i]) {
            if (backup) {
                broken.push_back(name + " is its original, and FILE.bak is still there");
            }
        } else if (*file == files.Conversion[i] && !restored) {
            if (!backup || *backup != files.Original[i]) {
                broken.push_back(name + " is its conversion, and FILE.bak is not its original");
            }
        } else {
            broken.push_back(name + (restored ? " is not restored"
                                              : " is neither its original "
                                                "nor its conversion"));
        }
    }
    return broken;
}

bool TakeCopy(const std::string& device, const std::string& copy) {
    for (int attempt = 0; attempt < kCopyAttempts; ++attempt) {
        if (CopyDevice(device, copy)) {
            return true;
        }
        std::this_thread::sleep_for(kCopyPause);
    }
    throw std::runtime_error("the kernel never stopped writing to " + device);
}

// Mounts the copy and checks the trial's folder there; for a cut during the restore, restores
// again on the copy and checks that everything is restored.
int CheckCopy(const FsKind& kind, const Settings& settings, const std::string& copy,
              const std::string& trial, const TrialFiles& files, const ConvertOptions& options,
              bool during, const std::string& what) {
    std::string why;
    auto device = LoopDevice::Attach(copy, why);
    if (!device) {
        throw std::runtime_error("attaching the copy: " + why);
    }
    if (RepairCopy(kind, device->Path()) >= 4) {
        std::printf("BROKEN %s: the checker could not mend the copy\n", what.c_str());
        return 1;
    }
    const std::string mnt = settings.Dir + "/copy-mnt";
    fs::create_directories(mnt);
    MountKind(kind, device->Path(), mnt, true);
    const std::string folder = mnt + "/" + trial;
    std::vector<std::string> broken = Check(folder, files, !during);
    if (during) {
        RunChild(RestoreCommand(folder, files, options));
        for (const std::string& line : Check(folder, files, true)) {
            broken.push_back("after a second restore on the copy: " + line);
        }
    }
    Unmount(mnt);
    for (const std::string& line : broken) {
        std::printf("BROKEN %s: %s\n", what.c_str(), line.c_str());
    }
    return broken.empty() ? 0 : 1;
}

// One trial; the number of rules broken.
int Trial(const FsKind& kind, const Settings& settings, const std::string& mnt,
          const std::string& device, int t, int& cutsDuring) {
    const std::uint64_t seed = settings.Seed + static_cast<std::uint64_t>(t);
    std::mt19937_64 rng(seed);
    const ConvertOptions options = DrawOptions(rng);
    const std::string trial = "trial" + std::to_string(t);
    const std::string folder = mnt + "/" + trial;

    // The calls of a clean restore of the same files, counted on a copy of them.
    std::mt19937_64 countRng = rng;
    const std::string count = mnt + "/count";
    const TrialFiles counted = LayConverted(count, countRng, settings.Files, options);
    const std::string log = settings.Dir + "/calls.log";
    fs::remove(log);
    ChildCommand countCommand = RestoreCommand(count, counted, options);
    countCommand.Env["TAVIK_FAULT_LOG"] = log;
    RunChild(countCommand);
    fs::remove_all(count);
    long calls = 0;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
        calls += line.starts_with("fault ") ? 0 : 1;
    }

    const TrialFiles files = LayConverted(folder, rng, settings.Files, options);
    const long at =
        calls > 0 ? static_cast<long>(1 + rng() % static_cast<std::uint64_t>(calls)) : 1;
    const std::string what = "(trial seed " + std::to_string(seed) + ", cut at call " +
                             std::to_string(at) + " of " + std::to_string(calls) + ")";
    ChildCommand command = RestoreCommand(folder, files, options);
    command.Env["TAVIK_FAULT_AT"] = std::to_string(at);
    command.Env["TAVIK_FAULT_DO"] = "stop";
    RunningChild child(command);
    const std::string copy = settings.Dir + "/copy.img";
    int broken = 0;
    if (child.WaitStopped()) {
        std::this_thread::sleep_for(
            std::chrono::milliseconds(rng() % static_cast<std::uint64_t>(settings.PauseMs + 1)));
        TakeCopy(device, copy);
        child.Continue();
        ++cutsDuring;
        broken += CheckCopy(kind, settings, copy, trial, files, options, true,
                            "during the restore " + what);
    }
    const ChildResult result = child.Finish();
    const auto live = Check(folder, files, true);
    if (!result.Exited || result.ExitCode != 0 || !live.empty()) {
        std::printf("BROKEN %s: the restore did not complete on the live file system (exit %d, "
                    "signal %d)\n",
                    what.c_str(), result.ExitCode, result.Signal);
        ++broken;
    }
    TakeCopy(device, copy);
    broken +=
        CheckCopy(kind, settings, copy, trial, files, options, false, "once it returned " + what);
    fs::remove(copy);
    fs::remove_all(folder);
    return broken;
}

bool Parse(int argc, char** argv, Settings& s) {
    return ReadPairs(argc, argv,
                     {{"--fs", [&](const char* v) { s.Fs = v; }},
                      {"--trials", [&](const char* v) { s.Trials = std::atoi(v); }},
                      {"--seed", [&](const char* v) { s.Seed = std::strtoull(v, nullptr, 10); }},
                      {"--files", [&](const char* v) { s.Files = std::atoi(v); }},
                      {"--pause-ms", [&](const char* v) { s.PauseMs = std::atoi(v); }},
                      {"--dir", [&](const char* v) { s.Dir = v; }}});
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
    int broken = 0;
    int cutsDuring = 0;
    for (int t = 0; t < settings.Trials; ++t) {
        broken +=
            Trial(*kind, settings, stage->Mnt, stage->Device.Path(), t, cutsDuring) > 0 ? 1 : 0;
    }
    ClearPowerCutStage(*stage);
    std::printf("restore power cut on %s: %d trials (seed %llu), %d cuts during a restore, %d "
                "after it returned; rules broken in %d trials\n",
                kind->Name.c_str(), settings.Trials, static_cast<unsigned long long>(settings.Seed),
                cutsDuring, settings.Trials, broken);
    return broken > 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    Settings settings;
    if (!Parse(argc, argv, settings)) {
        std::fprintf(stderr, "usage: tavik_restore_power_cut [--fs ext4|xfs|btrfs] [--trials N] "
                             "[--seed S] [--files K] [--pause-ms M] [--dir D]\n");
        return 2;
    }
    try {
        return Run(settings);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "tavik_restore_power_cut: %s\n", error.what());
        return 1;
    }
}
