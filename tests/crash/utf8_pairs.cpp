/*
 * Produces the expected output of a conversion to or from UTF-8 by running glibc's iconv between
 * the iconv names of the conversion's source and target encodings. It also turns EUC-JP text into
 * a conversion's source encoding, so that one text can feed every pair.
 */
#include "utf8_pairs.h"

#include <iconv.h>
#include <stdexcept>
#include <string>

#include "convert/job.h"

namespace tavik::crash {
namespace {

const char* IconvName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::EucJp:
        return "EUC-JP-MS";
    case TextEncoding::ShiftJis:
        return "CP932";
    case TextEncoding::Utf8:
        return "UTF-8";
    }
    return "";
}

Bytes Iconv(const char* from, const char* to, Bytes in) {
    const iconv_t cd = ::iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        throw std::runtime_error(std::string("iconv_open ") + from + " " + to);
    }
    // The buffer holds four output bytes per input byte plus slack. If iconv still runs out of
    // room it returns -1, and that throws like any other failure.
    Bytes out(in.size() * 4 + 16);
    char* inp = reinterpret_cast<char*>(in.data());
    std::size_t inLeft = in.size();
    char* outp = reinterpret_cast<char*>(out.data());
    std::size_t outLeft = out.size();
    const std::size_t done = ::iconv(cd, &inp, &inLeft, &outp, &outLeft);
    ::iconv_close(cd);
    if (done == static_cast<std::size_t>(-1)) {
        // The offset is the number of bytes consumed: with 10 bytes in and 3 left over, it stopped
        // at byte 7.
        throw std::runtime_error(std::string("iconv ") + from + " to " + to + " stopped at byte " +
                                 std::to_string(in.size() - inLeft));
    }
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace

bool IsUtf8Pair(int convertType) {
    return SourceOf(convertType) == TextEncoding::Utf8 ||
           TargetOf(convertType) == TextEncoding::Utf8;
}

Bytes IconvConvert(int convertType, const Bytes& in) {
    Bytes text = in;
    // Only one trailing 0x1A is dropped, and only for a Shift_JIS source.
    if (SourceOf(convertType) == TextEncoding::ShiftJis && !text.empty() && text.back() == 0x1A) {
        text.pop_back();
    }
    return Iconv(IconvName(SourceOf(convertType)), IconvName(TargetOf(convertType)), text);
}

Bytes FromEuc(int convertType, const Bytes& euc) {
    const TextEncoding source = SourceOf(convertType);
    return source == TextEncoding::EucJp ? euc : Iconv("EUC-JP-MS", IconvName(source), euc);
}

} // namespace tavik::crash
