/*
 * Runs QEV_UART_Write against the fake platform and checks what is sent, the order of the calls
 * and when the status is written. A write goes from the console on stdin to the event, the
 * conversion into at most 1024 bytes, one WriteFile, the completion and the closing of the event.
 * Success gives a non-zero result and status 0; every failure tested here raises wexception and
 * leaves the status as the caller set it. Cases arrange the fake after WithOpenPort, since that
 * begins by calling Reset.
 */
#include "QEV_SDK_Uart.h"

#include "fake_platform/fake_platform.h"
#include "platform/api.h"
#include "unit_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using testsupport::Journal;
using testsupport::RaisedBy;
using testsupport::Then;
using testsupport::WithOpenPort;

using testsupport::Narrow;
using testsupport::Units;

const Journal kStart = {"GetStdHandle(-10)", "SetConsoleMode(std#10, 1)", "CreateEventW(null, 1, 0, null)"};

// Gives the journal of a write up to and including its conversion, which is entry 3. Converted(5)
// ends in "WideCharToMultiByte(0, 0, 5, 1024, null, null)": 5 is the caller's count of units, 1024
// the room in bytes.
Journal Converted(std::size_t count) {
    return Then(kStart, {"WideCharToMultiByte(0, 0, " + std::to_string(count) + ", 1024, null, null)"});
}

TEST(Write, SendsTheConvertedUnitsInOneRequestAndWritesStatusLast) {
    HANDLE port;
    testsupport::State& os = WithOpenPort(port);
    std::int32_t status = 7;
    bool statusWrittenEarly = false;
    // Latches any change from 7 seen during a platform call; looking at the status only at the end
    // could not tell an early write from a last one.
    os.onCall = [&](const std::string&) { statusWrittenEarly = statusWrittenEarly || status != 7; };

    EXPECT_NE(QEV_UART_Write(port, QEV_W("hello"), 5, &status), 0);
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
        WString text;
        // Passed apart from the text, so zeros do not end it: a count of 4 on "a\0b\0Z" sends four
        // bytes and leaves out the Z.
        std::int32_t count;
        // At 2, a text of 512 units fills the 1024 bytes exactly; 513 units would need 1026 and
        // are refused in the failure test below.
        int bytesPerUnit;
        std::function<void()> inject;
        std::vector<std::string> sent;
    };
    const WString full = Units(1023);
    const Case cases[] = {
        {"1023 units", full, 1023, 1, [] {}, {Narrow(full)}},
        {"zero units inside, the unit behind never sent",
         WString(QEV_W("a\0b\0Z"), 5),
         4,
         1,
         [] {},
         {std::string("a\0b\0", 4)}},
        {"double-byte code page filling all 1024 bytes", Units(512), 512, 2, [] {}, {[] {
             std::string twice;
             for (char c : Narrow(Units(512))) twice += std::string(2, c);
             return twice;
         }()}},
        {"completed at once",
         QEV_W("hi"),
         2,
         1,
         [] {
             testsupport::Inject("WriteFile", 1, {TRUE, 0, {}});
         },
         {"hi"}},
        // The injected completion stands in for the transfer, so the fake records none.
        {"a completion reporting fewer bytes",
         QEV_W("hello"),
         5,
         1,
         [] {
             // Only 1 of 5 bytes is reported, yet the write succeeds with status 0 and no second
             // WriteFile follows.
             testsupport::Inject("GetOverlappedResult", 1, {TRUE, 0, 1});
         },
         {}},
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
        // Only the number of requests and two fixed entries are checked here, not the whole
        // journal. rfind with position 0 matches nothing but the start of an entry.
        EXPECT_EQ(std::count_if(os.journal.begin(), os.journal.end(),
                                [](const std::string& e) { return e.rfind("WriteFile(", 0) == 0; }),
                  1)
            << "one request";
        // kStart fills entries 0 to 2, so the conversion is entry 3 and the request entry 4. The
        // request is sized in converted bytes, for example 512 * 2 = 1024.
        EXPECT_EQ(os.journal[3], Converted(static_cast<std::size_t>(c.count))[3]);
        EXPECT_EQ(os.journal[4], "WriteFile(port#1, " + std::to_string(c.count * c.bytesPerUnit) + ", event#1)");
        EXPECT_TRUE(os.openEvents.empty());
    }
}

