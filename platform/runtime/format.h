#pragma once
// Formatted strings by the run time's rules:
//   %d   decimal                      %x   hexadecimal, upper-case digits
//   %s   a string                     %%   a percent sign
//   a precision on %d or %x pads with zeros to that many digits ("%.8x" of 512 is "00000200");
//   a width right-aligns in that many places ("%4d" of 7 is "   7"), "-" aligns left;
//   a precision on %s cuts the string to that many bytes.
// A directive with no argument left, or of the wrong kind, formats as nothing.

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <variant>

namespace tavik::rtl {

using FormatArg = std::variant<std::int64_t, std::string_view>;

std::string Format(std::string_view format, std::span<const FormatArg> args);
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

} // namespace tavik::rtl
