#pragma once
// Line-ending translation of one ordinary single byte, by the job's SrcEol and DstEol.
//
//   SrcEol      byte   DstEol: 0 (NONE)  1 CR+LF  2 CR   3 LF
//   0 (NONE)    any            unchanged unchanged unchanged unchanged
//   1 CR+LF     CR             -         CR       CR     -
//   1 CR+LF     LF             -         LF       -      LF
//   2 CR        CR             -         CR LF    CR     LF
//   2 CR        LF             LF        LF       LF     LF
//   3 LF        CR             CR        CR       CR     CR
//   3 LF        LF             -         CR LF    CR     LF
//
// Each byte is translated by itself, without look-ahead or memory of the byte before: a source
// taken as CR whose lines really end in CR LF gives CR LF LF for DstEol 1. A SrcEol outside 1-3
// turns translation off; a DstEol outside 0-3 leaves the byte unchanged.
//
// Each function returns how many bytes to emit (0, 1 or 2) and writes only that many, out1 first.

#include <cstdint>

#include "job.h"

namespace tavik {

// `ch` is CR or LF; emits at most one byte.
inline int EolFromCrLf(std::uint8_t ch, std::uint8_t& out1, std::uint8_t& /*out2*/,
                       const ConvertJob& job) {
    switch (job.DstEol) {
    case 0:
        return 0;
    case 2:
        if (ch == kLf) {
            return 0;
        }
        break;
    case 3:
        if (ch == kCr) {
            return 0;
        }
        break;
    default:
        break;
    }
    out1 = ch;
    return 1;
}

// `ch` is the source's line ending byte, CR: it becomes the destination's line ending.
inline int EolFromCr(std::uint8_t ch, std::uint8_t& out1, std::uint8_t& out2,
                     const ConvertJob& job) {
    switch (job.DstEol) {
    case 0:
        return 0;
    case 1:
        out1 = kCr;
        out2 = kLf;
        return 2;
    case 2:
        out1 = kCr;
        return 1;
    case 3:
        out1 = kLf;
        return 1;
    default:
        out1 = ch;
        return 1;
    }
}

// `ch` is the source's line ending byte, LF: the same translation as a lone CR's.
inline constexpr auto& EolFromLf = EolFromCr;

inline int TranslateEol(std::uint8_t ch, std::uint8_t& out1, std::uint8_t& out2,
                        const ConvertJob& job) {
    switch (job.SrcEol) {
    case 1:
        if (ch == kCr || ch == kLf) {
            return EolFromCrLf(ch, out1, out2, job);
        }
        break;
    case 2:
        if (ch == kCr) {
            return EolFromCr(ch, out1, out2, job);
        }
        break;
    case 3:
        if (ch == kLf) {
            return EolFromLf(ch, out1, out2, job);
        }
        break;
    default:
        break;
    }
    out1 = ch;
    return 1;
}

} // namespace tavik
