// tavik-convert prints the engine's messages as the window's error box shows them: the same "."
// rule, over every message of the run time's error table.
#include <gtest/gtest.h>

#include "cli/report_text.h"
#include "platform/components/event_dispatch.h"
#include "platform/runtime/io_error.h"

namespace tavik::cli {
namespace {

TEST(BoxText, sameAsTheWindowsErrorBox) {
    for (const int code :
         {rtl::kErrFileNotFound, rtl::kErrPathNotFound, rtl::kErrTooManyOpenFiles,
          rtl::kErrAccessDenied, rtl::kErrDiskFull, rtl::kErrAlreadyExists, rtl::kErrOther, 87}) {
        const std::string message = rtl::IoErrorMessage(code);
        EXPECT_EQ(components::ExceptionBoxText(message), BoxText(message)) << code;
    }
    for (const char* message : {"", "a.", "a)", "Unknown exception"}) {
        EXPECT_EQ(components::ExceptionBoxText(message), BoxText(message)) << message;
    }
}

} // namespace
} // namespace tavik::cli
