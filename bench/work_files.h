#pragma once
// The files the benchmark programs convert: a work folder of each program's own, sets of
// generated EUC-JP files converted in place, and laying them out again before each timed run.
// Each function throws std::runtime_error (or std::filesystem::filesystem_error) when a file
// cannot be written.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "convert/convert.h"
#include "japanese_text.h"

namespace tavik::bench {

// The program's own folder for its files, PROGRAM-PID in $TAVIK_BENCH_DIR (default: tavik-bench
// in the system's temporary folder), made on first use.
const std::filesystem::path& WorkDir();

// Removes the program's folder and everything in it, if it was made.
void RemoveWorkDir();

// Files converted in place, each with an unconverted copy to lay it out again from.
struct FileSet {
    std::string Folder;               // holds the files converted in place
    std::vector<TargetEntry> Entries; // those files, ticked
    std::vector<std::string> Sources; // the unconverted text of each entry, one file each
};

// The set of `count` files of `bytes` bytes of EUC-JP text, 00000.txt, 00001.txt, ... in
// `folder` (the text of file i from seed kTextSeed + i): their unconverted copies are written to
// `folder`-sources, the files themselves by Lay.
FileSet MakeSmallFiles(const std::filesystem::path& folder, std::size_t count, std::size_t bytes);

// The set of one file large.txt of `bytes` bytes of text (seed kTextSeed) in `folder`: its
// unconverted copy is written to `folder`-sources, the file itself by Lay.
FileSet MakeLargeFile(const std::filesystem::path& folder, std::uint64_t bytes,
                      TextEncoding encoding = TextEncoding::EucJp);

// Every file back to its unconverted text, with no backup beside it.
void Lay(const FileSet& files);

// Every file back to its unconverted text by renaming its backup over it, where the last run
// left one (a converted file's backup is its text before the run); the others as Lay does. Frees
// only the converted content and writes nothing, so that the memory a timed run allocates was
// freed just before it rather than long ago.
void Restore(const FileSet& files);

// Removes the files converted in place and their backups; their sources stay for the next Lay.
void Clear(const FileSet& files);

// Writes out everything cached for the file system that holds `folder` (syncfs), so that a
// timed run does not pay for the writes of the set-up before it.
void SyncFileSystem(const std::filesystem::path& folder);

} // namespace tavik::bench
