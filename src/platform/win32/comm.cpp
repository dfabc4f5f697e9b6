// Serial port configuration, straight from the system.
#include "platform/api.h"

namespace platform {

BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue) { return ::SetupComm(port, inQueue, outQueue); }

BOOL GetCommState(HANDLE port, DCB* dcb) { return ::GetCommState(port, dcb); }

BOOL SetCommState(HANDLE port, DCB* dcb) { return ::SetCommState(port, dcb); }

BOOL SetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts) { return ::SetCommTimeouts(port, timeouts); }

}  // namespace platform
