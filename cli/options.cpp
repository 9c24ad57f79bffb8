/*
 * Parses tavik-convert's arguments in two passes. ParseOptions walks the arguments, matching long
 * options by exact name and short ones by letter, and Apply records each one in a Given. Checked
 * then applies the rules between options to the whole Given and returns either the finished
 * Options or the first UsageError. Keeping these two passes apart means that order on the command
 * line does not matter: "--to=utf-8 --from=auto" is accepted. The first failure at either stage
 * ends parsing.
 */
#include "options.h"

#include <algorithm>
#include <array>
#include <string_view>

#include "encoding_names.h"

namespace tavik::cli {
namespace {

struct EolName {
    std::string_view Name;
    EolKind Kind;
};
// The value 0 ("none") is also what Checked uses for "no line ending given".
constexpr std::array<EolName, 4> kEolNames = {{{"none", 0}, {"crlf", 1}, {"cr", 2}, {"lf", 3}}};

// Compares bytes exactly, so "lf" matches and "LF" does not.
std::optional<EolKind> EolFromName(std::string_view name) {
    const auto found = std::find_if(kEolNames.begin(), kEolNames.end(),
                                    [name](const EolName& e) { return e.Name == name; });
    return found == kEolNames.end() ? std::nullopt : std::optional<EolKind>(found->Kind);
}

// The encoding --from names; empty for auto.
using SourceChoice = std::optional<TextEncoding>;

// What the command line said, before the rules between options are checked.
struct Given {
    // Holds the options that need no cross-check; Checked fills in the remaining fields.
    Options Parsed;
    // Counts each occurrence, so giving --euc-to-sjis twice makes 2 and is rejected as more than
    // one direction.
    int Directions = 0; // --euc-to-sjis and --sjis-to-euc given
    // Two layers of optional: an empty outer value means --from was not given, and an empty inner
    // value means --from=auto.
    std::optional<SourceChoice> Source;
    std::optional<TextEncoding> Target;
    // From, To, Source and Target keep the last value given when an option is repeated.
    std::optional<EolKind> From;
    std::optional<EolKind> To;
    // Quiet and Verbose are kept apart so that Checked can reject giving both.
    bool Quiet = false;
    bool Verbose = false;
};

// Only long options and short options marked Takes::Value read a value. No short option in
// kOptions is marked that way, so bundled short letters never take one.
enum class Takes { Nothing, Value };

struct LongOption {
    std::string_view Name;
    char Short; // 0 when it has none
    Takes Argument;
};
// Each short letter appears at most once, so FindShort's first match is the only match.
constexpr std::array<LongOption, 19> kOptions = {{
    {"euc-to-sjis", 0, Takes::Nothing},  {"sjis-to-euc", 0, Takes::Nothing},
    {"from", 0, Takes::Value},           {"to", 0, Takes::Value},
    {"bom", 0, Takes::Nothing},          {"from-eol", 0, Takes::Value},
    {"to-eol", 0, Takes::Value},         {"recursive", 'r', Takes::Nothing},
    {"files-from", 0, Takes::Value},     {"null", '0', Takes::Nothing},
    {"keep-going", 'k', Takes::Nothing}, {"dry-run", 'n', Takes::Nothing},
    {"force", 0, Takes::Nothing},        {"keep-time", 0, Takes::Nothing},
    {"restore", 0, Takes::Nothing},      {"quiet", 'q', Takes::Nothing},
    {"verbose", 'v', Takes::Nothing},    {"help", 'h', Takes::Nothing},
    {"version", 0, Takes::Nothing},
}};

// Exact match only, so an abbreviation such as "--rec" is reported as unknown.
const LongOption* FindLong(std::string_view name) {
    for (const LongOption& option : kOptions) {
        if (option.Name == name) {
            return &option;
        }
    }
    return nullptr;
}

const LongOption* FindShort(char c) {
    for (const LongOption& option : kOptions) {
        if (option.Short != 0 && option.Short == c) {
            return &option;
        }
    }
    return nullptr;
}

// ORing each byte with 0x20 folds ASCII upper case to lower case, so "AUTO" and "Auto" match as
// well as "auto".
bool EqualsAuto(std::string_view value) {
    return value.size() == 4 && std::equal(value.begin(), value.end(), "auto",
                                           [](char a, char b) { return (a | 0x20) == b; });
}

// Applies one option; `spelled` is how the command line wrote it, for messages.
std::optional<UsageError> Apply(Given& given, const LongOption& option, std::string_view spelled,
                                const std::string& value) {
    Options& o = given.Parsed;
    const std::string_view name = option.Name;
    if (name == "euc-to-sjis" || name == "sjis-to-euc") {
        // The two flags set Direction here directly (0 or 1). For --from with --to, Direction is
        // set later in CheckDirection.
        o.Direction = name == "euc-to-sjis" ? 0 : 1;
        ++given.Directions;
    } else if (name == "from" || name == "to") {
        const auto encoding = EncodingFromName(value);
        // "auto" is accepted only for --from. "--to=auto" fails because EncodingFromName does not
        // know that name.
        const bool isAuto = name == "from" && EqualsAuto(value);
        if (!encoding && !isAuto) {
            return UsageError{"invalid value '" + value + "' for " + std::string(spelled) +
                              (name == "from" ? " (euc-jp, shift_jis, utf-8 or auto)"
                                              : " (euc-jp, shift_jis or utf-8)")};
        }
        if (name == "from") {
            // encoding is empty exactly when isAuto is true, so the auto case stores an empty
            // inner choice.
            given.Source = isAuto ? SourceChoice{} : SourceChoice{encoding};
        } else {
            given.Target = encoding;
        }
    } else if (name == "bom") {
        o.Bom = true;
    } else if (name == "from-eol" || name == "to-eol") {
        const auto kind = EolFromName(value);
        if (!kind) {
            return UsageError{"invalid value '" + value + "' for " + std::string(spelled) +
                              " (none, crlf, cr or lf)"};
        }
        (name == "from-eol" ? given.From : given.To) = kind;
    } else if (name == "recursive") {
        o.Recursive = true;
    } else if (name == "files-from") {
        // "-" is stored as it is. Reading standard input for it happens where FilesFrom is used.
        o.FilesFrom = value;
    } else if (name == "null") {
        o.NulSeparated = true;
    } else if (name == "keep-going") {
        o.KeepGoing = true;
    } else if (name == "dry-run") {
        o.DryRun = true;
    } else if (name == "force") {
        o.Force = true;
    } else if (name == "keep-time") {
        o.KeepTime = true;
    } else if (name == "restore") {
        o.Restore = true;
    } else if (name == "quiet") {
        given.Quiet = true;
    } else if (name == "verbose") {
        given.Verbose = true;
    } else if (name == "help") {
        o.Help = true;
    } else if (name == "version") {
        o.Version = true;
    }
    return std::nullopt;
}

// A conversion whose target is `target`, for a source found per file.
ConvertType ConversionTo(TextEncoding target) {
    // Takes the first conversion type, counting up from 0, whose target is `target`. The per-file
    // source is found later, so only the target matters here. If no type matches, the result is 0.
    for (ConvertType type = 0; type < kConvertTypes; ++type) {
        if (TargetOf(type) == target) {
            return type;
        }
    }
    return 0;
}

// The direction, from --euc-to-sjis / --sjis-to-euc or from --from and --to, and --bom.
std::optional<UsageError> CheckDirection(Given& given) {
    Options& o = given.Parsed;
    // --from and --to must be given together. Each of them alone gets its own message.
    if (given.Source && !given.Target) {
        return UsageError{"--from needs --to: the encoding to write (euc-jp, shift_jis or utf-8)"};
    }
    if (given.Target && !given.Source) {
        return UsageError{"--to needs --from: the encoding to read (euc-jp, shift_jis or utf-8), "
                          "or auto"};
    }
    // --from/--to counts as one direction. For example, "--euc-to-sjis --from=utf-8 --to=euc-jp"
    // gives 1 + 1 = 2 and is rejected.
    const int directions = given.Directions + (given.Target ? 1 : 0);
    if (directions == 0) {
        return UsageError{"no direction: give --euc-to-sjis, --sjis-to-euc, or --from=ENC "
                          "--to=ENC"};
    }
    if (directions > 1) {
        return UsageError{"give one direction only: --euc-to-sjis, --sjis-to-euc, or --from and "
                          "--to"};
    }
    // Only the --from/--to form is resolved here. By this point Directions is 0 and Target is set,
    // so the flags never reach this branch.
    if (given.Target) {
        const TextEncoding target = *given.Target;
        const SourceChoice source = *given.Source;
        // An auto source is an empty optional, which never equals a target. So "--from=auto
        // --to=utf-8" passes, while "--from=utf8 --to=UTF-8" fails.
        if (source == target) {
            return UsageError{"--from and --to are both " +
                              std::string(EncodingOptionName(target)) + ": nothing to convert"};
        }
        // AutoSource records auto explicitly because Direction then holds only a conversion picked
        // by its target.
        o.AutoSource = !source;
        o.Direction = source ? ConversionOf(*source, target) : ConversionTo(target);
    }
    // Checked on the Direction chosen by either form, so a flag such as --euc-to-sjis with --bom
    // passes only if TargetOf gives UTF-8 for it.
    if (o.Bom && TargetOf(o.Direction) != TextEncoding::Utf8) {
        return UsageError{"--bom needs --to=utf-8: only UTF-8 output has a byte-order mark"};
    }
    return std::nullopt;
}

// The rules between options, once all are read.
std::variant<Options, UsageError> Checked(Given given) {
    Options& o = given.Parsed;
    // --help and --version skip every rule below, so "--help" alone, with no direction or files,
    // succeeds. Unknown options or bad values still fail earlier, in ParseOptions.
    if (o.Help || o.Version) {
        return o;
    }
    if (auto error = CheckDirection(given)) {
        return *error;
    }
    // An absent --from-eol and --from-eol=none both give 0. So "--from-eol=none --to-eol=lf" fails
    // the next check, and "--from-eol=none" alone is accepted as no change.
    const EolKind from = given.From.value_or(0);
    if (given.To && from == 0) {
        return UsageError{"--to-eol needs a source line ending: give --from-eol=crlf, cr or lf"};
    }
    if (from != 0 && !given.To) {
        return UsageError{"--from-eol needs --to-eol (none removes the line endings, or crlf, cr "
                          "or lf)"};
    }
    // DstEol defaults to 0 too, so with no line-ending options both fields are 0.
    o.SrcEol = from;
    o.DstEol = given.To.value_or(0);
    if (given.Quiet && given.Verbose) {
        return UsageError{"--quiet and --verbose exclude each other"};
    }
    o.Output = given.Quiet     ? Verbosity::Quiet
               : given.Verbose ? Verbosity::Verbose
                               : Verbosity::Normal;
    // Rules are checked in a fixed order (direction, line endings, verbosity, restore, null,
    // files), and only the first failure is reported.
    if (o.Restore && o.Force) {
        return UsageError{"--force does not apply to --restore: a file changed since its "
                          "conversion is never restored"};
    }
    if (o.NulSeparated && !o.FilesFrom) {
        return UsageError{"--null needs --files-from"};
    }
    // Paths from the command line can be empty only when --files-from supplies the names.
    if (o.Paths.empty() && !o.FilesFrom) {
        return UsageError{"no files given: name them, or give --files-from"};
    }
    return o;
}

} // namespace

std::variant<Options, UsageError> ParseOptions(std::span<const std::string> args) {
    Given given;
    bool inOptions = true;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" (too short to be an option), any argument after "--", and any argument not
        // starting with '-' all become paths, in the order given.
        if (!inOptions || arg.size() < 2 || arg[0] != '-') {
            given.Parsed.Paths.push_back(arg);
            continue;
        }
        if (arg == "--") {
            inOptions = false;
            continue;
        }
        if (arg.starts_with("--")) {
            // For "--from=auto", eq is 6 and the name is substr(2, 4), which is "from". Without
            // '=', eq is npos, so eq - 2 is huge and substr keeps the rest of the argument.
            const std::size_t eq = arg.find('=');
            const std::string_view name = std::string_view(arg).substr(2, eq - 2);
            const LongOption* option = FindLong(name);
            if (option == nullptr) {
                return UsageError{"unknown option '--" + std::string(name) + "'"};
            }
            std::string value;
            if (option->Argument == Takes::Value) {
                if (eq != std::string::npos) {
                    value = arg.substr(eq + 1);
                } else if (i + 1 < args.size()) {
                    // The next argument is taken as the value even if it starts with '-'. So
                    // "--from --to" reads "--to" as the value of --from, and that value then fails
                    // as invalid.
                    value = args[++i];
                } else {
                    return UsageError{"option '--" + std::string(name) + "' needs a value"};
                }
            } else if (eq != std::string::npos) {
                return UsageError{"option '--" + std::string(name) + "' takes no value"};
            }
            if (auto error = Apply(given, *option, "--" + std::string(name), value)) {
                return *error;
            }
            continue;
        }
        // Bundled letters are applied one by one, left to right; "-rk" applies recursive and then
        // keep-going. An unknown letter stops parsing at that letter.
        for (std::size_t k = 1; k < arg.size(); ++k) {
            const LongOption* option = FindShort(arg[k]);
            if (option == nullptr) {
                return UsageError{"unknown option '-" + std::string(1, arg[k]) + "'"};
            }
            // Builds the spelling of the option for messages, for example "-q", since the bundle
            // as a whole is not a single option.
            const std::string spelled{'-', arg[k]};
            if (auto error = Apply(given, *option, spelled, {})) {
                return *error;
            }
        }
    }
    // Cross-option rules run only after every argument has been read, so they see the final value
    // of each repeated option.
    return Checked(std::move(given));
}

