/*
 * Builds one random soak scenario on disk: a folder tree, files with awkward names and Japanese or
 * random content, and the situations that make a batch stop, each counted in Faults. Builder
 * creates the folders, then the files with their backups, then links and folder entries, shuffles
 * all entries, ticks them, and only then deletes the files meant to vanish, so the list still
 * names them. Each entry goes to Entries as a path under the top folder and to Model as the
 * relative spelling, with the bytes of ticked entries summed in TickedBytes.
 */
#include "scenario.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <set>
#include <stdexcept>

#include <sys/stat.h>
#include <unistd.h>

namespace tavik::soak {
namespace fs = std::filesystem;

// Sums the counts field by field, so totals over many scenarios can be kept.
void Planted::Add(const Planted& other) {
    ReadOnlyFiles += other.ReadOnlyFiles;
    ReadOnlyBackups += other.ReadOnlyBackups;
    FolderBackups += other.FolderBackups;
    OldBackups += other.OldBackups;
    ListedBackups += other.ListedBackups;
    Vanished += other.Vanished;
    DanglingLinks += other.DanglingLinks;
    LongNames += other.LongNames;
    Links += other.Links;
    Repeats += other.Repeats;
    Folders += other.Folders;
}

namespace {

using Bytes = std::vector<std::uint8_t>;
using Rng = std::mt19937_64;

constexpr std::size_t kNameMaxBytes = 255;

// Both bounds are inclusive: Pick(rng, 0, 1) returns 0 or 1.
int Pick(Rng& rng, int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}
bool Chance(Rng& rng, double p) {
    return std::bernoulli_distribution(p)(rng);
}

const std::vector<std::string> kFolders = {"sub",      "deep",   "deep/er", "deep/er/still",
                                           "フォルダ", "sp ace", "-dash",   "\xA4\xA2\xA4\xA4"};

// Name stems that break naive handling: spaces, quotes, dashes, shell characters, UTF-8 Japanese,
// EUC-JP and Shift_JIS bytes (95 5C has a backslash as its second byte), bytes no UTF-8 has, a
// tab and a newline.
const std::vector<std::string> kStems = {
    "plain",
    "with space",
    " leading space",
    "trailing space ",
    "it's",
    "\"quoted\"",
    "-n",
    "--rf",
    "-",
    "*?[x]",
    "$HOME",
    "日本語のファイル",
    "\xA4\xA2\xA4\xA4\xA4\xA6",
    "\x82\xA0\x95\x5C",
    "\xFF\xFE\x80",
    "tab\there",
    "new\nline",
    ".hidden",
    "..dots",
    "a\\b",
};
const std::vector<std::string> kExtensions = {"", ".txt", ".TXT", ".c", ".bak.txt", ".1A"};

void Append(Bytes& out, std::initializer_list<int> bytes) {
    for (const int b : bytes) {
        out.push_back(static_cast<std::uint8_t>(b));
    }
}

// Style 0 is CR+LF, 1 is CR, 2 is LF; style 3 picks one of those anew for each line end.
void AppendLineEnd(Rng& rng, Bytes& out, int style) {
    const int kind = style == 3 ? Pick(rng, 0, 2) : style;
    if (kind == 0) {
        Append(out, {0x0D, 0x0A});
    } else if (kind == 1) {
        Append(out, {0x0D});
    } else {
        Append(out, {0x0A});
    }
}

void AppendEucChar(Rng& rng, Bytes& out) {
    switch (Pick(rng, 0, 5)) {
    case 0: // hiragana and katakana rows
        Append(out, {Pick(rng, 0xA4, 0xA5), Pick(rng, 0xA1, 0xF6)});
        break;
    case 1: // half-width katakana after SS2
        Append(out, {0x8E, Pick(rng, 0xA1, 0xDF)});
        break;
    case 2: // JIS X 0212 after SS3
        Append(out, {0x8F, Pick(rng, 0xA1, 0xFE), Pick(rng, 0xA1, 0xFE)});
        break;
    // Cases 3, 4 and 5 all land here, so half of the characters are two bytes from A1 to FE.
    default: // symbols and kanji, unassigned cells too
        Append(out, {Pick(rng, 0xA1, 0xFE), Pick(rng, 0xA1, 0xFE)});
    }
}

void AppendSjisChar(Rng& rng, Bytes& out) {
    switch (Pick(rng, 0, 4)) {
    case 0: // half-width katakana
        Append(out, {Pick(rng, 0xA1, 0xDF)});
        break;
    case 1:
        Append(out, {Pick(rng, 0xE0, 0xFC), Pick(rng, 0x40, 0xFC)});
        break;
    default:
        // Cases 2, 3 and 4 land here, so three in five characters have a lead byte from 81 to 9F.
        Append(out, {Pick(rng, 0x81, 0x9F), Pick(rng, 0x40, 0xFC)});
    }
}

} // namespace

Bytes JapaneseText(Rng& rng, int encoding, std::size_t bytes) {
    Bytes out;
    // A token added while the size is below `bytes` adds at most 9 bytes (8 letters and a space),
    // so the result never passes bytes + 8 and the reserve holds it.
    out.reserve(bytes + 8);
    const int lineStyle = Pick(rng, 0, 3);
    while (out.size() < bytes) {
        // Out of 100: 45 give a character, 35 a word of letters, 15 a line end and 5 any single
        // byte.
        const int token = Pick(rng, 0, 99);
        if (token < 45) {
            encoding == 0 ? AppendEucChar(rng, out) : AppendSjisChar(rng, out);
        } else if (token < 80) {
            for (int n = Pick(rng, 1, 8); n > 0; --n) {
                out.push_back(static_cast<std::uint8_t>(Pick(rng, 'a', 'z')));
            }
            out.push_back(' ');
        } else if (token < 95) {
            AppendLineEnd(rng, out, lineStyle);
        } else {
            out.push_back(static_cast<std::uint8_t>(Pick(rng, 0, 255)));
        }
    }
    // Cuts back to the exact size, which may split a character or a CR+LF at the end.
    out.resize(bytes);
    return out;
}

namespace {

// Picks a size band, then a size spread evenly on a log scale within it, so small sizes are as
// likely as large ones within a band.
std::size_t FileSize(Rng& rng, std::uint64_t maxBytes) {
    const int kind = Pick(rng, 0, 99);
    double low;
    double high;
    // Out of 100: 8 empty, 37 up to 4 KiB, 35 up to 128 KiB, 15 up to 1 MiB, 5 up to maxBytes.
    if (kind < 8) {
        return 0;
    } else if (kind < 45) {
        low = 1, high = 4096;
    } else if (kind < 80) {
        low = 4096, high = 128 << 10;
    } else if (kind < 95) {
        low = 128 << 10, high = 1 << 20;
    } else {
        low = 1 << 20, high = static_cast<double>(maxBytes);
    }
    high = std::min(high, static_cast<double>(maxBytes));
    low = std::min(low, high);
    // Log-uniform: in the 1 to 4096 band half the sizes fall below 64, the square root of 4096.
    const double logSize =
        std::uniform_real_distribution<double>(std::log(low), std::log(high))(rng);
    return static_cast<std::size_t>(std::exp(logSize));
}

Bytes Content(Rng& rng, ConvertType direction, std::uint64_t maxBytes) {
    const std::size_t size = FileSize(rng, maxBytes);
    // Out of 10: 6 give text in the direction's source encoding (EUC-JP for direction 0), 2 in the
    // other encoding, 2 random bytes.
    const int kind = Pick(rng, 0, 9);
    Bytes bytes;
    if (kind < 6) {
        bytes = JapaneseText(rng, direction == 0 ? 0 : 1, size);
    } else if (kind < 8) {
        bytes = JapaneseText(rng, direction == 0 ? 1 : 0, size);
    } else {
        bytes.resize(size);
        for (auto& b : bytes) {
            b = static_cast<std::uint8_t>(rng());
        }
    }
    // One nonempty file in five ends in 1A.
    if (!bytes.empty() && Chance(rng, 0.2)) {
        bytes.back() = 0x1A;
    }
    return bytes;
}

void WriteFile(const fs::path& path, const Bytes& bytes, mode_t mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + path.string());
        }
    }
    if (::chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("cannot chmod " + path.string());
    }
}

