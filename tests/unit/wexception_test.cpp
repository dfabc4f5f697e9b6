/*
 * Checks the text that wexception builds from a format and its arguments, how a copy behaves and
 * which handler catches it. The text has to fit a 512-unit buffer inside the object; when it does
 * not, or when an argument is missing, what() gives the bare format instead. The buffer is copied
 * with the object, so a copy can outlive its source.
 */
#include "QEV_SDK_Uart.h"
#include "platform/types.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Copies the text, so that comparisons go by content and not by pointer.
WString Message(const wexception& e) { return e.what(); }

constexpr const WCHAR* kContainerFormat = QEV_W("Failed to get containerId. (cr = 0x%x, DeviceInterface = %s)");

TEST(Wexception, MessageOfExactly511CharactersIsKeptWhole) {
    // "Failed to get containerId. (cr = 0x0, DeviceInterface = )" is 57 characters.
    const WString path454(454, QEV_W('p'));
    const wexception fits(kContainerFormat, std::uint32_t{0}, path454.c_str());
    EXPECT_EQ(Message(fits).size(), 511u);
    EXPECT_EQ(Message(fits), QEV_W("Failed to get containerId. (cr = 0x0, DeviceInterface = ") + path454 + QEV_W(")"));

    // 57 + 455 = 512 characters leave no room for the terminator in 512 units.
    const WString path455(455, QEV_W('p'));
    const wexception tooLong(kContainerFormat, std::uint32_t{0}, path455.c_str());
    EXPECT_EQ(Message(tooLong), kContainerFormat) << "a longer text falls back to the bare format, never cut";
}

TEST(Wexception, CodesAreLowercaseHexWithoutLeadingZeros) {
    EXPECT_EQ(Message(wexception(QEV_W("cr = 0x%x"), std::uint32_t{0x1A})), QEV_W("cr = 0x1a"));
    EXPECT_EQ(Message(wexception(QEV_W("(GetLastError = 0x%x)"), std::uint32_t{5})), QEV_W("(GetLastError = 0x5)"));
    EXPECT_EQ(Message(wexception(QEV_W("(length = %lu, cr = 0x%x)"), std::uint32_t{0}, std::uint32_t{0x13})),
              QEV_W("(length = 0, cr = 0x13)"));
}

TEST(Wexception, EmptyAndBrokenFormats) {
    EXPECT_EQ(Message(wexception(QEV_W(""))), QEV_W(""));
    EXPECT_EQ(Message(wexception(QEV_W("value 0x%x"))), QEV_W("value 0x%x"))
        << "a missing argument falls back to the format";
}

TEST(Wexception, CopyOwnsItsStorageAndCarriesTheBuffer) {
    auto original = std::make_unique<wexception>(QEV_W("Write to serial device failed. (GetLastError() = 0x%x)"),
                                                 std::uint32_t{0x3e3});
    const wexception copy(*original);
    EXPECT_NE(copy.what(), original->what());
    // The table pointers themselves are compared, on purpose.
    EXPECT_EQ(std::memcmp(static_cast<const void*>(&copy), static_cast<const void*>(original.get()), 8), 0)
        << "same class";
    // The offsets rely on an 8-byte table pointer followed at once by 512 units of 2 bytes, 1024
    // bytes in all; units behind the terminator are compared as well.
    EXPECT_EQ(
        std::memcmp(reinterpret_cast<const char*>(&copy) + 8, reinterpret_cast<const char*>(original.get()) + 8, 1024),
        0)
        << "the 512-unit buffer travels with the object";
    // Destroying the source before the text is read shows that the copy does not depend on it.
    original.reset();
    EXPECT_EQ(Message(copy), QEV_W("Write to serial device failed. (GetLastError() = 0x3e3)"));
}

TEST(Wexception, IsCaughtByItsOwnClassOnly) {
    bool caughtAsStd = false;
    bool caughtAsOwn = false;
    try {
        // The inner handler gets the first chance: were the class derived from std::exception, it
        // would be caught there and the outer handler would never run.
        try {
            throw wexception(QEV_W("Failed to read from serial device. (GetLastError = 0x%x)"), std::uint32_t{6});
        } catch (const std::exception&) {
            caughtAsStd = true;
        }
    } catch (const wexception& e) {
        caughtAsOwn = Message(e) == QEV_W("Failed to read from serial device. (GetLastError = 0x6)");
    }
    EXPECT_FALSE(caughtAsStd);
    EXPECT_TRUE(caughtAsOwn);
}

}  // namespace
