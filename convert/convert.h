#pragma once
// The conversion engine: EUC-JP <-> Shift_JIS in place, with line-ending translation, over a
// batch of target entries. Free of any window: the batch reports through a StatusSink.
//
// Texts are UTF-8 std::strings; paths are the file system's bytes.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "byte_class.h"
#include "eol.h"
#include "jis_pair.h"
#include "job.h"

namespace tavik {

// One item of the target list: a path and its check mark.
struct TargetEntry {
    std::string Path;
    bool Checked;
};

// Status panels 0 and 2 of the window, and its immediate repaint.
class StatusSink {
public:
    virtual ~StatusSink() = default;
    virtual void SetState(const std::string& text) = 0; // " Busy" / " Ready"
    virtual void SetFile(const std::string& text) = 0;  // name part of the current file, or ""
    virtual void Repaint() = 0;
};

// Converts the job's SrcFile (EUC-JP) into its DstFile (Shift_JIS); the output ends with the DOS
// end-of-file mark 0x1A.
void EucToSjis(ConvertJob& job);
// Converts the job's SrcFile (Shift_JIS) into its DstFile (EUC-JP); a final 0x1A is left out.
void SjisToEuc(ConvertJob& job);
// The UTF-8 pairs. Characters map as glibc's iconv maps CP932 and eucJP-ms (EUC-JP rows 89-92
// as the NEC-selected IBM extensions). UTF-8 output starts with EF BB BF when the job says
// WriteBom; a byte-order mark at the start of a UTF-8 source is read and dropped. Shift_JIS
// written from UTF-8 gets no 0x1A; a final 0x1A of a Shift_JIS source is left out.
void EucToUtf8(ConvertJob& job);
void SjisToUtf8(ConvertJob& job);
void Utf8ToEuc(ConvertJob& job);
void Utf8ToSjis(ConvertJob& job);

// What became of one ticked entry.
enum class FileOutcome {
    Converted,        // converted in place, previous content in PATH.bak
    AlreadyConverted, // PATH.bak converts exactly to PATH: left as it is (a repeated run)
    Skipped,          // not a regular file, or the same file listed earlier
    Failed,           // an I/O error; Code holds the run time's error code
    WouldConvert,     // dry run only: would be converted
    LeftUnchanged,    // not faithful: the check in the conversion's pass failed; the file, its
                   // old PATH.bak and the folder are exactly as they were (Faithfulness says why)
};

// Why an entry was Skipped.
enum class SkipReason {
    None,           // not skipped
    NotAFile,       // a folder, a device, a pipe or a socket
    EngineTemp,     // a new file a crashed run left behind (IsEngineTempName)
    ListedEarlier,  // the same file as an earlier entry
    BackupOfListed, // PATH.bak of another ticked entry of the same run
    AlreadyTarget,  // AutoSource: the file reads as the target encoding already (or as ASCII)
};

// What a file's bytes read as, by validity first and then a small frequency score.
enum class TextReading {
    Unknown,   // not looked at (the file converted faithfully)
    Ascii,     // only 00-7F text bytes
    EucJp,     // valid eucJP-ms
    ShiftJis,  // valid CP932
    Utf8,      // valid UTF-8 without a byte-order mark
    Utf8Bom,   // valid UTF-8 after a byte-order mark
    Binary,    // NUL bytes, or control bytes that text does not hold
    Ambiguous, // valid in more than one encoding, too short for the score to be sure
    Other,     // text, but valid in none of these encodings (Latin-1, say)
};

// Why a file was LeftUnchanged.
enum class Unfaithful {
    None,          // faithful
    NotSourceText, // a byte sequence that is not text of the source encoding
    TargetLacks,   // a character the target encoding cannot hold
    NoSource,      // AutoSource: binary, ambiguous or another encoding; nothing to convert from
};

// The first place where a conversion was not faithful.
struct TextPlace {
    std::uint64_t Offset = 0; // of the sequence's first byte
    std::uint64_t Line = 0;   // 1-based; lines end in LF, or CR not followed by LF
    std::uint64_t Column = 0; // 1-based, in bytes from the line's start
    std::uint8_t Bytes[4] = {};
    std::uint8_t ByteCount = 0; // the bytes there (up to 4)
    char32_t CodePoint = 0;     // for TargetLacks: the character as Unicode; 0 when unknown
};

struct Faithfulness {
    Unfaithful Why = Unfaithful::None;
    TextReading ReadsAs = TextReading::Unknown;
    TextPlace Where;
};

// What could not be kept of a converted file's attributes (Converted only).
struct AttributeLoss {
    bool OwnerNowYou = false;       // another user's file is now owned by the converting user
    bool GroupLost = false;         // its group could not be kept
    bool PrivilegeBitsLost = false; // setuid, setgid or sticky could not be set again
    bool CapabilityLost = false;    // security.capability could not be set again
    std::uint32_t OtherNames = 0;   // other hard links, which keep the original content
    bool Any() const {
        return OwnerNowYou || GroupLost || PrivilegeBitsLost || CapabilityLost || OtherNames > 0;
    }
};

struct FileReport {
    std::size_t Index; // the entry's index in the list
    std::string Path;  // the entry's path as listed
    FileOutcome Outcome;
    int Code = 0; // rtl::IoError code when Failed
    SkipReason Skip = SkipReason::None;
    Faithfulness Check; // LeftUnchanged (and Failed when known): why, what it reads as, where
    // The file's conversion: the batch's, or with AutoSource the one its reading chose (and that
    // of PATH.bak for AlreadyConverted); the batch's for a file it did not read; -1 for Failed.
    ConvertType Conversion = -1;
    bool Confirmed = true; // Converted: false when the flush that makes it durable failed, so
                           // the conversion is on the live system but not confirmed on the disk
    bool OldBackupLost = false; // Failed: the old PATH.bak had to go before the step that failed
    AttributeLoss Lost;         // Converted: what of its attributes could not be kept
};

struct BatchProgress {
    std::uint64_t FilesDone;  // ticked entries finished, whatever their outcome
    std::uint64_t FilesTotal; // ticked entries in the list
    std::uint64_t BytesDone;  // bytes of the current file read so far
    std::uint64_t BytesTotal; // size of the current file (0 between files)
};

// Optional controls of one batch; a default-constructed one is the designed batch.
struct BatchControl {
    // Checked between files and between 64 KiB of input within a file; when it reads true the
    // batch stops: the current file is abandoned untouched (its new content discarded), files
    // already done stay done, later files are untouched. Relaxed loads; costs nothing.
    const std::atomic<bool>* Stop = nullptr;
    // Called at the start and end of each ticked entry and after each 64 KiB of input.
    // Called on the batch's own thread; the caller throttles painting.
    std::function<void(const BatchProgress&)> OnProgress;
    // Called once per ticked entry with what became of it (also for Failed, before the error
    // is raised or, with KeepGoing, before the batch goes on).
    std::function<void(const FileReport&)> OnFile;
    // On an I/O error, report it through OnFile and go on with the next entry instead of
    // raising. The batch then returns normally, unless a folder's sync fails after names were
    // switched in it: its files are reported Converted, not Confirmed, and the folder's error is
    // raised, as without KeepGoing.
    bool KeepGoing = false;
    // Change nothing on disk; report WouldConvert / AlreadyConverted / Skipped / Failed (an
    // error that the real run would meet at its look-ups, such as a missing file).
    bool DryRun = false;
    // Sync the new content and the folder (the crash-safe default). false only for benchmarks
    // and for a user who asks for speed over durability.
    bool Durable = true;
    // Convert files that are not faithful anyway, as the designed arithmetic does, with the geta
    // mark U+3013 for characters the target lacks. false (the default): such a file is
    // LeftUnchanged.
    bool Force = false;
    // UTF-8 output starts with a byte-order mark (the UTF-8 targets only).
    bool Bom = false;
    // The new file takes the original's modification and access times; by default it has the
    // time of its conversion.
    bool KeepTime = false;
    // Each file's source is what its bytes read as (ASCII, EUC-JP, Shift_JIS, UTF-8 with or
    // without a byte-order mark); the batch's convertType then names only the target
    // (TargetOf). A file already in the target, ambiguous or binary is left alone and reported:
    // Skipped with AlreadyTarget (ASCII too, which every target holds as it is), or
    // LeftUnchanged with NoSource; Check.ReadsAs says what it reads as, for every file the batch
    // read. The repeat check converts PATH.bak from what it reads as. Force does not choose a
    // source for a file that has none.
    bool AutoSource = false;
};

enum class BatchResult { Completed, Stopped };

// Converts every ticked entry in place, in list order, keeping its previous content as
// PATH.bak. Raises rtl::IoError, carrying the entry's path as listed, at the first file
// operation that fails (unless the control says KeepGoing); that file is then left as it was.
// Where the sync of a folder (or of its file system) fails after files were converted in it, it
// raises the error with the folder's path, once those files are reported not Confirmed.
BatchResult ConvertBatch(const std::vector<TargetEntry>& entries, ConvertType convertType,
                         EolKind srcEol, EolKind dstEol, StatusSink& status,
                         const BatchControl& control = {});

// The one dispatch by conversion (kEucToSjis ... kUtf8ToSjis). The batch, the fuzz frame and
// the test support all call this.
void ConvertStream(ConvertJob& job, ConvertType convertType);

// True for a name the engine itself makes for a new file before it takes the file's name
// (a crashed run may leave one behind): ".NAME.XXXXXX.tavik-tmp". Listings skip these.
bool IsEngineTempName(std::string_view name);

} // namespace tavik
