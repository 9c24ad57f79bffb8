/*
 * Maps the errno of a failed system call onto the program's error codes, builds IoError from it,
 * and turns codes and errors into the texts shown to the user. CodeFromErrno settles the code, and
 * RaiseErrno and RaiseNotFound throw the IoError. The constructor takes its message from
 * IoErrorMessage. SystemReason and BoxMessage add the reason and the final full stop for display.
 * Both lookup tables are searched front to back, so the first matching row wins.
 */
#include "io_error.h"

#include <cerrno>
#include <clocale>
#include <cstring>
#include <locale.h>
#include <sys/stat.h>
#include <utility>

#include "file_ops.h"
#include "format.h"

namespace tavik::rtl {
namespace {

// One row of the errno table: several errno values may share a code, but each errno appears only
// once.
struct ErrnoCode {
    int Errno;
    int Code;
};

// The one place that knows errno values.
constexpr ErrnoCode kErrnoCodes[] = {
    {ENOTDIR, kErrPathNotFound},    {ENAMETOOLONG, kErrPathNotFound},
    {ELOOP, kErrPathNotFound},      {EINVAL, kErrPathNotFound},
    {EILSEQ, kErrPathNotFound},     {EMFILE, kErrTooManyOpenFiles},
    {ENFILE, kErrTooManyOpenFiles}, {EACCES, kErrAccessDenied},
    {EPERM, kErrAccessDenied},      {EROFS, kErrAccessDenied},
    {ETXTBSY, kErrAccessDenied},    {EISDIR, kErrAccessDenied},
    {EEXIST, kErrAlreadyExists},    {ENOTEMPTY, kErrAlreadyExists},
    {ENOSPC, kErrDiskFull},         {EDQUOT, kErrDiskFull},
    {EFBIG, kErrDiskFull},
};

struct CodeMessage {
    int Code;
    const char* Message;
};

// A code without a row here is shown through the numbered fallback in IoErrorMessage.
constexpr CodeMessage kMessages[] = {
    {kErrFileNotFound, "ﾌｧｲﾙが見つかりません"},
    {kErrPathNotFound, "不正なﾌｧｲﾙ名です"},
    {kErrTooManyOpenFiles, "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます"},
    {kErrAccessDenied, "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
};

// The longest name the file systems take, and what a backup's name adds to it.
constexpr std::size_t kNameMaxBytes = 255;
constexpr std::size_t kBackupSuffixBytes = 4; // ".bak"

// Stats the folder part of the path, not the path itself; a folder part that does not exist, or
// that is not a directory, gives false.
bool FolderExists(std::string_view path) {
    struct stat st {};
    return ::stat(FolderPart(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

IoError::IoError(int code, std::string path, int systemErrno)
    : std::runtime_error(IoErrorMessage(code)), code_(code), path_(std::move(path)),
      errno_(systemErrno) {
}

void IoError::MarkOldBackupLost(std::string_view backupPath, std::string_view keptAs) {
    oldBackupLost_ = true;
    note_ = "The previous backup " + std::string(backupPath) +
            " could not be put back under its name; it is kept as " + std::string(keptAs) +
            ". The file itself is as it was.";
}

// Copies every field, including the backup note and flag, and changes only the path.
IoError IoError::ForPath(std::string path) const {
    IoError error = *this;
    error.path_ = std::move(path);
    return error;
}

std::string IoErrorMessage(int code) {
    for (const auto& m : kMessages) {
        if (m.Code == code) {
            return m.Message;
        }
    }
    return Format("I/O ｴﾗｰ (%d)", {code});
}

std::string SystemReason(const IoError& error) {
    const int code = error.Code();
    // The messages for these codes already say what went wrong, so no system reason is added.
    if (code == kErrFileNotFound || code == kErrTooManyOpenFiles || code == kErrAccessDenied) {
        return {};
    }
    const std::size_t nameBytes = NamePart(error.Path()).size();
    // Only a name of 252 to 255 bytes qualifies: 253 bytes fit the limit, but 253 + 4 = 257 exceed
    // it.
    if (code == kErrPathNotFound && nameBytes <= kNameMaxBytes &&
        nameBytes + kBackupSuffixBytes > kNameMaxBytes) {
        return "the name with .bak appended would be longer than the file system allows";
    }
    if (error.SystemErrno() == 0) {
        return {};
    }
    // The C locale's words, whatever the user's locale: the same text in every box and log.
    const locale_t c = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    std::string reason = c == locale_t{} ? std::string() : ::strerror_l(error.SystemErrno(), c);
    if (c != locale_t{}) {
        ::freelocale(c);
    }
    return reason;
}

std::string BoxMessage(std::string_view message) {
    std::string text(message);
    // Compared as unsigned so that the bytes of multi-byte UTF-8 characters, all above 0x7F, count
    // as sorting after ".".
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        text += '.';
    }
    return text;
}

int CodeFromErrno(int err, std::string_view path) {
    // ENOENT is settled by looking at the disk, so it is handled before the table; an empty path
    // counts as a missing folder.
    if (err == ENOENT) {
        return (path.empty() || !FolderExists(path)) ? kErrPathNotFound : kErrFileNotFound;
    }
    for (const auto& e : kErrnoCodes) {
        if (e.Errno == err) {
            return e.Code;
        }
    }
    return kErrOther;
}

void RaiseErrno(int err, std::string_view path) {
    throw IoError(CodeFromErrno(err, path), std::string(path), err);
}

void RaiseNotFound(std::string_view path) {
    RaiseErrno(ENOENT, path);
}

} // namespace tavik::rtl
