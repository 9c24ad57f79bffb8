#pragma once
// The names tavik-convert takes for an encoding in --from and --to: the canonical one and the
// usual aliases, in any case.
//   euc-jp      eucjp, euc_jp, euc-jp-ms, eucjp-ms   (read and written as eucJP-ms)
//   shift_jis   shift-jis, shiftjis, sjis, cp932, ms932, windows-31j   (as CP932)
//   utf-8       utf8

#include <optional>
#include <string_view>

#include "convert/job.h"

namespace tavik::cli {

std::optional<TextEncoding> EncodingFromName(std::string_view name);

// "euc-jp", "shift_jis", "utf-8": the name the messages and the help use.
std::string_view EncodingOptionName(TextEncoding encoding);

} // namespace tavik::cli
