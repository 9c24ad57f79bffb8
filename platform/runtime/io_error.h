#pragma once
// The run time's I/O error: one exception type for every file operation the system refuses.
//
// Codes are the ones the program has always reported (the Windows system error numbers), so the
// messages users see stay the same on every platform:
//   2   file not found                    "ﾌｧｲﾙが見つかりません"
//   3   path not found or invalid name    "不正なﾌｧｲﾙ名です"
//   4   too many open files               "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます"
//   5   access denied                     "ﾌｧｲﾙへのｱｸｾｽが拒否されました"
//   112 disk full                         "I/O ｴﾗｰ (112)"
//   183 a file of that name exists        "I/O ｴﾗｰ (183)"
//   any other code                        "I/O ｴﾗｰ (%d)"
// what() is that message in UTF-8, without a final "."; the message box adds it.

#include <stdexcept>
#include <string>
#include <string_view>

namespace tavik::rtl {

inline constexpr int kErrFileNotFound = 2;
inline constexpr int kErrPathNotFound = 3;
inline constexpr int kErrTooManyOpenFiles = 4;
inline constexpr int kErrAccessDenied = 5;
inline constexpr int kErrDiskFull = 112;
inline constexpr int kErrAlreadyExists = 183;
// Every errno the table in io_error.cpp does not name.
inline constexpr int kErrOther = 1117;

class IoError : public std::runtime_error {
public:
    // `systemErrno`: the errno the system refused the operation with, 0 when none.
    explicit IoError(int code, std::string path = {}, int systemErrno = 0);
    int Code() const noexcept { return code_; }
    int SystemErrno() const noexcept { return errno_; }
    // The path the failing operation was given (may be empty). Errors raised out of the batch
    // carry the entry's path as listed, whichever file of the entry the operation was on.
    const std::string& Path() const noexcept { return path_; }
    // True when an old backup had to leave its name before the step that failed and could not
    // come back to it.
    bool OldBackupLost() const noexcept { return oldBackupLost_; }
    // What else the user must be told, for the error box's informative text below the path; empty
    // when nothing.
    const std::string& Note() const noexcept { return note_; }
    // Marks the error as one after which the old backup of `backupPath` is no longer under that
    // name but under the hidden name `keptAs`, and says so in Note().
    void MarkOldBackupLost(std::string_view backupPath, std::string_view keptAs);
    // The same error, carrying `path` instead (the entry's path as listed).
    IoError ForPath(std::string path) const;

private:
    int code_;
    std::string path_;
    int errno_;
    bool oldBackupLost_ = false;
    std::string note_;
};

// The message shown for an error code.
std::string IoErrorMessage(int code);

// The system's reason in plain words, for the error box beside the path: "No space left on
// device"; for a name that fits but not with ".bak" appended, "the name with .bak appended would
// be longer than the file system allows". Empty where the message says it already (codes 2, 4,
// 5) or where the system gave no reason.
std::string SystemReason(const IoError& error);

// A message as the program shows it to a user, in the error box and on tavik-convert's lines:
// "." appended when its last byte sorts after "." ("ﾌｧｲﾙが見つかりません."), none after ")"
// ("I/O ｴﾗｰ (183)") or a "." already there.
std::string BoxMessage(std::string_view message);

// The code for an errno that an operation on `path` failed with. ENOENT becomes 2 when the folder
// that would hold `path` exists and 3 when it does not.
int CodeFromErrno(int err, std::string_view path);

// Raises the I/O error for errno `err` met on `path`.
[[noreturn]] void RaiseErrno(int err, std::string_view path);
// Raises the error of a path that names nothing: 2, or 3 when its folder is missing too.
[[noreturn]] void RaiseNotFound(std::string_view path);

} // namespace tavik::rtl
