/*
 * Runs fuzz inputs through the real conversion stream, then compares the output and the fidelity
 * note either with the reference model or with the scalar kernel, aborting with a hex dump on any
 * difference. Two memfd files hold the source and the output for the whole process. Convert fills
 * the source, reopens both files in one static job, runs ConvertStream and stores the job's note
 * in lastNote. The two public functions decode their settings from the first byte and then call
 * Convert. Because every Convert call overwrites lastNote, a caller must copy it before the next
 * call.
 */
#include "converter_frame.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "convert/convert.h"
#include "convert/kernels.h"
#include "tests/model/reference_converters.h"

namespace tavik::fuzz {
namespace {

using Bytes = std::vector<std::uint8_t>;

// A file in memory that lives as long as the fuzzer, emptied for each input.
class MemoryFile {
public:
    // memfd_create gives an anonymous in-memory file. Nothing can run without one, so a failure
    // aborts at once.
    explicit MemoryFile(const char* name) : fd_(::memfd_create(name, 0)) {
        if (fd_ < 0) {
            std::perror("memfd_create");
            std::abort();
        }
    }
    // The /proc/self/fd path lets the converter open the memfd by name, the same way it opens a
    // file on disk.
    std::string Path() const { return "/proc/self/fd/" + std::to_string(fd_); }
    void Fill(const std::uint8_t* data, std::size_t size) const {
        // Truncating first keeps the tail of a longer earlier input from surviving. The loop
        // repeats pwrite at explicit offsets because one write may be partial. With size 0 the
        // call only empties the file, so a null data pointer is never read.
        Check(::ftruncate(fd_, 0) == 0);
        std::size_t done = 0;
        while (done < size) {
            const ssize_t n = ::pwrite(fd_, data + done, size - done, static_cast<off_t>(done));
            Check(n > 0);
            done += static_cast<std::size_t>(n);
        }
    }
    Bytes Contents() const {
        Bytes bytes;
        std::uint8_t block[4096];
        // pread at an explicit offset neither uses nor moves the descriptor's position. The loop
        // stops at the first zero-length read, so an empty file yields an empty vector.
        for (off_t at = 0;;) {
            const ssize_t n = ::pread(fd_, block, sizeof block, at);
            Check(n >= 0);
            if (n == 0) {
                return bytes;
            }
            bytes.insert(bytes.end(), block, block + n);
            at += n;
        }
    }

private:
    static void Check(bool ok) {
        if (!ok) {
            std::perror("memory file");
            std::abort();
        }
    }
    int fd_;
};

void PrintHex(const char* label, const Bytes& bytes) {
    std::fprintf(stderr, "%s (%zu bytes):", label, bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Starts a new indented line every 32 bytes and separates the other bytes with a space.
        std::fprintf(stderr, "%s%02X", i % 32 == 0 ? "\n  " : " ", bytes[i]);
    }
    std::fprintf(stderr, "\n");
}

// The check's note of the last conversion: found, lacks, offset.
struct Note {
    bool Found = false;
    bool TargetLacks = false;
    // Offset is kept at 0 whenever Found is false, so equality ignores an offset that means
    // nothing.
    std::uint64_t Offset = 0;
    bool operator==(const Note&) const = default;
};
// Written by each Convert call and read right after it by the comparisons.
Note lastNote;

// The input through the converter as the batch runs it, with the kernel in use.
Bytes Convert(int convertType, int srcEol, int dstEol, const std::uint8_t* data, std::size_t size) {
    // Function statics, so each memfd is created once and then reused for every input.
    static const MemoryFile source("tavik-fuzz-source");
    static const MemoryFile output("tavik-fuzz-output");
    source.Fill(data, size);

    // One job for every input, as the batch keeps one for every file: fresh buffers of 64 KiB
    // for each input would cost more than the conversion.
    static ConvertJob job;
    job.SrcEol = srcEol;
    job.DstEol = dstEol;
    job.SrcFile.Open(source.Path());
    // Emptied before the job opens it, so Contents returns only this input's output.
    output.Fill(nullptr, 0);
    job.DstFile.Open(output.Path());
    ConvertStream(job, convertType);
    job.SrcFile.Close();
    job.DstFile.Close();
    // The offset is copied only when something was found. A leftover offset in the reused job
    // therefore never makes two notes differ.
    lastNote = {job.Fidelity.Found, job.Fidelity.TargetLacks,
                job.Fidelity.Found ? job.Fidelity.Offset : 0};
    return output.Contents();
}

void AbortOnNoteDifference(const char* what, int convertType, const Bytes& input,
                           const Note& expected, const Note& actual) {
    if (!(actual == expected)) {
        std::fprintf(stderr,
                     "converter %d: the check noted (found %d, lacks %d, offset %llu), %s "
                     "(found %d, lacks %d, offset %llu)\n",
                     convertType, actual.Found, actual.TargetLacks,
                     static_cast<unsigned long long>(actual.Offset), what, expected.Found,
                     expected.TargetLacks, static_cast<unsigned long long>(expected.Offset));
        PrintHex("input", input);
        std::abort();
    }
}

void AbortOnDifference(const char* what, int convertType, int srcEol, int dstEol,
                       const Bytes& input, const Bytes& expected, const Bytes& actual) {
    if (actual != expected) {
        std::fprintf(stderr, "converter %d, SrcEol %d, DstEol %d differs from %s\n", convertType,
                     srcEol, dstEol, what);
        PrintHex("input", input);
        PrintHex("expected", expected);
        PrintHex("actual", actual);
        std::abort();
    }
}

} // namespace

void ConvertAndCompare(int convertType, const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return;
    }
    // The settings byte is consumed here. For example, byte 23 gives srcEol 3 and dstEol (23 / 5)
    // % 5 = 4.
    const int srcEol = data[0] % 5;
    const int dstEol = (data[0] / 5) % 5;
    const Bytes actual = Convert(convertType, srcEol, dstEol, data + 1, size - 1);
    model::ModelCheck check;
    // The model gets the same bytes without the settings byte and records its own note in check.
    const Bytes expected =
        model::ModelConvert(convertType, {data + 1, size - 1}, srcEol, dstEol, &check);
    AbortOnDifference("the model", convertType, srcEol, dstEol, Bytes(data + 1, data + size),
                      expected, actual);
    AbortOnNoteDifference("the model", convertType, Bytes(data + 1, data + size),
                          {check.Found, check.TargetLacks, check.Found ? check.Offset : 0},
                          lastNote);
}

