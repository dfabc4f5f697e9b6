#include "QEV_SDK_Uart.h"

#include "fake_platform/fake_platform.h"
#include "platform/api.h"
#include "unit_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using testsupport::WithOpenPort;
using testsupport::RaisedBy;
using testsupport::Then;
using testsupport::Journal;


std::u16string Units(std::size_t count) {
    std::u16string text;
    for (std::size_t i = 0; i < count; ++i) text.push_back(static_cast<char16_t>(u'!' + i % 90));
    return text;
}

std::string Narrow(const std::u16string& text) { return std::string(text.begin(), text.end()); }



const Journal kStart = {"GetStdHandle(-10)", "SetConsoleMode(std#10, 1)", "CreateEventW(null, 1, 0, null)"};

Journal Converted(std::size_t count) {
    return Then(kStart, {"WideCharToMultiByte(0, 0, " + std::to_string(count) + ", 1024, null, null)"});
}

TEST(Write, SendsTheConvertedUnitsInOneRequestAndWritesStatusLast) {
    HANDLE port;
    testsupport::State& os = WithOpenPort(port);
    std::int32_t status = 7;
    bool statusWrittenEarly = false;
    os.onCall = [&](const std::string&) { statusWrittenEarly = statusWrittenEarly || status != 7; };

    EXPECT_NE(QEV_UART_Write(port, u"hello", 5, &status), 0);
    os.onCall = nullptr;

    EXPECT_EQ(status, 0);
    EXPECT_FALSE(statusWrittenEarly);
    EXPECT_EQ(os.sent, std::vector<std::string>{"hello"});
    EXPECT_EQ(os.journal, Then(Converted(5), {"WriteFile(port#1, 5, event#1)", "GetLastError()",
                                              "GetOverlappedResult(port#1, 1)", "CloseHandle(event#1)"}));
    EXPECT_EQ(os.consoleModes[STD_INPUT_HANDLE], 1u);
    EXPECT_TRUE(os.openEvents.empty());
    EXPECT_TRUE(testsupport::Stdout().empty());
}

