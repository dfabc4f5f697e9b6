/*
 * Calls two exported functions against the fake platform, one that writes a library version and
 * one that closes a handle. Both must write status 0 over another value and print nothing.
 */
#include "QEV_SDK_Uart.h"

#include "fake_platform/fake_platform.h"
#include "platform/api.h"

#include <gtest/gtest.h>

namespace {

TEST(LibraryVersion, WritesExactlyTwoBytesAndStatusZero) {
    testsupport::Reset();
    // The second word is a guard: a write wider than two bytes would change 0xBBBB.
    std::uint16_t words[2] = {0xAAAA, 0xBBBB};
    std::int32_t status = 7;
    for (int call = 0; call < 2; ++call) {
        QEV_Uart_GetLibraryVersion(&words[0], &status);
        EXPECT_EQ(words[0], 0x0600);
        EXPECT_EQ(words[1], 0xBBBB);
        EXPECT_EQ(status, 0);
    }
    EXPECT_TRUE(testsupport::Stdout().empty());
}

TEST(Close, ReturnsWhatTheSystemSaidAndAlwaysStatusZero) {
    testsupport::State& os = testsupport::Reset();
    os.interfaces.push_back({QEV_W("/dev/ttyUSB0"), {}, {}, {}});
    HANDLE port = platform::CreateFileW(QEV_W("/dev/ttyUSB0"), 0, 0, nullptr, 0, 0, nullptr);

    std::int32_t status = 5;
    EXPECT_NE(QEV_UART_Close(port, &status), 0);
    EXPECT_EQ(status, 0);

    // Set again, so that the refused close is seen to write the status too.
    status = 5;
    EXPECT_EQ(QEV_UART_Close(port, &status), 0) << "a handle closed twice is refused";
    EXPECT_EQ(status, 0);
    EXPECT_EQ(testsupport::Current().journal.back(), "CloseHandle(port#1)")
        << "the handle goes to the system unchanged";
    EXPECT_TRUE(testsupport::Stdout().empty());
}

}  // namespace