// Meant for one Build call: Build moves scenario_ out.
class Builder {
public:
    Builder(const fs::path& top, Rng& rng, const ScenarioSize& size)
        : top_(top), rng_(rng), size_(size) {}

    Scenario Build() {
        scenario_.Direction = Pick(rng_, 0, 1);
        scenario_.SrcEol = Pick(rng_, 0, 3);
        scenario_.DstEol = Pick(rng_, 0, 3);
        for (const auto& folder : kFolders) {
            fs::create_directories(top_ / folder);
            used_.insert(folder);
        }
        // "linkdir" points at "sub"; OtherSpelling uses it to spell paths under sub another way.
        fs::create_directory_symlink("sub", top_ / "linkdir");
        used_.insert("linkdir");
        for (int i = 0; i < size_.Files; ++i) {
            AddFile(i);
        }
        AddLinks();
        AddFolderEntries();
        // Shuffled before ticking, so the order of entries in the list is random and not that of
        // creation.
        std::shuffle(items_.begin(), items_.end(), rng_);
        Tick();
        // Removed after Tick has recorded the entries, so the list names files that are gone.
        for (const auto& rel : vanishing_) {
            fs::remove(top_ / rel);
        }
        return std::move(scenario_);
    }

private:
    struct Item {
        // Kept as a plain string and joined to the top folder as text, so spellings such as "./"
        // and "//" reach the entry unchanged.
        std::string Rel; // as the entry spells it, relative to the top folder
        bool Hazard;     // would stop the command
        // Size in bytes, summed into TickedBytes when the entry is ticked; links and folders count
        // 0.
        std::uint64_t Bytes;
    };

