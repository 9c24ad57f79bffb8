/*
 * Makes each program's work folder and its file sets, where every converted file has an
 * unconverted source at the same index in a sibling folder named after it, and puts those files
 * back before each run. Restore renames a backup over its file where one exists, otherwise copying
 * from the source; Lay and Clear remove what a run left. SyncFileSystem flushes the set-up's
 * writes.
 */
#include "work_files.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>

#include "file_jobs.h"

namespace tavik::bench {
namespace {

namespace fs = std::filesystem;

// E.g. .../small gives .../small-sources, beside the folder rather than inside it.
fs::path SourcesOf(const fs::path& folder) {
    return folder.string() + "-sources";
}

// Lets RemoveWorkDir skip calling WorkDir, which would make the folder just to remove it.
bool workDirMade = false;

} // namespace

const fs::path& WorkDir() {
    static const fs::path dir = [] {
        const char* env = std::getenv("TAVIK_BENCH_DIR");
        fs::path made = env != nullptr && *env != '\0' ? fs::path(env)
                                                       : fs::temp_directory_path() / "tavik-bench";
        // The program's short name and process id keep two programs, or two runs of one, out of
        // each other's files.
        made /= std::string(program_invocation_short_name) + "-" + std::to_string(::getpid());
        fs::create_directories(made);
        workDirMade = true;
        return made;
    }();
    return dir;
}

void RemoveWorkDir() {
    if (workDirMade) {
        std::error_code ignored;
        fs::remove_all(WorkDir(), ignored);
    }
}

FileSet MakeSmallFiles(const fs::path& folder, std::size_t count, std::size_t bytes) {
    FileSet files{folder.string(), {}, {}};
    const fs::path sources = SourcesOf(folder);
    fs::create_directories(folder);
    fs::create_directories(sources);
    for (std::size_t i = 0; i < count; ++i) {
        char name[32];
        // Five zero-padded digits: 00000.txt to 19999.txt for 20,000 files, sorting in index order
        // while count stays below 100,000.
        std::snprintf(name, sizeof name, "%05zu.txt", i);
        files.Sources.push_back((sources / name).string());
        WriteJapaneseTextFile(files.Sources.back(), TextEncoding::EucJp, bytes, kTextSeed + i);
        files.Entries.push_back({(folder / name).string(), true});
    }
    return files;
}

FileSet MakeLargeFile(const fs::path& folder, std::uint64_t bytes, TextEncoding encoding) {
    FileSet files{folder.string(), {}, {}};
    const fs::path sources = SourcesOf(folder);
    fs::create_directories(folder);
    fs::create_directories(sources);
    files.Sources.push_back((sources / "large.txt").string());
    WriteJapaneseTextFile(files.Sources.back(), encoding, bytes);
    files.Entries.push_back({(folder / "large.txt").string(), true});
    return files;
}

void Lay(const FileSet& files) {
    Clear(files);
    for (std::size_t i = 0; i < files.Entries.size(); ++i) {
        // Sources[i] is the unconverted text of Entries[i]; both vectors are filled together, one
        // of each per file.
        CopyFile(files.Sources[i], files.Entries[i].Path);
    }
}

void Restore(const FileSet& files) {
    for (std::size_t i = 0; i < files.Entries.size(); ++i) {
        const std::string& path = files.Entries[i].Path;
        // The rename fails where the last run left no backup, as on the first run or for a file
        // left unchanged; then the file is replaced by a fresh copy of its source.
        if (::rename((path + ".bak").c_str(), path.c_str()) != 0) {
            fs::remove(path);
            CopyFile(files.Sources[i], path);
        }
    }
}

void Clear(const FileSet& files) {
    for (const TargetEntry& entry : files.Entries) {
        fs::remove(entry.Path + ".bak");
        fs::remove(entry.Path);
    }
}

void SyncFileSystem(const fs::path& folder) {
    // The folder is opened only to name its file system for syncfs; if it cannot be opened,
    // nothing is flushed and no error is raised.
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::syncfs(fd);
        ::close(fd);
    }
}

} // namespace tavik::bench
