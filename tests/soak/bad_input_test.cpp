// The exports given what they cannot use, through the real backend and under whatever
// sanitizers the build has: handles that name no open port, counts outside 1 to 1023, port
// numbers naming no entry, line settings no device takes. Each gets its raise or its refusal
// line, never a crash or a hang, and a port whose settings were refused stays usable.
#include "posix/peer_process.h"
#include "soak_support.h"

#include "library/library_fixture.h"
#include "posix/child_process.h"
#include "posix/pty_pair.h"
#include "posix/sysfs_tree.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using testing::EndsWith;
using testing::HasSubstr;
using testing::Not;
using testsupport::ChildConsole;
using testsupport::EnterPrivateSystem;
using testsupport::RunChild;
using testsupport::WithoutCarriageReturns;

// What a call did, as one line of text.
std::string Outcome(const std::function<std::string()>& call) {
    // Only wexception becomes text here. Any other exception type passes through to the caller, so
    // it can't be mistaken for an expected message.
    try {
        return call();
    } catch (const wexception& e) {
        return testsupport::Message(e);
    }
}

// The name stands for the handle in the printed lines, because a handle's value can differ from
// run to run.
struct NamedHandle {
    const char* name;
    HANDLE handle;
};

TEST(BadInput, HandlesThatNameNoOpenPortAreRaisedOrRefusedByEveryExport) {
    testsupport::PtyPair pty;
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        const HANDLE closed = testsupport::OpenAsTheLibraryDoes(pty.slavePath());
        std::int32_t status = 9;
        QEV_UART_Close(closed, &status);
        int local = 0;
        const NamedHandle handles[] = {
            {"null", nullptr},
            {"invalid", INVALID_HANDLE_VALUE},
            {"closed", closed},
            {"event", platform::CreateEventW(nullptr, TRUE, FALSE, nullptr)},
            {"made-up", reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(0x1234))},
            {"stack address", &local},
        };
        for (const NamedHandle& h : handles) {
            std::vector<unsigned char> bytes{7};
            const std::string read = Outcome([&] {
                QEV_UART_Read(h.handle, &bytes);
                return std::string("returned");
            });
            std::printf("read %s: %s, kept %zu\n", h.name, read.c_str(), bytes.size());
            std::int32_t writeStatus = 9;
            const std::string write = Outcome([&] {
                QEV_UART_Write(h.handle, u"x", 1, &writeStatus);
                return std::string("returned");
            });
            std::printf("write %s: %s, status %d\n", h.name, write.c_str(), writeStatus);
            std::int32_t closeStatus = 9;
            const std::int32_t result = QEV_UART_Close(h.handle, &closeStatus);
            std::printf("close %s: %d, status %d\n", h.name, result != 0 ? 1 : 0, closeStatus);
        }
        return testsupport::LeaksFound() ? 12 : 0;
    });
    EXPECT_EQ(run.exitCode, 0);
    std::string expected;
    for (const char* name : {"null", "invalid", "closed", "event", "made-up", "stack address"}) {
        expected += std::string("read ") + name + ": Failed to read from serial device. (GetLastError = 0x6), kept 1\n";
        expected +=
            std::string("write ") + name + ": Write to serial device failed. (GetLastError() = 0x6), status 9\n";
        // The event is a handle CloseHandle knows: closing it succeeds.
        expected +=
            std::string("close ") + name + ": " + (std::strcmp(name, "event") == 0 ? "1" : "0") + ", status 0\n";
    }
    EXPECT_EQ(WithoutCarriageReturns(run.output), expected);
    EXPECT_EQ(pty.receive(1, 200), "") << "nothing reached the line";
}

