#pragma once
// tavik-convert's options. Each of the window's three option groups has its options:
//   Convert Type "EUC to SJIS" / "SJIS to EUC"   --euc-to-sjis / --sjis-to-euc
//   source line ending (NONE) / CR+LF / CR / LF  nothing or --from-eol=none / crlf / cr / lf
//   destination (NONE) / CR+LF / CR / LF         --to-eol=none / crlf / cr / lf
// The window greys the destination group until a source line ending is chosen; here --to-eol
// is refused without a source line ending, and a source line ending needs --to-eol, so that
// removing every line ending (the destination's "(NONE)") is always asked for by name.
//
// Beside the window's two directions, --from=ENC --to=ENC names any pair of EUC-JP, Shift_JIS and
// UTF-8 (encoding_names.h); --from=euc-jp --to=shift_jis is --euc-to-sjis and --from=shift_jis
// --to=euc-jp is --sjis-to-euc. --from=auto reads each file as what it is. One direction is
// required, in one of the two forms; --bom goes only with --to=utf-8.

#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "convert/convert.h"

namespace tavik::cli {

enum class Verbosity { Quiet, Normal, Verbose };

struct Options {
    // The conversion; with AutoSource one whose target (TargetOf) is the one asked for.
    ConvertType Direction = 0;
    bool AutoSource = false; // --from=auto: each file's source is what it reads as
    bool Bom = false;        // --bom: UTF-8 output starts with a byte-order mark
    EolKind SrcEol = 0;
    EolKind DstEol = 0;
    std::vector<std::string> Paths;
    bool Recursive = false;
    std::optional<std::string> FilesFrom; // "-" is the standard input
    bool NulSeparated = false;
    bool KeepGoing = false;
    bool DryRun = false;
    bool Force = false;    // convert files that are not faithful anyway
    bool KeepTime = false; // the converted file keeps the original's modification and access times
    bool Restore = false;  // undo the conversion: FILE.bak takes the name FILE back
    Verbosity Output = Verbosity::Normal;
    bool Help = false;
    bool Version = false;
};

// A command line that cannot run; the message names what is wrong.
struct UsageError {
    std::string Message;
};

// `args` are the arguments after the program's name. "--" ends the options; "-" is a path.
std::variant<Options, UsageError> ParseOptions(std::span<const std::string> args);

// The --help text.
std::string HelpText();

} // namespace tavik::cli
