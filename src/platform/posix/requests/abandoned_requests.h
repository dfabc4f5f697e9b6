// The requests whose port was closed before anyone waited for them. Such a request still
// completes, with ERROR_OPERATION_ABORTED, as it would on Windows, though its handle no longer
// finds the port: the record outlives the port, one per OVERLAPPED.
#pragma once

#include "platform/types.h"

namespace posix {

// Records a request of `port` that its close ended before anyone waited for it. Without
// memory the request is forgotten: waiting for it then reports a closed handle.
void Abandon(HANDLE port, const OVERLAPPED* overlapped);

// An OVERLAPPED that starts a new request no longer speaks of an old, closed port.
void ForgetAbandoned(const OVERLAPPED* overlapped);

// True, once, for an OVERLAPPED that Abandon recorded for this port.
bool TakeAbandoned(HANDLE port, const OVERLAPPED* overlapped);

}  // namespace posix