TEST(BadInput, WriteCountsOutsideOneTo1023RaiseBeforeAnythingIsReadOrSent) {
    testsupport::PtyPair pty;
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        const HANDLE port = testsupport::OpenAsTheLibraryDoes(pty.slavePath());
        // Exactly 1023 units: the address sanitizer sees any read beyond them.
        const std::unique_ptr<WCHAR[]> text(new WCHAR[1023]);
        std::fill_n(text.get(), 1023, u'a');
        // The limit is met from both sides: 1023 is sent and 1024 is refused. A count of 0 passes
        // the length check and fails one step later, in the conversion, so its message differs
        // from that of -1.
        for (const std::int32_t count : {-1, 0, 1023, 1024, INT_MAX}) {
            std::int32_t status = 9;
            const std::string outcome = Outcome([&] {
                QEV_UART_Write(port, text.get(), count, &status);
                return std::string("returned");
            });
            std::printf("count %d: %s, status %d\n", count, outcome.c_str(), status);
        }
        std::int32_t status = 9;
        QEV_UART_Close(port, &status);
        return testsupport::LeaksFound() ? 12 : 0;
    });
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(WithoutCarriageReturns(run.output),
              "count -1: Text to send has an invalid length. (count = -1, limit = 1023), status 9\n"
              "count 0: Failed to convert wide string to ANSI. (GetLastError() = 0x57), status 9\n"
              "count 1023: returned, status 0\n"
              "count 1024: Text to send has an invalid length. (count = 1024, limit = 1023), status 9\n"
              "count 2147483647: Text to send has an invalid length. (count = 2147483647, limit = 1023), status 9\n");
    // Asking for 2048 units, more than the 1023 expected, lets surplus bytes from a refused call
    // show up in the comparison.
    EXPECT_EQ(pty.receive(2048, 500), std::string(1023, 'a')) << "only the 1023-unit write reached the line";
}

class BadInputInPrivateSystem : public ::testing::Test {
protected:
    void SetUp() override { QEV_SKIP_WITHOUT_PRIVATE_SYSTEM(); }
    testsupport::OnePortSystem one;
};

TEST_F(BadInputInPrivateSystem, PortNumbersNamingNoEntryAreRefused) {
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!EnterPrivateSystem(one.tree)) return 10;
        // One interface: every open appends one entry before it looks the number up, so
        // before the fourth call the table holds 3 entries and the call makes it 4.
        for (const std::int32_t number : {INT_MIN, -1, 0, 5, INT_MAX}) {
            const QEV_UART_PARAMS params{};
            std::int32_t status = 9;
            const HANDLE port = QEV_UART_Open(number, &params, &status);
            std::printf("port %d: status %d, %s\n", number, status, port == nullptr ? "null" : "a handle");
        }
        return testsupport::LeaksFound() ? 12 : 0;
    });
    EXPECT_EQ(run.exitCode, 0);
    std::string expected;
    for (const char* number : {"-2147483648", "-1", "0", "5", "2147483647"}) {
        expected += std::string("\nInvalid Port Number provided\nport ") + number + ": status 1, null\n";
    }
    EXPECT_EQ(WithoutCarriageReturns(run.output), expected);
}

// One line setting to try: `set` writes the value into the DCB and `mask` marks that field as the
// one to apply.
struct BadSetting {
    std::string name;
    std::uint32_t mask;
    std::function<void(DCB&)> set;
    bool refused = true;  // false: a pseudo-terminal takes it, as it takes any rate
};

std::vector<BadSetting> BadSettings() {
    std::vector<BadSetting> cases;
    // The lambdas here and below capture the loop value by copy, because they run long after the
    // loop has ended.
    for (const unsigned size : {0u, 9u, 255u}) {
        cases.push_back({"byte size " + std::to_string(size), QEV_UART_PARAMS::ByteSizeSet,
                         [size](DCB& d) { d.ByteSize = static_cast<std::uint8_t>(size); }});
    }
    // Values 0 to 4 are the Win32 parity constants, so the bad ones start at 5. The counter is
    // wider than a byte on purpose: a std::uint8_t would wrap from 255 to 0 and the loop would
    // never end.
    for (unsigned parity = 5; parity <= 255; ++parity) {
        cases.push_back({"parity " + std::to_string(parity), QEV_UART_PARAMS::ParitySet,
                         [parity](DCB& d) { d.Parity = static_cast<std::uint8_t>(parity); }});
    }
    // The Win32 stop bit constants are 0 to 2, which leaves 3 to 255 as bad values.
    for (unsigned stop = 3; stop <= 255; ++stop) {
        cases.push_back({"stop bits " + std::to_string(stop), QEV_UART_PARAMS::StopBitsSet,
                         [stop](DCB& d) { d.StopBits = static_cast<std::uint8_t>(stop); }});
    }
    cases.push_back({"baud 0", QEV_UART_PARAMS::BaudSet, [](DCB& d) { d.BaudRate = 0; }});
    // A UART refuses a rate it cannot make; a pseudo-terminal has no clock and stores any.
    cases.push_back({"baud 4294967295", QEV_UART_PARAMS::BaudSet, [](DCB& d) { d.BaudRate = 0xFFFFFFFF; }, false});
    // That makes 3 + 251 + 253 + 2 = 509 cases. The accepted rate stays last because it changes
    // the line, and a case after it could then differ from the settings taken at the start.
    return cases;
}

