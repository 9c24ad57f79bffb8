/*
 * Replays one CONVERT command over a copy of a folder tree to predict the tree and counters that
 * the real batch should end with. Walk resolves paths against the tree by kernel-like rules.
 * BatchRun first records every path the list names. Step then resolves each ticked entry, and
 * Convert applies the backup and conversion rules in a fixed order. Stop records the code and the
 * entry that end the command. ModelBatch drives Step and stops at the first false.
 */
#include "folder_model.h"

#include <deque>
#include <set>

namespace tavik::model {
namespace {

constexpr std::size_t kNameMaxBytes = 255;
constexpr int kMaxLinkHops = 40;

constexpr int kNotFound = 2;
constexpr int kPathNotFound = 3;
constexpr int kAccessDenied = 5;
constexpr int kAlreadyExists = 183;

// "a/b" gives {"a", "b"}. A leading, doubled or trailing slash leaves an empty part, which Walk
// skips.
std::deque<std::string> Split(const std::string& path) {
    std::deque<std::string> parts;
    std::string part;
    for (const char ch : path) {
        if (ch == '/') {
            parts.push_back(part);
            part.clear();
        } else {
            part += ch;
        }
    }
    parts.push_back(part);
    return parts;
}

std::string Join(const std::vector<std::string>& parts) {
    std::string path;
    for (const auto& part : parts) {
        path += path.empty() ? part : "/" + part;
    }
    return path;
}

std::string Parent(const std::string& path) {
    const auto slash = path.rfind('/');
    // A path with no slash has the top folder, "", as its parent.
    return slash == std::string::npos ? "" : path.substr(0, slash);
}

std::string Name(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool HasWriteBit(mode_t mode) {
    return (mode & 0222) != 0;
}

// Walks `path` from the top folder the way the kernel does: "." stays, ".." goes up from the
// folder reached so far, and a link's target is walked from the link's folder. The last
// component is followed only with `followLast`.
std::optional<std::string> Walk(const Tree& tree, const std::string& path, bool followLast) {
    std::deque<std::string> todo = Split(path);
    std::vector<std::string> done;
    int hops = 0;
    while (!todo.empty()) {
        const std::string part = todo.front();
        todo.pop_front();
        if (part.empty() || part == ".") {
            continue;
        }
        if (part == "..") {
            if (!done.empty()) {
                done.pop_back();
            }
            continue;
        }
        done.push_back(part);
        const auto node = tree.find(Join(done));
        if (node == tree.end()) {
            return std::nullopt;
        }
        // A followed link leaves `done`, and its target's parts go in front of what remains. A
        // relative target is therefore walked from the link's folder, and a later ".." climbs from
        // where the target led. More than kMaxLinkHops hops, as in a loop, leads nowhere.
        if (node->second.Kind == NodeKind::Link && (followLast || !todo.empty())) {
            if (++hops > kMaxLinkHops) {
                return std::nullopt;
            }
            done.pop_back();
            auto target = Split(node->second.LinkTarget);
            todo.insert(todo.begin(), target.begin(), target.end());
            continue;
        }
        // Only a folder may have components after it: "file/x" leads nowhere.
        if (node->second.Kind != NodeKind::Folder && !todo.empty()) {
            return std::nullopt;
        }
    }
    return Join(done);
}

bool IsFolder(const Tree& tree, const std::optional<std::string>& path) {
    if (!path) {
        return false;
    }
    if (path->empty()) {
        return true;
    }
    const auto node = tree.find(*path);
    return node != tree.end() && node->second.Kind == NodeKind::Folder;
}

// The code of an entry that names nothing: 2 when its folder is there, 3 when not.
int NotFoundCode(const Tree& tree, const std::string& entryPath) {
    // For "a/b" this gives 2 when "a" leads to a folder, and 3 when "a" is missing or is a file.
    return IsFolder(tree, Walk(tree, Parent(entryPath), true)) ? kNotFound : kPathNotFound;
}

class BatchRun {
public:
    BatchRun(const Tree& before, const std::vector<ModelEntry>& entries,
             const ConvertedDigest& converted, std::optional<InjectedFault> fault,
             const FaithfulDigest& faithful)
        : converted_(converted), faithful_(faithful), fault_(fault) {
        result_.After = before;
        for (const auto& entry : entries) {
            // Both the entry itself and where it leads are recorded, so a link and its target
            // count as listed under either path.
            for (const bool follow : {false, true}) {
                if (const auto named = Walk(before, entry.Path, follow)) {
                    listed_.insert(*named);
                    if (entry.Checked) {
                        ticked_.insert(*named);
                    }
                }
            }
        }
    }

    // Returns false once the command has stopped.
    bool Step(std::size_t tickedIndex, const std::string& entryPath) {
        Tree& tree = result_.After;
        // The last component is not followed here, which shows whether the entry itself is a link;
        // links before it are already followed.
        const auto entry = Walk(tree, entryPath, false);
        if (!entry) {
            return Stop(tickedIndex, NotFoundCode(tree, entryPath));
        }
        std::string file = *entry;
        if (tree.at(file).Kind == NodeKind::Link) {
            const auto target = Walk(tree, entryPath, true);
            if (!target) {
                return Stop(tickedIndex, kNotFound);
            }
            file = *target;
            ++result_.FollowedLinks;
        }
        const Node& node = tree.at(file);
        if (node.Kind != NodeKind::File) {
            ++result_.SkippedFolders;
            return true;
        }
        // The check is made on the resolved path, so a file reached under two spellings converts
        // only once.
        if (seen_.contains(file)) {
            ++result_.SkippedRepeats;
            return true;
        }
        // The name must be longer than ".bak" itself. The skip applies only when the path without
        // ".bak" is a ticked entry or where one leads. Skipped backups are not added to seen_.
        if (file.ends_with(".bak") && Name(file).size() > 4 &&
            ticked_.contains(file.substr(0, file.size() - 4))) {
            ++result_.SkippedBackups;
            return true;
        }
        seen_.insert(file);
        return Convert(tickedIndex, file);
    }

    BatchResult Take() { return std::move(result_); }

private:
    bool Convert(std::size_t tickedIndex, const std::string& file) {
        Tree& tree = result_.After;
        // A 252-byte name gives a 256-byte backup name, which is over the 255 limit.
        if (Name(file).size() + 4 > kNameMaxBytes) {
            return Stop(tickedIndex, kPathNotFound);
        }
        const std::string backup = file + ".bak";
        const auto old = Walk(tree, backup, true);
        // A ticked backup is compared with the file as its old backup, never deleted.
        const bool backupTicked = ticked_.contains(backup);
        // A listed backup may go only when it is ticked. An unlisted one may go when it resolves
        // to a writable regular file.
        const bool removable = old && tree.at(*old).Kind == NodeKind::File &&
                               HasWriteBit(tree.at(*old).Mode) &&
                               (!listed_.contains(backup) || backupTicked);
        // tree.contains looks at the backup's own path, so a link or folder sitting there counts
        // even when it resolves elsewhere.
        if (tree.contains(backup) && !removable) {
            return Stop(tickedIndex, kAlreadyExists);
        }
        const Node original = tree.at(file);
        if (!HasWriteBit(original.Mode)) {
            return Stop(tickedIndex, kAccessDenied);
        }
        // The fault strikes only after the name, backup and permission checks, and before anything
        // changes.
        if (fault_ && fault_->TickedIndex == tickedIndex) {
            return Stop(tickedIndex, fault_->Code);
        }
        // removable implies that the backup's own path exists, because Walk fails on a missing
        // component, so tree.at cannot throw. A link at that path fails the File test.
        if (removable && tree.at(backup).Kind == NodeKind::File &&
            converted_(tree.at(backup).Content) == original.Content) {
            ++result_.AlreadyConverted;
            return true;
        }
        // This is reached when the backup is ticked but is not this file's earlier original.
        if (backupTicked) {
            return Stop(tickedIndex, kAlreadyExists);
        }
        if (faithful_ && !faithful_(original.Content)) {
            ++result_.LeftUnchanged;
            return true;
        }
        // Erasing first replaces a link at the backup path rather than its target. The backup
        // takes the original's mode and content, and the file keeps its own mode.
        tree.erase(backup);
        tree[backup] = original;
        tree[file].Content = converted_(original.Content);
        ++result_.Converted;
        return true;
    }

    // Records the code and the ticked index, then returns false, which ends ModelBatch's loop.
    bool Stop(std::size_t tickedIndex, int code) {
        result_.ErrorCode = code;
        result_.StoppedAt = tickedIndex;
        return false;
    }

    const ConvertedDigest& converted_;
    const FaithfulDigest& faithful_;
    std::optional<InjectedFault> fault_;
    std::set<std::string> seen_;
    std::set<std::string> listed_; // every path the list names, and where each leads
    std::set<std::string> ticked_; // the same for the ticked entries
    BatchResult result_;
};

} // namespace

std::optional<std::string> ResolveInTree(const Tree& tree, const std::string& path) {
    return Walk(tree, path, true);
}

BatchResult ModelBatch(const Tree& before, const std::vector<ModelEntry>& entries,
                       const ConvertedDigest& converted, std::optional<InjectedFault> fault,
                       const FaithfulDigest& faithful) {
    BatchRun run(before, entries, converted, fault, faithful);
    // Only ticked entries are counted, so an unticked entry takes no index.
    std::size_t ticked = 0;
    for (const auto& entry : entries) {
        if (!entry.Checked) {
            continue;
        }
        if (!run.Step(ticked++, entry.Path)) {
            break;
        }
    }
    return run.Take();
}

} // namespace tavik::model
