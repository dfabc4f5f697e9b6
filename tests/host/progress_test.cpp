#include "core/progress.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ProgressLine, TellsTheRateSoFarAndTheTimeTheRestTakesAtIt) {
    EXPECT_EQ(ProgressLine(12288, 65536, 12.8), "12288 of 65536 bytes sent, 960 bytes/s, 56 s left");
    EXPECT_EQ(ProgressLine(65536, 65536, 2.0), "65536 of 65536 bytes sent, 32768 bytes/s, 0 s left");
    EXPECT_EQ(ProgressLine(1000, 5000, 0.0), "1000 of 5000 bytes sent");
    EXPECT_EQ(ProgressLine(0, 5000, 1.0), "0 of 5000 bytes sent");
}

}  // namespace
}  // namespace host