// Comparing the raw bytes also catches a change in a field that no case names.
bool SameBlock(const DCB& a, const DCB& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST_F(BadInputInPrivateSystem, LineSettingsNoDeviceTakesAreRefusedAndThePortStaysUsable) {
    const std::vector<BadSetting> cases = BadSettings();
    testsupport::PeerProcess peer([&] { return one.device.receive(cases.size(), 240000); });
    const auto run = RunChild(
        ChildConsole::Terminal,
        [&] {
            if (!EnterPrivateSystem(one.tree)) return 10;
            std::int32_t status = 9;
            QEV_UART_PARAMS params{};
            DCB before{};
            HANDLE port = QEV_UART_Open(1, &params, &status);
            if (!platform::GetCommState(port, &before)) return 11;
            QEV_UART_Close(port, &status);
            std::printf("baud before %u\n", before.BaudRate);
            for (const BadSetting& c : cases) {
                std::printf("== %s\n", c.name.c_str());
                params = QEV_UART_PARAMS{};
                params.ParamMask = c.mask;
                c.set(params.Dcb);
                port = QEV_UART_Open(1, &params, &status);
                DCB after{};
                const bool read = platform::GetCommState(port, &after);
                const bool unchanged = read && SameBlock(before, after);
                const std::string written = Outcome([&] {
                    QEV_UART_Write(port, u"k", 1, &status);
                    return std::string("written");
                });
                std::printf("unchanged %d, baud %u, %s\n", unchanged ? 1 : 0, after.BaudRate, written.c_str());
                QEV_UART_Close(port, &status);
            }
            return testsupport::LeaksFound() ? 12 : 0;
        },
        240000);
    const std::string heard = peer.result(10000);
    EXPECT_EQ(run.exitCode, 0);
    const std::string output = WithoutCarriageReturns(run.output);
    const std::size_t shown = output.find("baud before ");
    ASSERT_NE(shown, std::string::npos) << output;
    const auto baudBefore = static_cast<unsigned>(std::stoul(output.substr(shown + 12)));
    std::size_t at = output.find("== ");
    for (const BadSetting& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(at, std::string::npos);
        const std::size_t next = output.find("== ", at + 3);
        const std::string block = output.substr(at, next - at);
        EXPECT_THAT(block, HasSubstr("== " + c.name + "\n"));
        const std::string refusal =
            "SetCommState() failed. Failed to set device to desired configuration.\nGetLastError() = 87\n";
        if (c.refused) {
            EXPECT_THAT(block, HasSubstr(refusal));
            EXPECT_THAT(block, EndsWith("unchanged 1, baud " + std::to_string(baudBefore) + ", written\n"));
        } else {
            EXPECT_THAT(block, Not(HasSubstr(refusal)));
            EXPECT_THAT(block, EndsWith("unchanged 0, baud 4294967295, written\n"));
        }
        at = next;
    }
    EXPECT_EQ(heard, std::string(cases.size(), 'k')) << "every refused port still wrote its byte";
    RecordProperty("refused_settings", static_cast<int>(cases.size()));
}

}  // namespace
