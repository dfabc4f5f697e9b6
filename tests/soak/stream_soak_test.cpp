// A mebibyte through one port through the library: every byte arrives once and in order. The
// host writes in 1023-unit calls, and reads a bounded stream here and the full mebibyte in
// the ...Long suite (each read that delivers data pauses a second: about 17 minutes). Both
// directions at once through the backend's requests is stream_each_way_soak_test.cpp.
#include "posix/peer_process.h"
#include "soak_support.h"

#include "posix/child_process.h"
#include "posix/pty_pair.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using testsupport::ChildConsole;
using testsupport::RunChild;

constexpr std::size_t kMebibyte = 1 << 20;
constexpr std::size_t kWriteUnits = 1023;

TEST(StreamSoak, AMebibyteFromTheHostIn1023UnitWritesArrivesWholeAndInOrder) {
    testsupport::PtyPair pty;
    const std::string out = soak::Stream(kMebibyte, 0x2468ACEu, true);
    testsupport::PeerProcess peer([&] { return pty.receive(kMebibyte, 120000); });
    const auto run = RunChild(
        ChildConsole::Terminal,  // the write sets the console mode of standard input
        [&] {
            const HANDLE port = soak::OpenAsTheLibraryDoes(pty.slavePath());
            const std::vector<WCHAR> units = soak::Units(out);
            int calls = 0;
            try {
                for (std::size_t at = 0; at < units.size(); at += kWriteUnits) {
                    const auto count = static_cast<std::int32_t>(std::min(kWriteUnits, units.size() - at));
                    std::int32_t status = 9;
                    QEV_UART_Write(port, units.data() + at, count, &status);
                    ++calls;
                    if (status != 0) return 2;
                }
            } catch (const wexception& e) {
                std::printf("raised: %s\n", soak::Message(e).c_str());
                return 3;
            }
            std::int32_t status = 9;
            QEV_UART_Close(port, &status);
            std::printf("calls %d\n", calls);
            return soak::LeaksFound() ? 12 : 0;
        },
        120000);
    const std::string heard = peer.result(10000);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "calls 1026\r\n");
    EXPECT_EQ(heard.size(), kMebibyte);
    EXPECT_TRUE(heard == out) << "the bytes from the host came changed, lost or out of order";
    RecordProperty("bytes", static_cast<int>(kMebibyte));
}

// QEV_UART_Read in a loop until `size` bytes have come from the peer; the child compares.
void ReadThroughTheLibrary(std::size_t size, int timeoutMs) {
    testsupport::PtyPair pty;
    const std::string in = soak::Stream(size, 0x13579BDu, false);
    testsupport::PeerProcess peer([&] {
        pty.send(in);
        return std::string();
    });
    const auto run = RunChild(
        ChildConsole::Terminal,  // the read sets the console mode of standard output
        [&] {
            const HANDLE port = soak::OpenAsTheLibraryDoes(pty.slavePath());
            std::vector<unsigned char> bytes;
            int calls = 0;
            try {
                while (bytes.size() < size) {
                    QEV_UART_Read(port, &bytes);
                    ++calls;
                }
            } catch (const wexception& e) {
                std::printf("raised: %s\n", soak::Message(e).c_str());
                return 3;
            }
            std::int32_t status = 9;
            QEV_UART_Close(port, &status);
            const bool same = std::string(bytes.begin(), bytes.end()) == in;
            std::printf("received %zu in %d calls, %s\n", bytes.size(), calls, same ? "same" : "different");
            return soak::LeaksFound() ? 12 : 0;
        },
        timeoutMs);
    peer.result(10000);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    int calls = 0;
    std::size_t received = 0;
    char verdict[16] = {};
    ASSERT_EQ(std::sscanf(run.output.c_str(), "received %zu in %d calls, %15s", &received, &calls, verdict), 3)
        << run.output;
    EXPECT_EQ(received, size);
    EXPECT_STREQ(verdict, "same") << "the bytes from the peer came changed, lost or out of order";
    // A call takes 1024 bytes at most; more calls mean reads that the interval ended early.
    EXPECT_GE(calls, static_cast<int>((size + 1023) / 1024));
    ::testing::Test::RecordProperty("bytes", static_cast<int>(size));
    ::testing::Test::RecordProperty("read_calls", calls);
}

TEST(StreamSoak, SixteenKibibytesFromThePeerThroughLibraryReadsArriveWholeAndInOrder) {
    ReadThroughTheLibrary(16 * 1024, 120000);
}

TEST(StreamSoakLong, AMebibyteFromThePeerThroughLibraryReadsArrivesWholeAndInOrder) {
    ReadThroughTheLibrary(kMebibyte, 60 * 60 * 1000);
}

}  // namespace
