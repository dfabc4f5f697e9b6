// The Windows vocabulary the library speaks, on every target. On Windows it is the system's
// own; elsewhere it is declared here with the documented Windows layouts and values, so the
// library code compiles unchanged against either.
#pragma once

#include "QEV_SDK_Uart.h"

#include <cstdint>
#include <string>

#ifdef _WIN32
#include <windows.h>
// GUID_DEVINTERFACE_COMPORT; <windows.h> reaches it only by way of <winscard.h>.
#include <cfgmgr32.h>
#include <devpkey.h>
#include <devpropdef.h>
#include <winioctl.h>
// The prefix is pasted straight onto the argument, so QEV_W takes a string or character literal
// itself; a macro name given to it is not expanded first.
#define QEV_W(s) L##s

// Documented, but missing from the mingw-w64 headers the DLL is built with. Where a header
// has them, these repeat its declarations exactly.
extern "C" const DEVPROPKEY DEVPKEY_DeviceInterface_Serial_PortName;
extern "C" DECLSPEC_IMPORT CONFIGRET WINAPI CM_Get_Device_Interface_PropertyW(LPCWSTR deviceInterface,
                                                                              const DEVPROPKEY* propertyKey,
                                                                              DEVPROPTYPE* propertyType, PBYTE buffer,
                                                                              PULONG bufferSize, ULONG flags);
#else
// On POSIX targets wchar_t is usually 32 bits wide, so L"" would not match the UTF-16 text that
// the conversions in text.cpp produce. The u prefix gives 16-bit units.
#define QEV_W(s) u##s

using BOOL = std::int32_t;
using BYTE = std::uint8_t;
using WORD = std::uint16_t;
using DWORD = std::uint32_t;
using UINT = std::uint32_t;
using ULONG = std::uint32_t;
using CONFIGRET = std::uint32_t;
using DEVPROPTYPE = std::uint32_t;
using DEVPROPID = std::uint32_t;

// The fields add up to 16 bytes (4 + 2 + 2 + 8) with no padding between them.
struct GUID {
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];
};

// A property is named by the pair: two keys with the same fmtid and different pid are different
// properties, so a comparison has to look at both.
struct DEVPROPKEY {
    GUID fmtid;
    DEVPROPID pid;
};

struct SECURITY_ATTRIBUTES {
    DWORD nLength;
    void* lpSecurityDescriptor;
    BOOL bInheritHandle;
};

// All five are in milliseconds. A read's total limit is multiplier times bytes asked plus
// constant: with 2 and 100, a 50-byte read gets 200 ms. With both zero there is no total limit,
// which is how OpenPort waits for a first byte without end while setting only ReadIntervalTimeout.
struct COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
};

// Belongs to one request and must stay in place until that request has ended. Transmit keeps it on
// its stack, and therefore waits in GetOverlappedResult before it returns.
struct OVERLAPPED {
    std::uintptr_t Internal;
    std::uintptr_t InternalHigh;
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};

// BOOL is a 32-bit integer, not bool: test a result for zero or nonzero instead of comparing it
// with TRUE.
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
constexpr DWORD MAXDWORD = 0xFFFFFFFFu;

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x00000080u;
constexpr DWORD FILE_FLAG_OVERLAPPED = 0x40000000u;

// The negative numbers wrap to the top of the unsigned range: -10 becomes 0xFFFFFFF6, -11
// 0xFFFFFFF5 and -12 0xFFFFFFF4.
constexpr DWORD STD_INPUT_HANDLE = static_cast<DWORD>(-10);
constexpr DWORD STD_OUTPUT_HANDLE = static_cast<DWORD>(-11);
constexpr DWORD STD_ERROR_HANDLE = static_cast<DWORD>(-12);
// Input and output modes share bit values: 0x0001 is processed input on an input handle and
// processed output on an output handle. The handle decides which set applies.
constexpr DWORD ENABLE_PROCESSED_INPUT = 0x0001;
constexpr DWORD ENABLE_LINE_INPUT = 0x0002;
constexpr DWORD ENABLE_ECHO_INPUT = 0x0004;
constexpr DWORD ENABLE_PROCESSED_OUTPUT = 0x0001;
constexpr DWORD ENABLE_WRAP_AT_EOL_OUTPUT = 0x0002;

// text.cpp converts both code pages as UTF-8, but they are not interchangeable there:
// MB_PRECOMPOSED is accepted with CP_ACP and refused with CP_UTF8.
constexpr UINT CP_ACP = 0;
constexpr UINT CP_UTF8 = 65001;
constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_ERR_INVALID_CHARS = 0x00000080;

