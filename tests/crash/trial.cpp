/*
 * Helpers the crash-test programs share. They draw a trial's options and files from one seeded
 * generator, build the command that runs the batch driver under the fault shim, count the calls a
 * fault-free run makes so that a fault point can be drawn among them, and read "--name value"
 * arguments. Because each draw takes from the generator in a fixed order, one seed reproduces a
 * whole trial.
 */
#include "trial.h"

#include <filesystem>
#include <fstream>

namespace tavik::crash {

namespace fs = std::filesystem;

ConvertOptions DrawOptions(std::mt19937_64& rng) {
    ConvertOptions options;
    options.Type = static_cast<int>(rng() % 2);
    options.Src = static_cast<int>(rng() % 4);
    options.Dst = static_cast<int>(rng() % 4);
    return options;
}

ConvertOptions DrawOptions(std::mt19937_64& rng, int type) {
    // The full draw happens before the override, so the generator advances the same way whether or
    // not `type` is fixed, and later draws from it stay alike.
    ConvertOptions options = DrawOptions(rng);
    if (type >= 0) {
        options = ConvertOptions{type, 0, 0};
    }
    return options;
}

std::vector<FileCase> DrawFiles(std::mt19937_64& rng, int count, std::size_t maxBytes,
                                const ConvertOptions& options, bool mixedModes) {
    std::vector<FileCase> files;
    std::uniform_int_distribution<std::size_t> size(0, maxBytes);
    for (int i = 0; i < count; ++i) {
        FileCase file{"file" + std::to_string(i) + ".txt", MakeText(rng, size(rng), options), {}};
        if (rng() % 2 == 0) {
            file.OldBackup = MakeText(rng, size(rng) / 4, options);
        }
        if (mixedModes) {
            file.Mode = rng() % 3 == 0 ? 0600 : 0644;
        }
        files.push_back(std::move(file));
    }
    // It is appended after the loop, so the result holds count + 1 files, with the already
    // converted one last.
    files.push_back(AlreadyConverted("done.txt", MakeText(rng, size(rng), options), options));
    return files;
}

ChildCommand BatchCommand(const std::string& folder, const std::vector<FileCase>& files,
                          const ConvertOptions& options, const std::string& lacks) {
    ChildCommand command;
    command.Argv = {DriverPath(),
                    "--type",
                    std::to_string(options.Type),
                    "--src",
                    std::to_string(options.Src),
                    "--dst",
                    std::to_string(options.Dst)};
    for (const auto& path : Paths(folder, files)) {
        command.Argv.push_back(path);
    }
    command.Env = {{"LD_PRELOAD", ShimPath()},
                   {"TAVIK_FAULT_DIR", folder},
                   {"ASAN_OPTIONS", "verify_asan_link_order=0"}};
    if (!lacks.empty()) {
        command.Env["TAVIK_FAULT_FS"] = lacks;
    }
    return command;
}

long CountCalls(const std::string& folder, const std::vector<FileCase>& files,
                const ConvertOptions& options, const std::string& log, const std::string& lacks) {
    fs::remove_all(folder);
    LayFiles(folder, files);
    // The old log goes first so that lines from an earlier run do not add to this count.
    fs::remove(log);
    ChildCommand command = BatchCommand(folder, files, options, lacks);
    command.Env["TAVIK_FAULT_LOG"] = log;
    RunChild(command);
    fs::remove_all(folder);
    std::ifstream in(log);
    long n = 0;
    for (std::string line; std::getline(in, line);) {
        n += line.starts_with("fault ") ? 0 : 1;
    }
    return n;
}

bool ReadPairs(int argc, char** argv,
               const std::map<std::string, std::function<void(const char*)>>& take) {
    // With the program name in argv[0], whole pairs leave argc odd: "prog --fs ext4" gives 3. An
    // even count means a name without its value.
    if (argc % 2 != 1) {
        return false;
    }
    for (int i = 1; i + 1 < argc; i += 2) {
        const auto found = take.find(argv[i]);
        if (found == take.end()) {
            return false;
        }
        // A repeated name calls its setter again, so the last value wins.
        found->second(argv[i + 1]);
    }
    return true;
}

} // namespace tavik::crash
