// A mebibyte each way at once through one handle, by the backend's requests: every byte
// arrives once and in order. This runs again under ThreadSanitizer (label concurrency).
#include "soak_support.h"

#include "backend/port_harness.h"
#include "posix/pty_pair.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

namespace {

constexpr std::size_t kMebibyte = 1 << 20;
constexpr std::size_t kWriteUnits = 1023;

// Reads through the backend's requests, 1024 bytes at most each, until `size` have come.
std::string ReadAll(HANDLE port, std::size_t size, int& requests) {
    std::string all;
    // A request that succeeds without bytes leaves the length as it was, so the loop asks again;
    // it ends on reaching `size` or on a failed request.
    while (all.size() < size) {
        std::string got;
        const testsupport::Outcome o = testsupport::ReadOnce(port, got);
        ++requests;
        if (!o.ok) {
            ADD_FAILURE() << "read failed with " << o.error << " after " << all.size() << " bytes";
            break;
        }
        all += got;
    }
    return all;
}

// Writes through the backend's requests in pieces of 1023 bytes.
bool WriteAll(HANDLE port, const std::string& bytes, int& requests) {
    for (std::size_t at = 0; at < bytes.size(); at += kWriteUnits) {
        // substr shortens the last piece: a mebibyte is 1025 pieces of 1023 bytes and one of a
        // single byte, 1026 requests in total.
        const std::string piece = bytes.substr(at, kWriteUnits);
        const testsupport::Outcome o = testsupport::WriteOnce(port, piece);
        ++requests;
        // A short count is a failure even when the request succeeds, since stepping on by 1023
        // would skip the bytes left over.
        if (!o.ok || o.count != piece.size()) {
            ADD_FAILURE() << "write failed with " << o.error << " at byte " << at;
            return false;
        }
    }
    return true;
}

TEST(StreamSoak, AMebibyteEachWayAtOnceThroughOneHandleArrivesWholeAndInOrder) {
    testsupport::Watchdog dog("a mebibyte each way", std::chrono::seconds(120));
    testsupport::PtyPair pty;
    const HANDLE port = testsupport::OpenAsTheLibraryDoes(pty.slavePath());
    // Fatal here because no thread runs yet. Once they do, the checks are EXPECT: an early return
    // would destroy joinable threads and terminate the process.
    ASSERT_NE(port, INVALID_HANDLE_VALUE);
    const std::string in = testsupport::Stream(kMebibyte, 0x1234567u, false);
    const std::string out = testsupport::Stream(kMebibyte, 0x89ABCDEu, false);

    std::string heard;
    std::thread peerSends([&] { pty.send(in); });
    std::thread peerHears([&] { heard = pty.receive(kMebibyte, 60000); });
    int reads = 0, writes = 0;
    std::string received;
    std::thread host([&] { received = ReadAll(port, kMebibyte, reads); });
    EXPECT_TRUE(WriteAll(port, out, writes));
    // The joins come before the close, because the host thread reads from the port, and before the
    // comparisons, because the threads write `received`, `reads` and `heard` without a lock.
    host.join();
    peerSends.join();
    peerHears.join();
    EXPECT_TRUE(platform::CloseHandle(port));

    EXPECT_EQ(received.size(), kMebibyte);
    // Compared inside EXPECT_TRUE, because EXPECT_EQ would print both mebibyte strings on a
    // mismatch.
    EXPECT_TRUE(received == in) << "the bytes from the peer came changed, lost or out of order";
    EXPECT_EQ(heard.size(), kMebibyte);
    EXPECT_TRUE(heard == out) << "the bytes from the host came changed, lost or out of order";
    RecordProperty("bytes_each_way", static_cast<int>(kMebibyte));
    RecordProperty("read_requests", reads);
    RecordProperty("write_requests", writes);
}

}  // namespace
