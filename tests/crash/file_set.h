#pragma once
// The files a crash test converts, and the rules they must obey afterwards, checked against the
// reference converters of tests/model.
//
// After any crash, for every listed file (what a crash may leave):
// - FILE exists under its own name and holds either its whole original or its whole conversion;
// - the original can be had byte for byte from FILE or FILE.bak (a converted FILE has its
//   original in FILE.bak);
// - a file that was converted before the batch (its FILE.bak converts exactly to FILE) keeps both;
// - besides the listed names, the folder holds at most one engine temporary for FILE and two for
//   FILE.bak (without hard links and an exchange of names: a copy being made, the old backup).
// After a run to the end (what a clean single run leaves): every FILE holds its conversion and
// FILE.bak its original; an already converted file keeps both as they were.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace tavik::crash {

using Bytes = std::vector<std::uint8_t>;

struct ConvertOptions {
    int Type = 0;
    int Src = 0;
    int Dst = 0;
};

struct FileCase {
    std::string Name;               // in the folder
    Bytes Content;                  // FILE before the batch
    std::optional<Bytes> OldBackup; // FILE.bak before the batch
    unsigned Mode = 0644;
};

// The reference conversion of `in`.
Bytes Converted(const ConvertOptions& options, const Bytes& in);
// Text in the batch's source encoding for `options`: ASCII words, kanji, kana, line feeds.
Bytes MakeText(std::mt19937_64& rng, std::size_t bytes, const ConvertOptions& options);
// A file that a run with `options` has already converted: Content is the conversion of the
// OldBackup.
FileCase AlreadyConverted(std::string name, const Bytes& original, const ConvertOptions& options);

void LayFiles(const std::string& folder, const std::vector<FileCase>& files);
std::vector<std::string> Paths(const std::string& folder, const std::vector<FileCase>& files);

// What broke the rules, one line each; empty when they hold.
std::vector<std::string> CheckAfterCrash(const std::string& folder,
                                         const std::vector<FileCase>& files,
                                         const ConvertOptions& options);
std::vector<std::string> CheckAfterRun(const std::string& folder,
                                       const std::vector<FileCase>& files,
                                       const ConvertOptions& options);

// A name the engine makes for a new file before it takes the file's name.
bool IsTemporaryName(std::string_view name);

Bytes ReadFile(const std::string& path);
std::optional<Bytes> ReadIfThere(const std::string& path);
void WriteFile(const std::string& path, const Bytes& bytes, unsigned mode = 0644);

} // namespace tavik::crash
