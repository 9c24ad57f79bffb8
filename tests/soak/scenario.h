#pragma once
// One randomized run of the soak: a folder of files with hostile names, old backups, read-only
// files and backups, folders, links, repeated entries and entries whose file has vanished, plus
// the list of entries, the ticks and the options for one CONVERT.

#include <cstdint>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "tests/model/folder_model.h"

namespace tavik::soak {

struct ScenarioSize {
    int Files = 300;
    std::uint64_t MaxFileBytes = 4 << 20;
};

// What the folder was built with, by kind; ticked or not.
struct Planted {
    std::uint64_t ReadOnlyFiles = 0;
    std::uint64_t ReadOnlyBackups = 0;
    std::uint64_t FolderBackups = 0; // PATH.bak is a folder
    std::uint64_t OldBackups = 0;
    std::uint64_t ListedBackups = 0; // PATH.bak is a file of its own in the list
    std::uint64_t Vanished = 0;
    std::uint64_t DanglingLinks = 0;
    std::uint64_t LongNames = 0; // the backup's name would be longer than a name can be
    std::uint64_t Links = 0;
    std::uint64_t Repeats = 0; // a second entry, spelled otherwise
    std::uint64_t Folders = 0; // folder entries
    void Add(const Planted& other);
};

struct Scenario {
    std::vector<TargetEntry> Entries;     // absolute paths under the run's folder
    std::vector<model::ModelEntry> Model; // the same, relative to it
    ConvertType Direction = 0;
    EolKind SrcEol = 0;
    EolKind DstEol = 0;
    std::uint64_t TickedBytes = 0; // bytes of the files that ticked entries name
    Planted Faults;
};

// Builds the folder `top` (which must exist and be empty) and the run over it.
Scenario BuildScenario(const std::filesystem::path& top, std::mt19937_64& rng,
                       const ScenarioSize& size);

// Random text of `bytes` bytes: Japanese in EUC-JP (direction 0) or Shift_JIS, with ASCII words,
// line endings and now and then a byte that fits no pattern.
std::vector<std::uint8_t> JapaneseText(std::mt19937_64& rng, int encoding, std::size_t bytes);

} // namespace tavik::soak
