/*
 * A small printf-like formatter. "%%" gives "%", and directives of the form
 * "%[-][width][.precision]kind" take the next argument in order for the kinds d, x, X and s. Any
 * other kind, or a "%" at the end, is dropped without taking an argument. A missing argument, or
 * one holding the other alternative, gives empty text that is still padded to the width.
 */
#include "format.h"

#include <cstddef>
#include <vector>

namespace tavik::rtl {
namespace {

struct Directive {
    bool LeftAlign = false;
    std::size_t Width = 0;
    std::size_t Precision = 0;
    bool HasPrecision = false;
    char Kind = 0;
};

// Reads decimal digits at pos and moves pos past them. No digits gives 0.
std::size_t ReadNumber(std::string_view format, std::size_t& pos) {
    std::size_t n = 0;
    while (pos < format.size() && format[pos] >= '0' && format[pos] <= '9') {
        n = n * 10 + static_cast<std::size_t>(format[pos] - '0');
        ++pos;
    }
    return n;
}

Directive ReadDirective(std::string_view format, std::size_t& pos) {
    Directive d;
    if (pos < format.size() && format[pos] == '-') {
        d.LeftAlign = true;
        ++pos;
    }
    d.Width = ReadNumber(format, pos);
    if (pos < format.size() && format[pos] == '.') {
        ++pos;
        d.HasPrecision = true;
        d.Precision = ReadNumber(format, pos);
    }
    if (pos < format.size()) {
        d.Kind = format[pos++];
    }
    return d;
}

std::string Digits(std::int64_t value, char kind, const Directive& d) {
    // Only 'd' is signed. For x and X a negative value shows its 64-bit two's-complement form,
    // e.g. -1 gives FFFFFFFFFFFFFFFF. Both x and X use uppercase digits.
    const bool negative = value < 0 && kind == 'd';
    std::uint64_t magnitude =
        negative ? 0 - static_cast<std::uint64_t>(value) : static_cast<std::uint64_t>(value);
    const unsigned base = kind == 'd' ? 10 : 16;
    std::string digits;
    do {
        digits.insert(digits.begin(), "0123456789ABCDEF"[magnitude % base]);
        magnitude /= base;
    } while (magnitude != 0);
    // Precision adds leading zeros before the sign goes on, so -5 with "%.3d" gives "-005".
    if (d.HasPrecision && digits.size() < d.Precision) {
        digits.insert(0, d.Precision - digits.size(), '0');
    }
    return negative ? "-" + digits : digits;
}

std::string Convert(const Directive& d, const FormatArg* arg) {
    if (arg == nullptr) {
        return {};
    }
    if (d.Kind == 's') {
        const auto* text = std::get_if<std::string_view>(arg);
        if (text == nullptr) {
            return {};
        }
        // For s, precision cuts the text: "%.2s" of "abc" gives "ab".
        return std::string(d.HasPrecision ? text->substr(0, d.Precision) : *text);
    }
    const auto* value = std::get_if<std::int64_t>(arg);
    return value == nullptr ? std::string() : Digits(*value, d.Kind, d);
}

} // namespace

std::string Format(std::string_view format, std::span<const FormatArg> args) {
    std::string out;
    std::size_t next = 0;
    std::size_t pos = 0;
    while (pos < format.size()) {
        const char ch = format[pos++];
        if (ch != '%') {
            out += ch;
            continue;
        }
        if (pos < format.size() && format[pos] == '%') {
            out += '%';
            ++pos;
            continue;
        }
        const Directive d = ReadDirective(format, pos);
        if (d.Kind != 'd' && d.Kind != 'x' && d.Kind != 'X' && d.Kind != 's') {
            continue;
        }
        // Arguments are taken strictly in order, and any left over are ignored.
        const FormatArg* arg = next < args.size() ? &args[next++] : nullptr;
        std::string text = Convert(d, arg);
        // Width pads with spaces on the left, or on the right with "-": "%-4d" of 7 gives "7"
        // followed by three spaces.
        if (text.size() < d.Width) {
            const std::string pad(d.Width - text.size(), ' ');
            text = d.LeftAlign ? text + pad : pad + text;
        }
        out += text;
    }
    return out;
}

std::string Format(std::string_view format, std::initializer_list<FormatArg> args) {
    return Format(format, std::span<const FormatArg>(args.begin(), args.size()));
}

} // namespace tavik::rtl
