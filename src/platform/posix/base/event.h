// Event objects: the completion signal of an overlapped request. No call of this backend
// waits on an event (GetOverlappedResult performs the request itself), so an event holds no
// state: manual-reset or not, set or not, it is a handle that an OVERLAPPED names, and a
// request whose hEvent names none is refused. An event is a place in a table of flags, under
// the handle tables' one lock; every read and write takes one and gives it back.
#pragma once

#include "platform/types.h"

namespace posix {

// The handle of a new event, in the first free place. Throws std::bad_alloc.
HANDLE CreateEvent();

// Whether a handle names an event that is open.
bool IsEvent(HANDLE handle);

// CloseHandle of an event: false when the handle names none.
bool CloseEvent(HANDLE handle);

}  // namespace posix
