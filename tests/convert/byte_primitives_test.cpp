#include <gtest/gtest.h>

#include "convert/convert.h"

namespace tavik {
namespace {

TEST(ByteClasses, placeholder) { EXPECT_TRUE(IsSjisKana(0xA0)); }

} // namespace
} // namespace tavik