TEST(Write, FailuresRaiseWithTheEventClosedAndTheStatusKept) {
    struct Case {
        const char* name;
        WString text;
        std::int32_t count;
        std::function<void(testsupport::State&)> arrange;
        WString message;
        Journal journal;
    };
    auto inject = [](const char* call, DWORD code) {
        return [=](testsupport::State&) { testsupport::Inject(call, 1, {0, code, {}}); };
    };
    const Journal requested = Then(Converted(5), {"WriteFile(port#1, 5, event#1)", "GetLastError()"});
    // Unlike a read, a write raises on an aborted operation too, with 0x3e3. A count of 0 gets as
    // far as the conversion, which refuses it with 0x57; the event exists by then and has to be
    // closed.
    const Case cases[] = {
        {"console refused",
         QEV_W("hello"),
         5,
         inject("SetConsoleMode", ERROR_INVALID_HANDLE),
         QEV_W("Failed to set console mode for stdin. (GetLastError() = 0x6)"),
         {"GetStdHandle(-10)", "SetConsoleMode(std#10, 1)", "GetLastError()"}},
        {"no event", QEV_W("hello"), 5, inject("CreateEventW", ERROR_NOT_ENOUGH_MEMORY),
         QEV_W("Failed to create event for EventHandle IO. (GetLastError() = 0x8)"), Then(kStart, {"GetLastError()"})},
        {"count 0", QEV_W("x"), 0, [](testsupport::State&) {},
         QEV_W("Failed to convert wide string to ANSI. (GetLastError() = 0x57)"),
         Then(Converted(0), {"CloseHandle(event#1)", "GetLastError()"})},
        {"conversion refused", QEV_W("hello"), 5, inject("WideCharToMultiByte", ERROR_INVALID_FLAGS),
         QEV_W("Failed to convert wide string to ANSI. (GetLastError() = 0x3ec)"),
         Then(Converted(5), {"CloseHandle(event#1)", "GetLastError()"})},
        {"more than 1024 bytes under a double-byte code page", Units(513), 513,
         [](testsupport::State& os) { os.bytesPerUnit = 2; },
         QEV_W("Failed to convert wide string to ANSI. (GetLastError() = 0x7a)"),
         Then(Converted(513), {"CloseHandle(event#1)", "GetLastError()"})},
        {"request refused", QEV_W("hello"), 5, inject("WriteFile", ERROR_GEN_FAILURE),
         QEV_W("Write to serial device failed. (GetLastError() = 0x1f)"),
         Then(requested, {"CloseHandle(event#1)", "GetLastError()"})},
        {"request aborted", QEV_W("hello"), 5, inject("WriteFile", ERROR_OPERATION_ABORTED),
         QEV_W("Write to serial device failed. (GetLastError() = 0x3e3)"),
         Then(requested, {"CloseHandle(event#1)", "GetLastError()"})},
        {"completion failed", QEV_W("hello"), 5, inject("GetOverlappedResult", ERROR_DEVICE_NOT_CONNECTED),
         QEV_W("GetOverlappedResult() for WriteFile() failed. (GetLastError() = 0x48f)"),
         Then(requested, {"GetOverlappedResult(port#1, 1)", "CloseHandle(event#1)", "GetLastError()"})},
        {"completion aborted", QEV_W("hello"), 5, inject("GetOverlappedResult", ERROR_OPERATION_ABORTED),
         QEV_W("GetOverlappedResult() for WriteFile() failed. (GetLastError() = 0x3e3)"),
         Then(requested, {"GetOverlappedResult(port#1, 1)", "CloseHandle(event#1)", "GetLastError()"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE port;
        testsupport::State& os = WithOpenPort(port);
        c.arrange(os);
        std::int32_t status = 7;

        // RaisedBy answers "(nothing raised)" when the call returns, which equals none of the
        // messages, so a quiet return fails the case.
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
        // The handles share one state, so events that were open before the call may stay open;
        // only a change made by this write counts.
        const std::vector<HANDLE> eventsBefore = os.openEvents;
        std::int32_t status = 7;
        // The five units convert normally, so the refusal with 0x6 comes from WriteFile, after the
        // event was created.
        EXPECT_EQ(RaisedBy([&] { QEV_UART_Write(h.handle, QEV_W("hello"), 5, &status); }),
                  QEV_W("Write to serial device failed. (GetLastError() = 0x6)"));
        EXPECT_EQ(status, 7);
        EXPECT_TRUE(os.sent.empty());
        EXPECT_EQ(os.openEvents, eventsBefore) << "the write's own event is closed, and only that one";
    }
}

}  // namespace
