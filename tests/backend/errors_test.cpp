// The errno translation and the per-thread last-error value.
#include "platform/posix/base/errors.h"
#include "platform/api.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <thread>

namespace {

// Checks a table of errno values against the Windows codes they translate to, then that a
// last-error value set on one thread neither shows on another nor is overwritten from there.
TEST(ErrnoTranslation, ConditionsReadAsAWindowsCallerWouldBeTold) {
    struct Case {
        int error;
        DWORD code;
    };
    const Case cases[] = {
        {ENOENT, ERROR_FILE_NOT_FOUND},   {ENXIO, ERROR_FILE_NOT_FOUND},       {EACCES, ERROR_ACCESS_DENIED},
        {EPERM, ERROR_ACCESS_DENIED},     {EBUSY, ERROR_ACCESS_DENIED},        {EISDIR, ERROR_ACCESS_DENIED},
        {ENOTTY, ERROR_INVALID_FUNCTION}, {EIO, ERROR_DEVICE_NOT_CONNECTED},   {EINVAL, ERROR_INVALID_PARAMETER},
        {EBADF, ERROR_INVALID_HANDLE},    {EMFILE, ERROR_TOO_MANY_OPEN_FILES}, {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
        {EPIPE, ERROR_BROKEN_PIPE},       {EHOSTDOWN, ERROR_GEN_FAILURE},
    };
    // A mismatch doesn't stop the loop, so the errno printed tells which row failed.
    for (const Case& c : cases) EXPECT_EQ(posix::WindowsErrorFromErrno(c.error), c.code) << "errno " << c.error;
}

TEST(LastError, EachThreadHasItsOwn) {
    posix::SetLastErrorCode(ERROR_ACCESS_DENIED);
    // Starts nonzero, so the ERROR_SUCCESS check passes only if the thread stored 0.
    DWORD seenThere = 1;
    std::thread other([&] {
        seenThere = platform::GetLastError();
        // Differs from the parent's code, so a shared value would fail the last check.
        posix::SetLastErrorCode(ERROR_INVALID_HANDLE);
    });
    other.join();
    EXPECT_EQ(seenThere, ERROR_SUCCESS);
    EXPECT_EQ(platform::GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace
