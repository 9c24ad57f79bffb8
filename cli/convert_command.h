#pragma once
// tavik-convert: the batch of the window's CONVERT, run from a terminal or a script over the
// files its command line names (see options.h for the options, file_list.h for the files).

#include <atomic>
#include <istream>
#include <ostream>
#include <span>
#include <string>

namespace tavik::cli {

inline constexpr int kExitDone = 0;      // every file done
inline constexpr int kExitFailed = 1;    // a file (or a folder or list to read) failed
inline constexpr int kExitUsage = 2;     // a wrong command line: nothing was touched
inline constexpr int kExitUnchanged = 3; // files were left unchanged (not faithful) or, with
                                         // --restore, not restored; none failed
inline constexpr int kExitStopped = 130; // interrupted: the file in hand was left untouched

struct Console {
    std::ostream& Out; // per-file lines and the summary
    std::ostream& Err; // errors, and the progress line when it is a terminal
    std::istream& In;  // names for --files-from -
    bool ErrIsTerminal;
};

// Runs the command; `args` are the arguments after the program's name. When `stop` reads true
// the batch stops between two reads and the run ends with kExitStopped.
int RunConvertCommand(std::span<const std::string> args, const Console& console,
                      const std::atomic<bool>* stop = nullptr);

} // namespace tavik::cli
