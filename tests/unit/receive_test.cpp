/*
 * Runs QEV_UART_Read against the fake platform and compares the journal of platform calls entry by
 * entry, along with the vector, the pauses and the events left open. The first two tests take a
 * state with port#1 open for each case, then queue incoming data or inject a result, and only then
 * read. A good read appends its bytes and returns 0; a failed one raises wexception, except that
 * an aborted operation returns 0 quietly. The last test shares one state between handles that
 * belong to no port.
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

using testsupport::Then;
using testsupport::WithOpenPort;
using Bytes = std::vector<unsigned char>;
using testsupport::Journal;

// The console on stdout (-11) is set up before the event exists, so a refused console leaves
// nothing to close and its journal stops short of CreateEventW.
const Journal kStart = {"GetStdHandle(-11)", "SetConsoleMode(std#11, 3)", "CreateEventW(null, 1, 0, null)"};

TEST(Read, AppendsAfterThePauseOnceTheEventIsClosed) {
    struct Case {
        const char* name;
        testsupport::IncomingRead incoming;
        bool completesAtOnce;
        std::string appended;
    };
    std::string pattern(1024, '\0');
    // Steps of 7 run through all 256 byte values before repeating, zero included (index 73 gives
    // 512, stored as 0), so a read that stopped at a zero or shifted the data by one would change
    // the result.
    for (std::size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<char>(i * 7 + 1);
    // The 5000 in the last case is held to the 1024 bytes requested, so the conversion and the
    // append both work on 1024.
    const Case cases[] = {
        {"five bytes", {"hello", {}}, false, "hello"},
        {"completed at once", {"hello", {}}, true, "hello"},
        {"zero bytes inside the data", {std::string("a\0\0b\0", 5), {}}, false, std::string("a\0\0b\0", 5)},
        {"a count above what was asked for", {pattern, 5000}, false, pattern},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE port;
        testsupport::State& os = WithOpenPort(port);
        os.incoming.push_back(c.incoming);
        // A ReadFile that succeeds at once skips only the GetLastError that tells a pending
        // request from a refused one; GetOverlappedResult is still called.
        if (c.completesAtOnce) testsupport::Inject("ReadFile", 1, {TRUE, 0, {}});
        Bytes bytes = {0xFE, 0x00, 0x7F};
        std::vector<std::size_t> sizeAtEachCall;
        os.onCall = [&](const std::string&) { sizeAtEachCall.push_back(bytes.size()); };

        EXPECT_EQ(QEV_UART_Read(port, &bytes), 0);
        os.onCall = nullptr;

        Bytes expected = {0xFE, 0x00, 0x7F};
        for (char b : c.appended) expected.push_back(static_cast<unsigned char>(b));
        EXPECT_EQ(bytes, expected) << "what was there stays, the new bytes follow in order";
        const std::string count = std::to_string(c.appended.size());
        Journal expectedJournal = Then(kStart, {"ReadFile(port#1, 1024, event#1)"});
        if (!c.completesAtOnce) expectedJournal.push_back("GetLastError()");
        expectedJournal =
            Then(expectedJournal, {"GetOverlappedResult(port#1, 1)", "MultiByteToWideChar(0, 1, " + count + ", 1024)",
                                   "Sleep(1000)", "CloseHandle(event#1)"});
        EXPECT_EQ(os.journal, expectedJournal);
        EXPECT_THAT(sizeAtEachCall, testing::Each(3u)) << "the vector is touched only after the last platform call";
        EXPECT_EQ(os.sleeps, std::vector<DWORD>{1000});
        EXPECT_EQ(os.consoleModes[STD_OUTPUT_HANDLE], 3u);
        EXPECT_TRUE(os.openEvents.empty());
        EXPECT_TRUE(testsupport::Stdout().empty());
    }
}

TEST(Read, FailuresRaiseOrReturnQuietlyWithTheVectorUnchangedAndTheEventClosed) {
    struct Case {
        const char* name;
        std::function<void(testsupport::State&)> arrange;
        WString message;  // empty: a quiet return
        Journal journal;
    };
    // The inner lambda copies its captures because it runs later, from c.arrange, when the
    // parameters of this call are gone.
    auto inject = [](const char* call, DWORD code) {
        return [=](testsupport::State&) { testsupport::Inject(call, 1, {0, code, {}}); };
    };
    // A refused request is reported with the code read here: its journal has no second
    // GetLastError.
    const Journal requested = Then(kStart, {"ReadFile(port#1, 1024, event#1)", "GetLastError()"});
    const Journal completed = Then(requested, {"GetOverlappedResult(port#1, 1)"});
    // Request and completion failures read the code before the event is closed, conversion
    // failures after it.
    const Case cases[] = {
        {"console refused",
         inject("SetConsoleMode", ERROR_INVALID_HANDLE),
         QEV_W("Failed to set console mode for stdout. GetLastError() = 0x6"),
         {"GetStdHandle(-11)", "SetConsoleMode(std#11, 3)", "GetLastError()"}},
        {"no event", inject("CreateEventW", ERROR_NOT_ENOUGH_MEMORY),
         QEV_W("Failed to create event for EventHandle IO. (GetLastError() = 0x8)"), Then(kStart, {"GetLastError()"})},
        {"request refused", inject("ReadFile", ERROR_GEN_FAILURE),
         QEV_W("Failed to read from serial device. (GetLastError = 0x1f)"), Then(requested, {"CloseHandle(event#1)"})},
        {"request aborted", inject("ReadFile", ERROR_OPERATION_ABORTED), QEV_W(""),
         Then(requested, {"CloseHandle(event#1)"})},
        {"completion failed", inject("GetOverlappedResult", ERROR_DEVICE_NOT_CONNECTED),
         QEV_W("GetOverlappedResult() for ReadFile() failed. (GetLastError() = 0x48f)"),
         Then(completed, {"GetLastError()", "CloseHandle(event#1)"})},
        {"completion aborted", inject("GetOverlappedResult", ERROR_OPERATION_ABORTED), QEV_W(""),
         Then(completed, {"GetLastError()", "CloseHandle(event#1)"})},
        {"bytes that do not convert",
         [](testsupport::State& os) {
             os.incoming.push_back({"abc", {}});
             testsupport::Inject("MultiByteToWideChar", 1, {0, ERROR_NO_UNICODE_TRANSLATION, {}});
         },
         QEV_W("Failed to convert string to unicode. (GetLastError() = 0x459)"),
         Then(completed, {"MultiByteToWideChar(0, 1, 3, 1024)", "CloseHandle(event#1)", "GetLastError()"})},
        {"completed with no bytes",
         [](testsupport::State& os) {
             // Nothing is injected here: a conversion of 0 bytes is itself refused with 0x57, so
             // an empty completion raises instead of returning quietly.
             os.incoming.push_back({"", {}});
         },
         QEV_W("Failed to convert string to unicode. (GetLastError() = 0x57)"),
         Then(completed, {"MultiByteToWideChar(0, 1, 0, 1024)", "CloseHandle(event#1)", "GetLastError()"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE port;
        testsupport::State& os = WithOpenPort(port);
        c.arrange(os);
        Bytes bytes = {1, 2, 3};

        // Stays empty when the read returns, which is how one comparison covers both the raised
        // messages and the quiet cases.
        WString raised;
        try {
            EXPECT_EQ(QEV_UART_Read(port, &bytes), 0);
        } catch (const wexception& e) {
            raised = e.what();
        }
        EXPECT_EQ(raised, c.message);
        EXPECT_EQ(os.journal, c.journal) << "where the code is read, and the event closed on every path";
        EXPECT_EQ(bytes, Bytes({1, 2, 3}));
        EXPECT_TRUE(os.openEvents.empty());
        EXPECT_TRUE(os.sleeps.empty()) << "no pause without data";
    }
}

TEST(Read, HandlesOfNoPortRaiseTheSystemsRefusal) {
    testsupport::State& os = testsupport::Reset();
    for (const testsupport::NamedHandle& h : testsupport::HandlesOfNoPort()) {
        SCOPED_TRACE(h.name);
        // The state is not reset between handles, so the open events are compared with a snapshot
        // taken just before the call rather than with an empty list.
        const std::vector<HANDLE> eventsBefore = os.openEvents;
        Bytes bytes = {42};
        WString raised;
        try {
            QEV_UART_Read(h.handle, &bytes);
        } catch (const wexception& e) {
            raised = e.what();
        }
        EXPECT_EQ(raised, QEV_W("Failed to read from serial device. (GetLastError = 0x6)"));
        EXPECT_EQ(bytes, Bytes{42});
        EXPECT_EQ(os.openEvents, eventsBefore) << "the read's own event is closed, and only that one";
    }
}

}  // namespace
