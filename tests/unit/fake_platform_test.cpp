// The fake itself: a scripted result lands only on a call that reads it, so a misspelled or
// inert call name fails the test that scripts it instead of scripting nothing.
#include "fake_platform/fake_platform.h"
#include "platform/api.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

namespace {

TEST(FakeInjection, ANameThatNoCallReadsFailsTheTest) {
    testsupport::Reset();
    EXPECT_NONFATAL_FAILURE(testsupport::Inject("CreateFile", 1, {}), "no call named CreateFile takes an injection");
    EXPECT_NONFATAL_FAILURE(testsupport::Inject("Sleep", 1, {}), "no call named Sleep takes an injection");
    EXPECT_TRUE(testsupport::Current().injections.empty());
}

TEST(FakeInjection, ACallsOwnNameReplacesTheResultOfThatOccurrence) {
    testsupport::Reset();
    testsupport::Inject("CreateEventW", 2, {0, ERROR_NOT_ENOUGH_MEMORY, {}});
    const HANDLE first = platform::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(platform::CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr);
    EXPECT_EQ(platform::GetLastError(), ERROR_NOT_ENOUGH_MEMORY);
}

}  // namespace