// A raw string literal keeps the text's line breaks and column alignment exactly as laid out.
// Option names, defaults and rules described here must be changed by hand together with kOptions
// and Checked.
std::string HelpText() {
    return R"(Usage: tavik-convert DIRECTION [LINE ENDINGS] [OPTION]... PATH...
       tavik-convert DIRECTION [LINE ENDINGS] [OPTION]... --files-from=FILE [-0]
Converts Japanese text files in place between EUC-JP, Shift_JIS and UTF-8 with the
engine of the Tavik window: each file's previous content stays beside it as FILE.bak,
and the command stops at the first file that fails.

The pairs (DIRECTION), one of them required:
  from        to          option                          the same
  EUC-JP      Shift_JIS   --euc-to-sjis                   --from=euc-jp --to=shift_jis
  Shift_JIS   EUC-JP      --sjis-to-euc                   --from=shift_jis --to=euc-jp
  EUC-JP      UTF-8       --from=euc-jp --to=utf-8
  Shift_JIS   UTF-8       --from=shift_jis --to=utf-8
  UTF-8       EUC-JP      --from=utf-8 --to=euc-jp
  UTF-8       Shift_JIS   --from=utf-8 --to=shift_jis
  each file's own         --from=auto --to=ENC            read as what it is
  ENC is euc-jp (also eucjp, euc_jp, euc-jp-ms), shift_jis (also shift-jis, sjis,
  cp932, ms932, windows-31j) or utf-8 (also utf8), in any case. Shift_JIS is CP932 as
  Windows maps it, EUC-JP is eucJP-ms. The first two are the window's two directions,
  byte for byte. Shift_JIS written from EUC-JP ends with the end-of-file mark 0x1A
  (written from UTF-8 it does not); a final 0x1A of a Shift_JIS file is left out.
      --bom              with --to=utf-8: the output starts with the byte-order mark
                         EF BB BF (which some programs need to read UTF-8); a mark at
                         the start of a UTF-8 file is always read and dropped

With --from=auto each file is read as what its bytes are: ASCII, EUC-JP, Shift_JIS or
UTF-8 (with or without a BOM), by validity first, then by a score of its characters,
and converted from that. A file already in the target encoding (ASCII is in every
one) is skipped as such, as it is, line endings and all. A file that is binary,
valid in more than one of them and too short to tell (ambiguous), or valid in none
is left unchanged and named on standard error:
  PATH: left unchanged: no source encoding found; reads as ambiguous
Give such a file its source with --from. A FILE.bak is read the same way for the
repeat check.

A file that is not text of the source encoding (UTF-8, the other encoding, binary), or
that holds a character the target encoding lacks, is left unchanged (the file, its old
FILE.bak and its folder as they were), and the command goes on. Each such file gets one
line on standard error, in the manner of compilers:
  PATH:LINE:COLUMN: left unchanged: not EUC-JP text: bytes E3 81; reads as UTF-8
The column counts bytes from the line's start. Text that is pure ASCII converts as
always (only its line endings and the end-of-file mark 0x1A change).

The window's three option groups, one to one (the line endings go with every pair):
  window group    window item     option
  Convert Type    EUC to SJIS     --euc-to-sjis
                  SJIS to EUC     --sjis-to-euc
  source          (NONE)          (no option)         line endings stay as they are
  line ending     CR+LF, CR, LF   --from-eol=crlf, cr or lf
  destination     (NONE)          --to-eol=none       line endings removed
  line ending     CR+LF, CR, LF   --to-eol=crlf, cr or lf
  The destination is usable only with a source line ending, as in the window, and a
  source line ending needs a destination.

Which files:
  PATH...                the files, in the order given
  -r, --recursive        for a folder, its regular files in byte order of their paths;
                         FILE.bak names, the engine's temporary files and symbolic
                         links inside the folder are left out, and no link to a folder
                         is followed
      --files-from=FILE  the names in FILE, one a line ('-' reads standard input)
  -0, --null             names in FILE end with a NUL byte, as find -print0 writes them

Behaviour:
  -k, --keep-going       go on with the next file after a failure; list every failure
                         at the end
      --force            convert the files that would be left unchanged anyway, as
                         the plain byte arithmetic does; a character the target lacks
                         becomes the geta mark (Shift_JIS 81 AC, EUC-JP A2 AE); with
                         --from=auto, a file with no source found stays as it is
  -n, --dry-run          change nothing; say for each file what it reads as (ASCII,
                         EUC-JP, Shift_JIS, UTF-8, UTF-8 with BOM, binary, another
                         encoding, ambiguous) and what the run would do: convert it
                         (with --from=auto: from what), leave it unchanged (with the
                         place and the bytes), leave it as already converted (FILE.bak
                         converts exactly to FILE) or skip it
      --keep-time        the converted file keeps the original's modification and
                         access times (by default it has the time of its conversion)
      --restore          undo a conversion made with the same direction and line
                         endings: FILE.bak takes the name FILE back, in one step, where
                         FILE is still exactly what FILE.bak converts to; a FILE changed
                         since, or one whose FILE.bak is no regular file, is left alone
                         and reported, and one without FILE.bak is skipped (with
                         --dry-run: what it would restore)

Output:
  -q, --quiet            print only errors
  -v, --verbose          print a line for each file
  -h, --help             print this help
      --version          print the version
  On a terminal, a progress line on standard error shows files done, bytes, rate and
  time left. One summary line ends the run.

A FILE.bak listed together with its FILE is skipped as that file's backup; listed
alone, it converts like any other file. The summary line counts the files converted,
already converted, left unchanged, skipped and failed.

Exit status: 0 all done, 1 a file failed, 2 a wrong command line, 3 files were left
unchanged and none failed (a dry run: would be left unchanged; --restore: files were
not restored), 130 interrupted.
)";
}

} // namespace tavik::cli
