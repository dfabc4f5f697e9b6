// The calling thread's last-error value and the one translation of errno into Windows codes.
#pragma once

#include "platform/types.h"

namespace posix {

// The Windows code for an errno value; codes without a closer match become ERROR_GEN_FAILURE.
DWORD WindowsErrorFromErrno(int error);

// The configuration manager's code for a call that failed on an errno value: out of memory,
// or a plain failure.
CONFIGRET ConfigRetFromErrno(int error);

void SetLastErrorCode(DWORD code);
DWORD LastErrorCode();

// Every failing call ends through one of these: they set the last-error value and return
// the value the call gives on failure.
template <class Result>
Result Fail(DWORD code, Result failed) {
    SetLastErrorCode(code);
    return failed;
}
inline BOOL Fail(DWORD code) { return Fail(code, FALSE); }
BOOL FailFromErrno(int error);

}  // namespace posix