    // Tries random folders, stems and extensions until the relative path and its ".bak" name are
    // both free, then reserves both, so no later file takes another file's backup name.
    std::string NewName(int serial, bool tooLong) {
        for (;;) {
            const std::string& folder =
                kFolders[Pick(rng_, 0, static_cast<int>(kFolders.size()) - 1)];
            const bool inTop = Chance(rng_, 0.4);
            std::string name = kStems[Pick(rng_, 0, static_cast<int>(kStems.size()) - 1)] + " " +
                               std::to_string(serial);
            // With tooLong the name is 252 to 255 bytes, so name plus ".bak" passes the 255-byte
            // limit; the chance-long ones stop at 251, and 251 + 4 = 255 still fits.
            if (tooLong || Chance(rng_, 0.03)) {
                const std::size_t length = tooLong ? Pick(rng_, kNameMaxBytes - 3, kNameMaxBytes)
                                                   : Pick(rng_, 200, kNameMaxBytes - 4);
                while (name.size() < length) {
                    name += "長い名前";
                }
                // The phrase is cut by bytes, so the last character may be split.
                name.resize(length);
            } else {
                name += kExtensions[Pick(rng_, 0, static_cast<int>(kExtensions.size()) - 1)];
            }
            const std::string rel = inTop ? name : folder + "/" + name;
            if (used_.count(rel) != 0 || used_.count(rel + ".bak") != 0) {
                continue;
            }
            // A name that looks like another file's backup keeps that other name free.
            if (rel.size() > 4 && rel.ends_with(".bak")) {
                used_.insert(rel.substr(0, rel.size() - 4));
            }
            used_.insert(rel);
            used_.insert(rel + ".bak");
            return rel;
        }
    }

    // The same path again, as it was or written another way: "./", "dir/../dir/", "//", or
    // through the folder link.
    std::string OtherSpelling(const std::string& rel) {
        const auto slash = rel.find('/');
        switch (Pick(rng_, 0, 4)) {
        case 0:
            // Case 1 turns "deep/er/x" into "deep/../deep/er/x", case 2 into "deep//er/x"; a name
            // in the top folder gets "sub/../" or a leading "/", the latter giving a double slash
            // once joined to the top folder.
            return "./" + rel;
        case 1:
            if (slash != std::string::npos) {
                const std::string first = rel.substr(0, slash);
                return first + "/../" + rel;
            }
            return "sub/../" + rel;
        case 2:
            return slash == std::string::npos ? "/" + rel
                                              : rel.substr(0, slash) + "//" + rel.substr(slash + 1);
        case 3:
            return rel;
        default:
            if (rel.starts_with("sub/")) {
                return "linkdir/" + rel.substr(4);
            }
            return "./" + rel;
        }
    }

    void AddFile(int serial) {
        // Out of 1000: below 8 the name is too long, 8 to 47 the file is read-only, 48 to 57 it
        // vanishes before the run.
        const int roll = Pick(rng_, 0, 999);
        const bool tooLong = roll < 8;
        const std::string rel = NewName(serial, tooLong);
        if (tooLong) {
            ++scenario_.Faults.LongNames;
        }
        const Bytes content = Content(rng_, scenario_.Direction, size_.MaxFileBytes);
        bool hazard = tooLong;
        mode_t mode = std::array<mode_t, 4>{0644, 0600, 0755, 0640}[Pick(rng_, 0, 3)];
        if (roll >= 8 && roll < 48) {
            mode = 0444;
            hazard = true;
            ++scenario_.Faults.ReadOnlyFiles;
        }
        WriteFile(top_ / rel, content, mode);
        files_.push_back(rel);
        // A name too long for a backup cannot have one.
        const int backupRoll = tooLong ? 99 : Pick(rng_, 0, 99);
        // Out of 100: 0 to 3 read-only old backup, 4 to 24 writable old backup, 25 a folder with
        // the backup's name, 26 to 28 a listed file with that name.
        if (backupRoll < 25) {
            const bool readOnly = backupRoll < 4;
            WriteFile(top_ / (rel + ".bak"), Content(rng_, scenario_.Direction, 64 << 10),
                      readOnly ? 0444 : 0644);
            ++scenario_.Faults.OldBackups;
            if (readOnly) {
                hazard = true;
                ++scenario_.Faults.ReadOnlyBackups;
            }
        } else if (backupRoll < 26) {
            fs::create_directory(top_ / (rel + ".bak"));
            hazard = true;
            ++scenario_.Faults.FolderBackups;
        } else if (backupRoll < 29) {
            // A file of its own that happens to have the backup's name, listed too.
            const Bytes other = Content(rng_, scenario_.Direction, 64 << 10);
            WriteFile(top_ / (rel + ".bak"), other, 0644);
            // The listed ".bak" file would get this backup name itself, so no other file may take
            // it.
            used_.insert(rel + ".bak.bak");
            // The ".bak" entry itself is not marked a hazard; only the entry whose backup it
            // blocks is.
            items_.push_back({rel + ".bak", false, other.size()});
            hazard = true;
            ++scenario_.Faults.ListedBackups;
        }
        if (roll >= 48 && roll < 58) {
            vanishing_.push_back(rel);
            hazard = true;
            ++scenario_.Faults.Vanished;
        }
        items_.push_back({rel, hazard, content.size()});
        // The second spelling copies hazard and size, so when both are ticked TickedBytes counts
        // the file twice.
        if (Chance(rng_, 0.12)) {
            items_.push_back({OtherSpelling(rel), hazard, content.size()});
            ++scenario_.Faults.Repeats;
        }
    }