TEST(Write, WhatGoesOutIsBoundByTheCountAndTheCodePage) {
    struct Case {
        const char* name;
        std::u16string text;
        std::int32_t count;
        int bytesPerUnit;
        std::function<void()> inject;
        std::vector<std::string> sent;
    };
    const std::u16string full = Units(1023);
    const Case cases[] = {
        {"1023 units", full, 1023, 1, [] {}, {Narrow(full)}},
        {"zero units inside, the unit behind never sent", std::u16string(u"a\0b\0Z", 5), 4, 1, [] {},
         {std::string("a\0b\0", 4)}},
        {"double-byte code page filling all 1024 bytes", Units(512), 512, 2, [] {},
         {[] {
             std::string twice;
             for (char c : Narrow(Units(512))) twice += std::string(2, c);
             return twice;
         }()}},
        {"completed at once", u"hi", 2, 1, [] { testsupport::Inject("WriteFile", 1, {TRUE, 0, {}}); }, {"hi"}},
        // The injected completion stands in for the transfer, so the fake records none.
        {"a completion reporting fewer bytes", u"hello", 5, 1,
         [] { testsupport::Inject("GetOverlappedResult", 1, {TRUE, 0, 1}); }, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE port;
        testsupport::State& os = WithOpenPort(port);
        os.bytesPerUnit = c.bytesPerUnit;
        c.inject();
        std::int32_t status = 7;

        EXPECT_NE(QEV_UART_Write(port, c.text.c_str(), c.count, &status), 0);

        EXPECT_EQ(status, 0);
        EXPECT_EQ(os.sent, c.sent);
        EXPECT_EQ(std::count_if(os.journal.begin(), os.journal.end(),
                                [](const std::string& e) { return e.rfind("WriteFile(", 0) == 0; }),
                  1)
            << "one request";
        EXPECT_EQ(os.journal[3], Converted(static_cast<std::size_t>(c.count))[3]);
        EXPECT_EQ(os.journal[4], "WriteFile(port#1, " + std::to_string(c.count * c.bytesPerUnit) + ", event#1)");
        EXPECT_TRUE(os.openEvents.empty());
    }
}

TEST(Write, FailuresRaiseWithTheEventClosedAndTheStatusKept) {
    struct Case {
        const char* name;
        std::u16string text;
        std::int32_t count;
        std::function<void(testsupport::State&)> arrange;
        std::u16string message;
        Journal journal;
    };
    auto inject = [](const char* call, DWORD code) {
        return [=](testsupport::State&) { testsupport::Inject(call, 1, {0, code, {}}); };
    };
    const Journal requested = Then(Converted(5), {"WriteFile(port#1, 5, event#1)", "GetLastError()"});
    const Case cases[] = {
        {"console refused", u"hello", 5, inject("SetConsoleMode", ERROR_INVALID_HANDLE),
         u"Failed to set console mode for stdin. (GetLastError() = 0x6)",
         {"GetStdHandle(-10)", "SetConsoleMode(std#10, 1)", "GetLastError()"}},
        {"no event", u"hello", 5, inject("CreateEventW", ERROR_NOT_ENOUGH_MEMORY),
         u"Failed to create event for EventHandle IO. (GetLastError() = 0x8)", Then(kStart, {"GetLastError()"})},
        {"count 0", u"x", 0, [](testsupport::State&) {}, u"Failed to convert wide string to ANSI. (GetLastError() = 0x57)",
         Then(Converted(0), {"CloseHandle(event#1)", "GetLastError()"})},
        {"conversion refused", u"hello", 5, inject("WideCharToMultiByte", ERROR_INVALID_FLAGS),
         u"Failed to convert wide string to ANSI. (GetLastError() = 0x3ec)",
         Then(Converted(5), {"CloseHandle(event#1)", "GetLastError()"})},
        {"more than 1024 bytes under a double-byte code page", Units(513), 513,
         [](testsupport::State& os) { os.bytesPerUnit = 2; },
         u"Failed to convert wide string to ANSI. (GetLastError() = 0x7a)",
         Then(Converted(513), {"CloseHandle(event#1)", "GetLastError()"})},
        {"request refused", u"hello", 5, inject("WriteFile", ERROR_GEN_FAILURE),
         u"Write to serial device failed. (GetLastError() = 0x1f)",
         Then(requested, {"CloseHandle(event#1)", "GetLastError()"})},
        {"request aborted", u"hello", 5, inject("WriteFile", ERROR_OPERATION_ABORTED),
         u"Write to serial device failed. (GetLastError() = 0x3e3)",
         Then(requested, {"CloseHandle(event#1)", "GetLastError()"})},
        {"completion failed", u"hello", 5, inject("GetOverlappedResult", ERROR_DEVICE_NOT_CONNECTED),
         u"GetOverlappedResult() for WriteFile() failed. (GetLastError() = 0x48f)",
         Then(requested, {"GetOverlappedResult(port#1, 1)", "CloseHandle(event#1)", "GetLastError()"})},
        {"completion aborted", u"hello", 5, inject("GetOverlappedResult", ERROR_OPERATION_ABORTED),
         u"GetOverlappedResult() for WriteFile() failed. (GetLastError() = 0x3e3)",
         Then(requested, {"GetOverlappedResult(port#1, 1)", "CloseHandle(event#1)", "GetLastError()"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE port;
        testsupport::State& os = WithOpenPort(port);
        c.arrange(os);
        std::int32_t status = 7;

        EXPECT_EQ(RaisedBy([&] { QEV_UART_Write(port, c.text.c_str(), c.count, &status); }), c.message);
        EXPECT_EQ(os.journal, c.journal) << "where the code is read, and the event closed on every path";
        EXPECT_EQ(status, 7);
        EXPECT_TRUE(os.sent.empty());
        EXPECT_TRUE(os.openEvents.empty());
    }
}

TEST(Write, HandlesOfNoPortRaiseTheSystemsRefusal) {
    testsupport::State& os = testsupport::Reset();
    for (const testsupport::NamedHandle& h : testsupport::HandlesOfNoPort()) {
        SCOPED_TRACE(h.name);
        const std::vector<HANDLE> eventsBefore = os.openEvents;
        std::int32_t status = 7;
        EXPECT_EQ(RaisedBy([&] { QEV_UART_Write(h.handle, u"hello", 5, &status); }),
                  u"Write to serial device failed. (GetLastError() = 0x6)");
        EXPECT_EQ(status, 7);
        EXPECT_TRUE(os.sent.empty());
        EXPECT_EQ(os.openEvents, eventsBefore) << "the write's own event is closed, and only that one";
    }
}

// Units that end exactly where an inaccessible page begins: reading one unit further faults.
class GuardedText {
public:
    explicit GuardedText(const std::u16string& units) {
        const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
        size_ = ((units.size() * sizeof(WCHAR) + page - 1) / page + 1) * page;
        void* base = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) throw std::runtime_error("mmap failed");
        base_ = static_cast<unsigned char*>(base);
        unsigned char* guard = base_ + size_ - page;
        if (mprotect(guard, page, PROT_NONE) != 0) throw std::runtime_error("mprotect failed");
        text_ = reinterpret_cast<WCHAR*>(guard) - units.size();
        std::copy(units.begin(), units.end(), text_);
    }
    ~GuardedText() { munmap(base_, size_); }
    GuardedText(const GuardedText&) = delete;
    GuardedText& operator=(const GuardedText&) = delete;

    const WCHAR* Get() const { return text_; }

private:
    std::size_t size_;
    unsigned char* base_;
    WCHAR* text_;
};

// Runs `check` in a child process, so that a touch of a guard page fails this test alone.
// `check` returns what went wrong, or nothing.
void ExpectCleanRun(const std::function<std::string()>& check) {
    EXPECT_EXIT(
        {
            const std::string failure = check();
            std::fputs(failure.c_str(), stderr);
            std::_Exit(failure.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(WriteDeathTest, NeverReadsTheUnitBehindTheText) {
    for (std::size_t count : {std::size_t{1}, std::size_t{1023}}) {
        SCOPED_TRACE(count);
        ExpectCleanRun([count] {
            HANDLE port;
            testsupport::State& os = WithOpenPort(port);
            const std::u16string units = Units(count);
            const GuardedText text(units);
            std::int32_t status = 7;
            QEV_UART_Write(port, text.Get(), static_cast<std::int32_t>(count), &status);
            if (os.sent != std::vector<std::string>{Narrow(units)}) return std::string("the text was not sent whole");
            return std::string(status == 0 ? "" : "status not 0");
        });
    }
}

TEST(WriteDeathTest, CountsOutsideTheLimitRaiseBeforeAnythingIsRead) {
    struct Case {
        std::int32_t count;
        std::u16string message;
    };
    const Case cases[] = {
        {-1, u"Text to send has an invalid length. (count = -1, limit = 1023)"},
        {1024, u"Text to send has an invalid length. (count = 1024, limit = 1023)"},
        {INT_MAX, u"Text to send has an invalid length. (count = 2147483647, limit = 1023)"},
        {INT_MIN, u"Text to send has an invalid length. (count = -2147483648, limit = 1023)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        ExpectCleanRun([&c] {
            HANDLE port;
            testsupport::State& os = WithOpenPort(port);
            const GuardedText text(u"");  // the text itself lies on the guard page
            std::int32_t status = 7;
            const std::u16string raised = RaisedBy([&] { QEV_UART_Write(port, text.Get(), c.count, &status); });
            if (raised != c.message) return "raised " + testsupport::Utf8(raised);
            if (!os.journal.empty()) return "called " + os.journal.front();
            return std::string(status == 7 ? "" : "status written");
        });
    }
}

}  // namespace