void CompareKernelWithScalar(const std::string& kernel, const std::uint8_t* data,
                             std::size_t size) {
    if (size == 0) {
        return;
    }
    // For example, byte 179 gives convertType 1 + 2 * (3 % 3) = 1, srcEol 89 % 5 = 4 and dstEol 17
    // % 5 = 2. Byte 100 gives convertType 0 + 2 * 2 = 4, so the types range over 0 to 5.
    const int convertType = (data[0] & 1) + 2 * (data[0] / 50 % 3);
    const int srcEol = (data[0] >> 1) % 5;
    const int dstEol = (data[0] >> 1) / 5 % 5;
    const Bytes input(data + 1, data + size);
    kernels::Use("scalar");
    const Bytes expected = Convert(convertType, srcEol, dstEol, data + 1, size - 1);
    // Copied now, because the second Convert overwrites lastNote.
    const Note expectedNote = lastNote;
    // A different name means some other kernel would run. The comparison would then test nothing
    // useful, so the run aborts instead.
    if (kernels::Use(kernel).Name != kernel) {
        std::fprintf(stderr, "the %s kernel could not be chosen\n", kernel.c_str());
        std::abort();
    }
    const Bytes actual = Convert(convertType, srcEol, dstEol, data + 1, size - 1);
    AbortOnDifference("the scalar path", convertType, srcEol, dstEol, input, expected, actual);
    AbortOnNoteDifference("the scalar path", convertType, input, expectedNote, lastNote);
}

} // namespace tavik::fuzz
