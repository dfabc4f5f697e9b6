// Bytes from the peer through QEV_UART_Read: a bounded stream in the default run, a mebibyte
// in the long one.
#pragma once

#include "soak_support.h"

#include "posix/child_process.h"
#include "posix/peer_process.h"
#include "posix/pty_pair.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace testsupport {

// QEV_UART_Read in a loop until `size` bytes have come from the peer; the child compares.
inline void ReadThroughTheLibrary(std::size_t size, int timeoutMs) {
    testsupport::PtyPair pty;
    const std::string in = Stream(size, 0x13579BDu, false);
    testsupport::PeerProcess peer([&] {
        pty.send(in);
        return std::string();
    });
    const auto run = testsupport::RunChild(
        testsupport::ChildConsole::Terminal,  // the read sets the console mode of standard output
        [&] {
            const HANDLE port = OpenAsTheLibraryDoes(pty.slavePath());
            std::vector<unsigned char> bytes;
            int calls = 0;
            try {
                while (bytes.size() < size) {
                    QEV_UART_Read(port, &bytes);
                    ++calls;
                }
            } catch (const wexception& e) {
                std::printf("raised: %s\n", Message(e).c_str());
                return 3;
            }
            std::int32_t status = 9;
            QEV_UART_Close(port, &status);
            const bool same = std::string(bytes.begin(), bytes.end()) == in;
            std::printf("received %zu in %d calls, %s\n", bytes.size(), calls, same ? "same" : "different");
            return LeaksFound() ? 12 : 0;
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

}  // namespace testsupport
