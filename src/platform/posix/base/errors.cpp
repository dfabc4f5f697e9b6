#include "platform/posix/base/errors.h"

#include <cerrno>

namespace posix {
namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

struct Translation {
    int error;
    DWORD code;
};

// What a Windows caller would have been told for the same condition.
constexpr Translation kTranslations[] = {
    {ENOENT, ERROR_FILE_NOT_FOUND},
    // A device node whose device is gone, or whose driver is not there.
    {ENXIO, ERROR_FILE_NOT_FOUND},
    {ENODEV, ERROR_FILE_NOT_FOUND},
    {ENOTDIR, ERROR_PATH_NOT_FOUND},
    {ENAMETOOLONG, ERROR_PATH_NOT_FOUND},
    {ELOOP, ERROR_PATH_NOT_FOUND},
    {EACCES, ERROR_ACCESS_DENIED},
    {EPERM, ERROR_ACCESS_DENIED},
    {EROFS, ERROR_ACCESS_DENIED},
    {EISDIR, ERROR_ACCESS_DENIED},
    // A tty that another process holds for exclusive use refuses further opens with EBUSY,
    // where a Windows port held by another handle refuses with access denied.
    {EBUSY, ERROR_ACCESS_DENIED},
    {EMFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENFILE, ERROR_TOO_MANY_OPEN_FILES},
    {ENOMEM, ERROR_NOT_ENOUGH_MEMORY},
    {EBADF, ERROR_INVALID_HANDLE},
    {EINVAL, ERROR_INVALID_PARAMETER},
    {EFAULT, ERROR_NOACCESS},
    // The device takes no serial requests: what Windows answers for a device request the
    // device does not serve.
    {ENOTTY, ERROR_INVALID_FUNCTION},
    {EOPNOTSUPP, ERROR_NOT_SUPPORTED},
    // A tty whose line has hung up (the far end of a pseudo-terminal closed, an adapter
    // unplugged) answers EIO to everything.
    {EIO, ERROR_DEVICE_NOT_CONNECTED},
    {EPIPE, ERROR_BROKEN_PIPE},
};

}  // namespace

DWORD WindowsErrorFromErrno(int error) {
    for (const Translation& t : kTranslations) {
        if (t.error == error) return t.code;
    }
    return ERROR_GEN_FAILURE;
}

CONFIGRET ConfigRetFromErrno(int error) { return error == ENOMEM || error == ENOBUFS ? CR_OUT_OF_MEMORY : CR_FAILURE; }

void SetLastErrorCode(DWORD code) { lastError = code; }

BOOL FailFromErrno(int error) { return Fail(WindowsErrorFromErrno(error)); }

DWORD LastErrorCode() { return lastError; }

}  // namespace posix
