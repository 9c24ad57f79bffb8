#pragma once
// The jobs the conversion benchmark times, each on whole files: the program's own batch, and the
// two things it is measured against, glibc iconv(3) and a plain copy, all with 64 KiB buffers.
// Each throws std::runtime_error when a system call fails.

#include <cstddef>
#include <string>
#include <vector>

#include "convert/convert.h"

namespace tavik::bench {

inline constexpr std::size_t kIoBufferBytes = 64 * 1024;

// A status sink that shows nothing.
class SilentStatus : public StatusSink {
public:
    void SetState(const std::string&) override {}
    void SetFile(const std::string&) override {}
    void Repaint() override {}
};

// ConvertBatch on one ticked entry: `path` is converted in place and its old content kept in
// `path`.bak; `durable` is the batch's control of the same name.
void ConvertInPlace(const std::string& path, ConvertType convertType, EolKind srcEol,
                    EolKind dstEol, bool durable = true);

// iconv(3) from the encoding `from` to `to` (iconv's names), reading `src` and writing a new
// file `dst` through 64 KiB buffers. Throws when iconv refuses a byte of the input.
void IconvFile(const char* from, const char* to, const std::string& src, const std::string& dst);

// Reads `src` and writes a new file `dst`, 64 KiB at a time.
void CopyFile(const std::string& src, const std::string& dst);

// The file-system calls that converting one small file in place needs, without converting: the
// file renamed to `path`.bak, that opened, a new `path` created, the content read (up to 64 KiB
// at a time, to the end) and written, both closed.
void MoveAsideAndCopy(const std::string& path);

// The file-system calls of converting one small file in place by writing beside it, without
// converting: `path` read into a new hidden file in its folder, `path` linked to `path`.bak, the
// new file renamed over `path`. With `sync`, the new file's data is synced before the switch and
// the folder after it, one file at a time.
void WriteBesideAndSwitch(const std::string& path, bool sync);

} // namespace tavik::bench
