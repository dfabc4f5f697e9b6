// The operating-system seam: exactly the calls the library makes, with the Windows names and
// signatures, but for the four console writers, which stand for the runtime's standard output
// (a formatted print or a stream write on Windows) and are named for what they write. One
// backend defines them: win32 (the real API), posix (termios, poll, sysfs) or
// the unit tests' fake. Each comment says what the library relies on.
#pragma once

#include "platform/types.h"

#include <string_view>

namespace platform {

// Opens a device path; INVALID_HANDLE_VALUE with the reason in GetLastError on failure.
// Share mode 0 means exclusive use: a port already held fails with ERROR_ACCESS_DENIED.
HANDLE CreateFileW(const WCHAR* fileName, DWORD desiredAccess, DWORD shareMode, SECURITY_ATTRIBUTES* securityAttributes,
                   DWORD creationDisposition, DWORD flagsAndAttributes, HANDLE templateFile);

// Nonzero when the handle (port or event) was closed; 0 for anything else. Closing a port
// ends its waiting requests with ERROR_OPERATION_ABORTED.
BOOL CloseHandle(HANDLE object);

// The calling thread's last-error code, set by the failing call before it.
DWORD GetLastError();

// Nonzero on success; sizes are advisory.
BOOL SetupComm(HANDLE port, DWORD inQueue, DWORD outQueue);

// Fills the whole block (DCBlength included) from the device.
BOOL GetCommState(HANDLE port, DCB* dcb);

// Applies the block; a value the device cannot take fails with ERROR_INVALID_PARAMETER.
BOOL SetCommState(HANDLE port, DCB* dcb);

// Read and write time-outs for the port's later requests.
BOOL SetCommTimeouts(HANDLE port, COMMTIMEOUTS* timeouts);

// An event handle, or null with the reason in GetLastError.
HANDLE CreateEventW(SECURITY_ATTRIBUTES* attributes, BOOL manualReset, BOOL initialState, const WCHAR* name);

// Overlapped: nonzero when done at once, else 0 with ERROR_IO_PENDING while the request is
// in flight, or 0 with the reason.
BOOL ReadFile(HANDLE port, void* buffer, DWORD toRead, DWORD* read, OVERLAPPED* overlapped);
BOOL WriteFile(HANDLE port, const void* buffer, DWORD toWrite, DWORD* written, OVERLAPPED* overlapped);

// With wait TRUE, returns when the request has completed: nonzero with the count, or 0 with
// the reason (ERROR_OPERATION_ABORTED when the port was closed meanwhile).
BOOL GetOverlappedResult(HANDLE port, OVERLAPPED* overlapped, DWORD* transferred, BOOL wait);

// Returns after at least the given time, however often a signal interrupts it; never early.
void Sleep(DWORD milliseconds);

// The process's standard stream; passed to SetConsoleMode without a test.
HANDLE GetStdHandle(DWORD which);

// Nonzero only when the handle is a console; 0 with the reason otherwise.
BOOL SetConsoleMode(HANDLE console, DWORD mode);

// Return the units or bytes written, or 0 with the reason (empty input
// ERROR_INVALID_PARAMETER, output that does not fit ERROR_INSUFFICIENT_BUFFER).
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* multiByte, int multiByteCount, WCHAR* wide,
                        int wideCount);
int WideCharToMultiByte(UINT codePage, DWORD flags, const WCHAR* wide, int wideCount, char* multiByte,
                        int multiByteCount, const char* defaultChar, BOOL* usedDefaultChar);

// Units needed for the list of present interfaces: every path with its zero unit, plus the
// zero unit that ends the list (1 for an empty list).
CONFIGRET CM_Get_Device_Interface_List_SizeW(ULONG* length, GUID* interfaceClass, WCHAR* deviceId, ULONG flags);

// Fills the list; CR_BUFFER_SMALL when it no longer fits `length` units.
CONFIGRET CM_Get_Device_Interface_ListW(GUID* interfaceClass, WCHAR* deviceId, WCHAR* buffer, ULONG length,
                                        ULONG flags);

// One property of an interface with its type; CR_NO_SUCH_VALUE when the interface has no such
// property, CR_BUFFER_SMALL when the value does not fit *size bytes.
CONFIGRET CM_Get_Device_Interface_PropertyW(const WCHAR* deviceInterface, const DEVPROPKEY* propertyKey,
                                            DEVPROPTYPE* propertyType, BYTE* buffer, ULONG* size, ULONG flags);

// The runtime's standard output, as the library's four console writers reach it. Each call
// is one finished piece of text; only the stream line flushes.
void ConsoleWriteWide(std::basic_string_view<WCHAR> text);  // wide formatted print
void ConsoleWriteWideChecked(std::basic_string_view<WCHAR> text);  // its parameter-checking variant
void ConsoleWriteNarrow(std::string_view text);  // narrow formatted print
void ConsoleWriteStreamLine(std::basic_string_view<WCHAR> text);  // std::wcout << text << std::endl

}  // namespace platform
