#include "core/library_lines.h"

#include <gtest/gtest.h>

namespace host {
namespace {

// The library's own lines are read in real_library_lines_test.cpp; here, what no library
// line shows.
TEST(ErrorCodeIn, ReadsTheHexadecimalOrDecimalCode) {
    EXPECT_EQ(ErrorCodeIn("a raise (code = 0x48f)"), 0x48fu);
    EXPECT_EQ(ErrorCodeIn("a line\nGetLastError() = 87"), 87u);
    EXPECT_EQ(ErrorCodeIn("no code here"), std::nullopt);
    EXPECT_EQ(ErrorCodeIn("(code = 0x)"), std::nullopt);
    EXPECT_EQ(ErrorCodeIn("0x100000000"), std::nullopt);
    EXPECT_EQ(ErrorCodeIn("GetLastError() = 4294967296"), std::nullopt);
}

}  // namespace
}  // namespace host
