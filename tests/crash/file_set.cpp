#include "file_set.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <map>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

#include "convert/convert.h"
#include "tests/model/reference_converters.h"
#include "utf8_pairs.h"

namespace tavik::crash {
namespace fs = std::filesystem;
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

std::string Describe(const std::optional<Bytes>& bytes) {
    return bytes ? std::to_string(bytes->size()) + " bytes" : std::string("missing");
}

// The name a temporary stands for: ".NAME.XXXXXX.tavik-tmp" -> "NAME".
std::string TemporaryOf(std::string_view name) {
    constexpr std::string_view kEnd = ".tavik-tmp";
    name.remove_prefix(1);
    name.remove_suffix(kEnd.size());
    return std::string(name.substr(0, name.rfind('.')));
}

std::size_t SamePrefix(const Bytes& a, const Bytes& b) {
    std::size_t n = 0;
    while (n < a.size() && n < b.size() && a[n] == b[n]) {
        ++n;
    }
    return n;
}

// How far content that is neither the original nor the conversion agrees with each, and
// whether what follows is zeros (blocks that never reached the disk).
std::string HowItDiffers(const Bytes& now, const Bytes& original, const Bytes& conversion) {
    const std::size_t fromOriginal = SamePrefix(now, original);
    const std::size_t fromConversion = SamePrefix(now, conversion);
    const std::size_t from = std::max(fromOriginal, fromConversion);
    bool zeros = true;
    for (std::size_t i = from; i < now.size() && zeros; ++i) {
        zeros = now[i] == 0;
    }
    return " (the original's first " + std::to_string(fromOriginal) + " bytes, the conversion's " +
           "first " + std::to_string(fromConversion) + " of " + std::to_string(conversion.size()) +
           (zeros ? "; zeros after them)" : ")");
}

// What a listed file and its backup hold, and the start of a line about them.
struct Found {
    std::optional<Bytes> Now;
    std::optional<Bytes> Backup;
    std::string What;
};

Found Look(const std::string& folder, const FileCase& file) {
    Found found{
        ReadIfThere(folder + "/" + file.Name), ReadIfThere(folder + "/" + file.Name + ".bak"), {}};
    found.What =
        file.Name + " (" + Describe(found.Now) + ", .bak " + Describe(found.Backup) + "): ";
    return found;
}

bool IsAlreadyConverted(const FileCase& file, const ConvertOptions& options) {
    return file.OldBackup && Converted(options, *file.OldBackup) == file.Content;
}

// Names in the folder that are no listed FILE or FILE.bak: each must be a temporary, at most one
// for each file.
// False on a file system that gives every file the same permission bits (exFAT, FAT): a file
// made there 0600 does not stay so.
bool KeepsPermissionBits(const std::string& folder) {
    const std::string probe = folder + "/permission-probe";
    const int fd = ::open(probe.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return true;
    }
    struct stat st {};
    const bool kept =
        ::fchmod(fd, 0600) == 0 && ::fstat(fd, &st) == 0 && (st.st_mode & 0777) == 0600;
    ::close(fd);
    ::unlink(probe.c_str());
    return kept;
}

// One hidden file for FILE (its new content); for FILE.bak, where the file system has neither hard
// links nor an exchange of names, two: the copy of the original being made for it and the old
// backup waiting under a hidden name until the conversion stands.
int AllowedTemporaries(const std::string& forName) {
    return forName.ends_with(".bak") ? 2 : 1;
}

void CheckStrays(const std::string& folder, const std::vector<FileCase>& files,
                 std::vector<std::string>& problems) {
    std::set<std::string> known;
    for (const FileCase& file : files) {
        known.insert(file.Name);
        known.insert(file.Name + ".bak");
    }
    std::map<std::string, int> temporaries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (known.count(name) != 0) {
            continue;
        }
        if (name.starts_with(".fuse_hidden")) {
            // A user-space file system's own: libfuse keeps a file removed or replaced while
            // it is open under such a name until its last close (a cut copy may keep it).
            continue;
        }
        if (!IsTemporaryName(name)) {
            problems.push_back("a stray file that is no engine temporary: " + name);
        } else if (++temporaries[TemporaryOf(name)] > AllowedTemporaries(TemporaryOf(name))) {
            problems.push_back("more than " +
                               std::to_string(AllowedTemporaries(TemporaryOf(name))) +
                               " temporaries for " + TemporaryOf(name));
        }
    }
}

} // namespace

Bytes Converted(const ConvertOptions& options, const Bytes& in) {
    if (IsUtf8Pair(options.Type)) {
        if (options.Src != 0 || options.Dst != 0) {
            throw std::runtime_error("the UTF-8 pairs' oracle keeps line endings as they are");
        }
        return IconvConvert(options.Type, in);
    }
    return model::ModelConvert(options.Type, in, options.Src, options.Dst);
}

