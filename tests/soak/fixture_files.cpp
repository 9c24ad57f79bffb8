/*
 * Helpers for the soak suites. ScratchFolder makes a unique folder under the system's temporary
 * directory with mkdtemp, and removes it with all its contents when destroyed. ReadBytes and
 * WriteBytes move whole files, and WriteBytes sets the mode afterwards. RunBatch runs ConvertBatch
 * with a sink that discards all status. A stopping IoError is turned into its code, and a
 * completed run into nullopt.
 */
#include "fixture_files.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include <sys/stat.h>

#include "platform/runtime/io_error.h"

namespace tavik::soak {
namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
    // mkdtemp replaces the XXXXXX in place, so the string must stay writable and is then the
    // created path.
    std::string pattern = (fs::temp_directory_path() / "tavik-soak-test-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("mkdtemp failed");
    }
    path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    // The error code keeps the destructor from throwing if removal fails.
    std::error_code ignored;
    fs::remove_all(path_, ignored);
}

Bytes ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const Bytes& bytes, unsigned mode) {
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            throw std::runtime_error("cannot write " + path);
        }
    }
    // The mode is set only after writing, so a read-only mode such as 0444 does not block this
    // helper's own write.
    if (::chmod(path.c_str(), mode) != 0) {
        throw std::runtime_error("cannot chmod " + path);
    }
}

namespace {

class QuietSink : public StatusSink {
public:
    void SetState(const std::string&) override {}
    void SetFile(const std::string&) override {}
    void Repaint() override {}
};

} // namespace

std::optional<int> RunBatch(const std::vector<std::string>& paths, ConvertType direction,
                            EolKind srcEol, EolKind dstEol) {
    std::vector<TargetEntry> entries;
    for (const auto& path : paths) {
        // Each path becomes an entry marked true, the "ticked" state.
        entries.push_back({path, true});
    }
    return RunBatch(entries, direction, srcEol, dstEol);
}

std::optional<int> RunBatch(const std::vector<TargetEntry>& entries, ConvertType direction,
                            EolKind srcEol, EolKind dstEol) {
    QuietSink sink;
    try {
        ConvertBatch(entries, direction, srcEol, dstEol, sink);
    } catch (const rtl::IoError& error) {
        return error.Code();
    }
    return std::nullopt;
}

} // namespace tavik::soak
