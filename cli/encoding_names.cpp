/*
 * Maps an encoding name from --from or --to to a TextEncoding by lowering a copy of the name and
 * scanning a fixed table of fourteen spellings, with several spellings for each encoding. The
 * reverse direction gives one fixed name per encoding for messages and help.
 */
#include "encoding_names.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace tavik::cli {
namespace {

struct EncodingName {
    std::string_view Name;
    TextEncoding Encoding;
};

// Every key is lower case because the lookup lowers its input and then compares bytes exactly. For
// example, "SJIS" lowers to "sjis" and finds ShiftJis.
constexpr std::array<EncodingName, 14> kNames = {{
    {"euc-jp", TextEncoding::EucJp},
    {"eucjp", TextEncoding::EucJp},
    {"euc_jp", TextEncoding::EucJp},
    {"euc-jp-ms", TextEncoding::EucJp},
    {"eucjp-ms", TextEncoding::EucJp},
    {"shift_jis", TextEncoding::ShiftJis},
    {"shift-jis", TextEncoding::ShiftJis},
    {"shiftjis", TextEncoding::ShiftJis},
    {"sjis", TextEncoding::ShiftJis},
    {"cp932", TextEncoding::ShiftJis},
    {"ms932", TextEncoding::ShiftJis},
    {"windows-31j", TextEncoding::ShiftJis},
    {"utf-8", TextEncoding::Utf8},
    {"utf8", TextEncoding::Utf8},
}};

std::string Lower(std::string_view text) {
    std::string lower(text);
    // The cast to unsigned char stops bytes above 0x7F from reaching std::tolower as negative
    // values, which would be undefined.
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

} // namespace

std::optional<TextEncoding> EncodingFromName(std::string_view name) {
    const std::string lower = Lower(name);
    const auto found = std::find_if(kNames.begin(), kNames.end(),
                                    [&lower](const EncodingName& e) { return e.Name == lower; });
    return found == kNames.end() ? std::nullopt : std::optional<TextEncoding>(found->Encoding);
}

std::string_view EncodingOptionName(TextEncoding encoding) {
    switch (encoding) {
    case TextEncoding::EucJp:
        return "euc-jp";
    case TextEncoding::ShiftJis:
        return "shift_jis";
    case TextEncoding::Utf8:
        return "utf-8";
    }
    // Reached only for a value outside the three cases, and gives an empty name.
    return "";
}

} // namespace tavik::cli