    void AddLinks() {
        // One link per 30 files, at least one; targets are relative to the top folder, where the
        // links are made, so they resolve to the files.
        const int links = std::max(1, size_.Files / 30);
        for (int i = 0; i < links && !files_.empty(); ++i) {
            const std::string& target = files_[Pick(rng_, 0, static_cast<int>(files_.size()) - 1)];
            const std::string link = "link " + std::to_string(i);
            fs::create_symlink(target, top_ / link);
            // Links take their target's hazard, looked up among the items added so far; every file
            // item exists by now, since AddLinks runs after all AddFile calls.
            items_.push_back({link, IsHazard(target), 0});
            ++scenario_.Faults.Links;
            if (Chance(rng_, 0.3)) {
                const std::string chain = "chain " + std::to_string(i);
                fs::create_symlink(link, top_ / chain);
                items_.push_back({chain, IsHazard(target), 0});
                ++scenario_.Faults.Links;
            }
        }
        fs::create_symlink("sub", top_ / "folder link");
        items_.push_back({"folder link", false, 0});
        if (Chance(rng_, 0.5)) {
            fs::create_symlink("nowhere", top_ / "dangling");
            items_.push_back({"dangling", true, 0});
            ++scenario_.Faults.DanglingLinks;
        }
    }

    // Returns the hazard of the first item with this exact spelling, or false if none has it.
    bool IsHazard(const std::string& rel) const {
        for (const auto& item : items_) {
            if (item.Rel == rel) {
                return item.Hazard;
            }
        }
        return false;
    }

    void AddFolderEntries() {
        for (const std::string folder : {"sub", "deep/er", "フォルダ"}) {
            items_.push_back({folder, false, 0});
            ++scenario_.Faults.Folders;
        }
    }

    // Most plain entries are ticked; of the entries that stop the command, about one per run,
    // and none in a good share of the runs, so that most runs get far.
    void Tick() {
        // With no hazards, or in 40 runs of 100, no hazard is ticked; otherwise each is ticked
        // with 1.5 / hazards, 0.05 each for 30 hazards, about 1.5 per run.
        const auto hazards = std::count_if(items_.begin(), items_.end(),
                                           [](const Item& item) { return item.Hazard; });
        const double hazardTick =
            Chance(rng_, 0.4) || hazards == 0 ? 0.0 : 1.5 / static_cast<double>(hazards);
        for (const auto& item : items_) {
            const bool checked = Chance(rng_, item.Hazard ? hazardTick : 0.85);
            // (top_ / "") ends in a separator; joining Rel by string keeps "/x" under the top
            // folder, where path's operator/ would make it a root path.
            scenario_.Entries.push_back({(top_ / "").string() + item.Rel, checked});
            scenario_.Model.push_back({item.Rel, checked});
            if (checked) {
                scenario_.TickedBytes += item.Bytes;
            }
        }
    }

    fs::path top_;
    Rng& rng_;
    ScenarioSize size_;
    Scenario scenario_;
    // Reserved relative paths, backup names included, checked by NewName.
    std::set<std::string> used_;
    std::vector<std::string> files_;
    std::vector<std::string> vanishing_;
    std::vector<Item> items_;
};

} // namespace

// The Builder lives only for this call; it holds a reference to `rng`, which advances as the
// scenario is built.
Scenario BuildScenario(const fs::path& top, Rng& rng, const ScenarioSize& size) {
    return Builder(top, rng, size).Build();
}

} // namespace tavik::soak