Bytes MakeText(std::mt19937_64& rng, std::size_t bytes, const ConvertOptions& options) {
    Bytes euc;
    std::uniform_int_distribution<int> kind(0, 9);
    // For the UTF-8 pairs only rows 16-46, where every cell holds a kanji: the arithmetic of the
    // window's pairs converts the unassigned cells of row 47 too, a table does not.
    const std::uint64_t kanjiRows = IsUtf8Pair(options.Type) ? 0x1F : 0x24;
    while (euc.size() < bytes) {
        const int k = kind(rng);
        if (k < 5) { // a kanji of rows 16-51 (16-46 for the UTF-8 pairs)
            euc.push_back(static_cast<std::uint8_t>(0xB0 + rng() % kanjiRows));
            euc.push_back(static_cast<std::uint8_t>(0xA1 + rng() % 0x5E));
        } else if (k < 7) { // hiragana
            euc.push_back(0xA4);
            euc.push_back(static_cast<std::uint8_t>(0xA1 + rng() % 0x53));
        } else if (k < 9) { // an ASCII word
            for (int i = 0; i < 5; ++i) {
                euc.push_back(static_cast<std::uint8_t>('a' + rng() % 26));
            }
            euc.push_back(' ');
        } else {
            euc.push_back('\n');
        }
    }
    if (options.Type == 0) {
        return euc;
    }
    if (IsUtf8Pair(options.Type)) {
        return FromEuc(options.Type, euc);
    }
    Bytes sjis = model::ModelEucToSjis(euc, 0, 0);
    sjis.pop_back(); // the end mark
    return sjis;
}

FileCase AlreadyConverted(std::string name, const Bytes& original, const ConvertOptions& options) {
    return FileCase{std::move(name), Converted(options, original), original};
}

Bytes ReadFile(const std::string& path) {
    auto bytes = ReadIfThere(path);
    if (!bytes) {
        Fail("read", path);
    }
    return *bytes;
}

std::optional<Bytes> ReadIfThere(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) {
            return std::nullopt;
        }
        Fail("open", path);
    }
    Bytes bytes;
    std::uint8_t buf[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0) {
            ::close(fd);
            Fail("read", path);
        }
        if (n == 0) {
            break;
        }
        bytes.insert(bytes.end(), buf, buf + n);
    }
    ::close(fd);
    return bytes;
}

void WriteFile(const std::string& path, const Bytes& bytes, unsigned mode) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        Fail("create", path);
    }
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) {
            ::close(fd);
            Fail("write", path);
        }
        done += static_cast<std::size_t>(n);
    }
    // A file system without permission bits of its own (FAT through FUSE) may not know chmod.
    if ((::fchmod(fd, mode) != 0 && errno != ENOSYS) || ::close(fd) != 0) {
        Fail("chmod", path);
    }
}

void LayFiles(const std::string& folder, const std::vector<FileCase>& files) {
    fs::create_directories(folder);
    for (const FileCase& file : files) {
        WriteFile(folder + "/" + file.Name, file.Content, file.Mode);
        if (file.OldBackup) {
            WriteFile(folder + "/" + file.Name + ".bak", *file.OldBackup);
        }
    }
}

std::vector<std::string> Paths(const std::string& folder, const std::vector<FileCase>& files) {
    std::vector<std::string> paths;
    for (const FileCase& file : files) {
        paths.push_back(folder + "/" + file.Name);
    }
    return paths;
}

std::vector<std::string> CheckAfterCrash(const std::string& folder,
                                         const std::vector<FileCase>& files,
                                         const ConvertOptions& options) {
    std::vector<std::string> problems;
    for (const FileCase& file : files) {
        const auto [now, backup, what] = Look(folder, file);
        if (IsAlreadyConverted(file, options)) {
            if (now != file.Content || backup != file.OldBackup) {
                problems.push_back(what + "an already converted file was changed");
            }
            continue;
        }
        const Bytes conversion = Converted(options, file.Content);
        if (!now) {
            problems.push_back(what + "FILE is missing");
        } else if (*now == conversion) {
            if (backup != file.Content) {
                problems.push_back(what + "FILE is converted but FILE.bak is not its original");
            }
        } else if (*now != file.Content) {
            problems.push_back(what + "FILE is neither its original nor its conversion" +
                               HowItDiffers(*now, file.Content, conversion));
        }
    }
    CheckStrays(folder, files, problems);
    return problems;
}

std::vector<std::string> CheckAfterRun(const std::string& folder,
                                       const std::vector<FileCase>& files,
                                       const ConvertOptions& options) {
    std::vector<std::string> problems;
    const bool keepsBits = KeepsPermissionBits(folder);
    for (const FileCase& file : files) {
        const auto [now, backup, what] = Look(folder, file);
        const bool already = IsAlreadyConverted(file, options);
        const Bytes wantFile = already ? file.Content : Converted(options, file.Content);
        const Bytes wantBackup = already ? *file.OldBackup : file.Content;
        if (now != wantFile) {
            problems.push_back(what + "FILE does not hold its conversion");
        }
        if (backup != wantBackup) {
            problems.push_back(what + "FILE.bak does not hold the original");
        }
        struct stat st {};
        if (keepsBits && ::lstat((folder + "/" + file.Name).c_str(), &st) == 0 &&
            (st.st_mode & 07777) != file.Mode) {
            problems.push_back(what + "the permission bits changed");
        }
    }
    CheckStrays(folder, files, problems);
    return problems;
}

bool IsTemporaryName(std::string_view name) {
    return IsEngineTempName(name);
}

} // namespace tavik::crash
