#include "io_error.h"

#include <cerrno>
#include <sys/stat.h>
#include <utility>

#include "file_ops.h"
#include "format.h"

namespace tavik::rtl {
namespace {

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

constexpr CodeMessage kMessages[] = {
    {kErrFileNotFound, "ﾌｧｲﾙが見つかりません"},
    {kErrPathNotFound, "不正なﾌｧｲﾙ名です"},
    {kErrTooManyOpenFiles, "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます"},
    {kErrAccessDenied, "ﾌｧｲﾙへのｱｸｾｽが拒否されました"},
};

bool FolderExists(std::string_view path) {
    struct stat st {};
    return ::stat(FolderPart(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

IoError::IoError(int code, std::string path)
    : std::runtime_error(IoErrorMessage(code)), code_(code), path_(std::move(path)) {
}

void IoError::MarkOldBackupLost(std::string_view backupPath, std::string_view keptAs) {
    oldBackupLost_ = true;
    note_ = "The previous backup " + std::string(backupPath) +
            " could not be put back under its name; it is kept as " + std::string(keptAs) +
            ". The file itself is as it was.";
}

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

std::string BoxMessage(std::string_view message) {
    std::string text(message);
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.') {
        text += '.';
    }
    return text;
}

int CodeFromErrno(int err, std::string_view path) {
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
    throw IoError(CodeFromErrno(err, path), std::string(path));
}

void RaiseNotFound(std::string_view path) {
    RaiseErrno(ENOENT, path);
}

} // namespace tavik::rtl
