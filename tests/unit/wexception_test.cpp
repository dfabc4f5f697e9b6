#include "QEV_SDK_Uart.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

std::u16string Message(const wexception& e) { return e.what(); }

constexpr const char16_t* kContainerFormat = u"Failed to get containerId. (cr = 0x%x, DeviceInterface = %s)";

TEST(Wexception, MessageOfExactly511CharactersIsKeptWhole) {
    // "Failed to get containerId. (cr = 0x0, DeviceInterface = )" is 57 characters.
    const std::u16string path454(454, u'p');
    const wexception fits(kContainerFormat, std::uint32_t{0}, path454.c_str());
    EXPECT_EQ(Message(fits).size(), 511u);
    EXPECT_EQ(Message(fits), u"Failed to get containerId. (cr = 0x0, DeviceInterface = " + path454 + u")");

    const std::u16string path455(455, u'p');
    const wexception tooLong(kContainerFormat, std::uint32_t{0}, path455.c_str());
    EXPECT_EQ(Message(tooLong), kContainerFormat) << "a longer text falls back to the bare format, never cut";
}

TEST(Wexception, CodesAreLowercaseHexWithoutLeadingZeros) {
    EXPECT_EQ(Message(wexception(u"cr = 0x%x", std::uint32_t{0x1A})), u"cr = 0x1a");
    EXPECT_EQ(Message(wexception(u"(GetLastError = 0x%x)", std::uint32_t{5})), u"(GetLastError = 0x5)");
    EXPECT_EQ(Message(wexception(u"(length = %lu, cr = 0x%x)", std::uint32_t{0}, std::uint32_t{0x13})),
              u"(length = 0, cr = 0x13)");
}

TEST(Wexception, EmptyAndBrokenFormats) {
    EXPECT_EQ(Message(wexception(u"")), u"");
    EXPECT_EQ(Message(wexception(u"value 0x%x")), u"value 0x%x") << "a missing argument falls back to the format";
}

TEST(Wexception, CopyOwnsItsStorageAndCarriesTheBuffer) {
    auto original = std::make_unique<wexception>(u"Write to serial device failed. (GetLastError() = 0x%x)",
                                                 std::uint32_t{0x3e3});
    const wexception copy(*original);
    EXPECT_NE(copy.what(), original->what());
    EXPECT_EQ(std::memcmp(&copy, original.get(), 8), 0) << "same class";
    EXPECT_EQ(std::memcmp(reinterpret_cast<const char*>(&copy) + 8, reinterpret_cast<const char*>(original.get()) + 8,
                          1024),
              0)
        << "the 512-unit buffer travels with the object";
    original.reset();
    EXPECT_EQ(Message(copy), u"Write to serial device failed. (GetLastError() = 0x3e3)");
}

TEST(Wexception, IsCaughtByItsOwnClassOnly) {
    bool caughtAsStd = false;
    bool caughtAsOwn = false;
    try {
        try {
            throw wexception(u"Failed to read from serial device. (GetLastError = 0x%x)", std::uint32_t{6});
        } catch (const std::exception&) {
            caughtAsStd = true;
        }
    } catch (const wexception& e) {
        caughtAsOwn = Message(e) == u"Failed to read from serial device. (GetLastError = 0x6)";
    }
    EXPECT_FALSE(caughtAsStd);
    EXPECT_TRUE(caughtAsOwn);
}

}  // namespace
