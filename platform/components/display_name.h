#pragma once
// How a file name's bytes show on screen. Names are kept as the file system's exact bytes; only
// their display is decoded:
//   valid UTF-8                             decoded as UTF-8
//   otherwise valid Shift_JIS               decoded as Shift_JIS
//   otherwise valid EUC-JP                  decoded as EUC-JP
//   otherwise                               UTF-8, each bad sequence one U+FFFD
// A reading counts as valid only when it decodes without error, holds neither a replacement
// character nor a C1 control character (the EUC-JP decoder passes stray bytes 80-8D through as
// U+0080-U+008D), and encodes back to the very same bytes.
// Many EUC-JP names are valid Shift_JIS too (bytes A1-DF are half-width katakana there, E0-EF
// lead bytes take any trail from A1): they read as Shift_JIS, which is tried first. EUC-JP
// "漢字かな" (B4 C1 BB FA A4 AB A4 CA) shows as "ｴﾁｻ妤ｫ､ﾊ".

#include <string_view>

#include <QString>

namespace tavik::components {

QString DisplayName(std::string_view bytes);

} // namespace tavik::components
