// A mebibyte through one port through the library: every byte arrives once and in order. The
// host writes in 1023-unit calls, and reads a bounded stream here; the full mebibyte read is
// stream_long_soak_test.cpp. Both directions at once through the backend's requests is
// stream_each_way_soak_test.cpp.
#include "library_read_stream.h"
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
    const std::string out = testsupport::Stream(kMebibyte, 0x2468ACEu, true);
    testsupport::PeerProcess peer([&] { return pty.receive(kMebibyte, 120000); });
    const auto run = RunChild(
        ChildConsole::Terminal,  // the write sets the console mode of standard input
        [&] {
            const HANDLE port = testsupport::OpenAsTheLibraryDoes(pty.slavePath());
            const std::vector<WCHAR> units = testsupport::Units(out);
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
                std::printf("raised: %s\n", testsupport::Message(e).c_str());
                return 3;
            }
            std::int32_t status = 9;
            QEV_UART_Close(port, &status);
            std::printf("calls %d\n", calls);
            return testsupport::LeaksFound() ? 12 : 0;
        },
        120000);
    const std::string heard = peer.result(10000);
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output, "calls 1026\r\n");
    EXPECT_EQ(heard.size(), kMebibyte);
    EXPECT_TRUE(heard == out) << "the bytes from the host came changed, lost or out of order";
    RecordProperty("bytes", static_cast<int>(kMebibyte));
}

TEST(StreamSoak, SixteenKibibytesFromThePeerThroughLibraryReadsArriveWholeAndInOrder) {
    testsupport::ReadThroughTheLibrary(16 * 1024, 120000);
}

}  // namespace
