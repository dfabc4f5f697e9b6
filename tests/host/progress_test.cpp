/*
 * Pins the progress text for a send: bytes done, then either rate and time left or the length of a
 * stall.
 */
#include "core/progress.h"

#include <gtest/gtest.h>

namespace host {
namespace {

TEST(ProgressLine, TellsTheRateSoFarAndTheTimeTheRestTakesAtIt) {
    // 12288 bytes in 12.8 s is 960 bytes/s; the remaining 53248 need 55.5 s, shown rounded up as
    // 56.
    EXPECT_EQ(ProgressLine(12288, 65536, 12.8), "12288 of 65536 bytes sent, 960 bytes/s, 56 s left");
    EXPECT_EQ(ProgressLine(65536, 65536, 2.0), "65536 of 65536 bytes sent, 32768 bytes/s, 0 s left");
    // Without elapsed time or sent bytes there is no rate to work from, so both figures are left
    // out.
    EXPECT_EQ(ProgressLine(1000, 5000, 0.0), "1000 of 5000 bytes sent");
    EXPECT_EQ(ProgressLine(0, 5000, 1.0), "0 of 5000 bytes sent");
}

TEST(ProgressLine, APortThatTakesNothingShowsHowLongInsteadOfARate) {
    EXPECT_EQ(ProgressLine(22506, 195000, 9.5, 8.6), "22506 of 195000 bytes sent, 8 s without a byte taken");
    EXPECT_EQ(ProgressLine(0, 5000, 3.0, 3.0), "0 of 5000 bytes sent, 3 s without a byte taken");
    // A short pause between writes is no stall, and a finished send has none.
    EXPECT_EQ(ProgressLine(1000, 5000, 1.0, 1.9), "1000 of 5000 bytes sent, 1000 bytes/s, 4 s left");
    // 5000 / 9 is 555.6, and the rate is cut to 555.
    EXPECT_EQ(ProgressLine(5000, 5000, 9.0, 5.0), "5000 of 5000 bytes sent, 555 bytes/s, 0 s left");
}

}  // namespace
}  // namespace host