constexpr BYTE NOPARITY = 0;
constexpr BYTE ODDPARITY = 1;
constexpr BYTE EVENPARITY = 2;
constexpr BYTE MARKPARITY = 3;
constexpr BYTE SPACEPARITY = 4;
// These are codes, not counts: one stop bit is 0, and 1 means one and a half.
constexpr BYTE ONESTOPBIT = 0;
constexpr BYTE ONE5STOPBITS = 1;
constexpr BYTE TWOSTOPBITS = 2;
// DTR and RTS modes each fill a two-bit field of the DCB. The value 3 has a meaning for RTS only.
constexpr DWORD DTR_CONTROL_DISABLE = 0;
constexpr DWORD DTR_CONTROL_ENABLE = 1;
constexpr DWORD DTR_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_DISABLE = 0;
constexpr DWORD RTS_CONTROL_ENABLE = 1;
constexpr DWORD RTS_CONTROL_HANDSHAKE = 2;
constexpr DWORD RTS_CONTROL_TOGGLE = 3;

// The numbers show up in printed messages and in exceptions, so they have to stay equal to the
// Windows ones.
constexpr DWORD ERROR_SUCCESS = 0;
constexpr DWORD ERROR_INVALID_FUNCTION = 1;
constexpr DWORD ERROR_FILE_NOT_FOUND = 2;
constexpr DWORD ERROR_PATH_NOT_FOUND = 3;
constexpr DWORD ERROR_TOO_MANY_OPEN_FILES = 4;
constexpr DWORD ERROR_ACCESS_DENIED = 5;
constexpr DWORD ERROR_INVALID_HANDLE = 6;
constexpr DWORD ERROR_NOT_ENOUGH_MEMORY = 8;
constexpr DWORD ERROR_GEN_FAILURE = 31;
constexpr DWORD ERROR_NOT_SUPPORTED = 50;
constexpr DWORD ERROR_INVALID_PARAMETER = 87;
constexpr DWORD ERROR_BROKEN_PIPE = 109;
constexpr DWORD ERROR_INSUFFICIENT_BUFFER = 122;
constexpr DWORD ERROR_OPERATION_ABORTED = 995;
constexpr DWORD ERROR_IO_INCOMPLETE = 996;
// Not a failure: the request has started and will finish later. Transmit tells it apart from real
// errors and goes on to wait for the result.
constexpr DWORD ERROR_IO_PENDING = 997;
constexpr DWORD ERROR_NOACCESS = 998;
constexpr DWORD ERROR_INVALID_FLAGS = 1004;
constexpr DWORD ERROR_NO_UNICODE_TRANSLATION = 1113;
constexpr DWORD ERROR_DEVICE_NOT_CONNECTED = 1167;

// A number space of its own, not to be mixed with the ERROR_ codes: 2 is out of memory here and
// file not found there.
constexpr CONFIGRET CR_SUCCESS = 0x00;
constexpr CONFIGRET CR_OUT_OF_MEMORY = 0x02;
constexpr CONFIGRET CR_INVALID_POINTER = 0x03;
constexpr CONFIGRET CR_INVALID_FLAG = 0x04;
constexpr CONFIGRET CR_FAILURE = 0x13;
constexpr CONFIGRET CR_BUFFER_SMALL = 0x1A;
constexpr CONFIGRET CR_INVALID_DATA = 0x1F;
constexpr CONFIGRET CR_NO_SUCH_VALUE = 0x25;
constexpr CONFIGRET CR_NO_SUCH_DEVICE_INTERFACE = 0x37;
// Zero, so it cannot be tested for with a bitwise and; it is the absence of other flags.
constexpr ULONG CM_GET_DEVICE_INTERFACE_LIST_PRESENT = 0;

constexpr DEVPROPTYPE DEVPROP_TYPE_GUID = 0x0000000D;
constexpr DEVPROPTYPE DEVPROP_TYPE_BOOLEAN = 0x00000011;
constexpr DEVPROPTYPE DEVPROP_TYPE_STRING = 0x00000012;
// True is 0xFF in a property's single byte, so comparing such a byte with TRUE, which is 1, would
// miss it.
constexpr BYTE DEVPROP_TRUE = 0xFF;
constexpr BYTE DEVPROP_FALSE = 0x00;

// Defined once for the non-Windows backends (platform/posix/property_keys.cpp).
extern const GUID GUID_DEVINTERFACE_COMPORT;
// Without extern, a const at namespace scope would be private to each source file and would need a
// value here.
extern const DEVPROPKEY DEVPKEY_DeviceInterface_Serial_PortName;
extern const DEVPROPKEY DEVPKEY_Device_ContainerId;
extern const DEVPROPKEY DEVPKEY_DeviceInterface_Restricted;
#endif

using WString = std::basic_string<WCHAR>;
