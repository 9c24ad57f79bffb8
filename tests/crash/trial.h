#pragma once
// What the crash-point and power-cut programs share: a trial's options and files drawn from its
// seed, the command that runs the batch over them under the fault shim, the number of calls a
// clean run makes, and the reading of "--name value" command lines.

#include <cstdint>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "child.h"
#include "file_set.h"

namespace tavik::crash {

// A direction and line endings.
ConvertOptions DrawOptions(std::mt19937_64& rng);
// The same, drawn alike, but for `type` when it is not -1: that conversion, line endings as they
// are (the UTF-8 pairs' oracle keeps them).
ConvertOptions DrawOptions(std::mt19937_64& rng, int type);

// `count` files of up to `maxBytes` (about half with an old backup; with `mixedModes` a third
// private, 0600), then one that an earlier run converted, which the batch must leave alone.
std::vector<FileCase> DrawFiles(std::mt19937_64& rng, int count, std::size_t maxBytes,
                                const ConvertOptions& options, bool mixedModes);

// The batch driver over the files in `folder`, under the fault shim counting calls there;
// `lacks` is what the shim makes the folder's file system lack (TAVIK_FAULT_FS, "" for nothing).
ChildCommand BatchCommand(const std::string& folder, const std::vector<FileCase>& files,
                          const ConvertOptions& options, const std::string& lacks = {});

// Lays the files in `folder`, runs the batch once without faults with its calls logged to `log`,
// and removes the folder again: how many calls a run makes.
long CountCalls(const std::string& folder, const std::vector<FileCase>& files,
                const ConvertOptions& options, const std::string& log,
                const std::string& lacks = {});

// Reads "--name value" pairs; false for a name not in `take` or a name without a value.
bool ReadPairs(int argc, char** argv,
               const std::map<std::string, std::function<void(const char*)>>& take);

} // namespace tavik::crash
