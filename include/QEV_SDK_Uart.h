// QEV_SDK_Uart: plain access to serial (UART) ports through six exported functions.
//
// The interface passes a std::vector and lets wexception escape into the host, so a host
// must be built with the same compiler family and standard library as the library itself,
// and with MSVC in the same runtime configuration (debug or release) and with /EHs: four of
// the six extern "C" functions raise, which /EHsc assumes they cannot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <type_traits>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#if defined(QEV_SDK_UART_BUILD)
#define QEV_UART_API __declspec(dllexport)
#else
#define QEV_UART_API __declspec(dllimport)
#endif
#if defined(_MSC_VER)
// MSVC warns that wexception's std::basic_string member has no DLL interface (C4251, at
// level 1, an error for hosts built with /WX). Host and library share one runtime by design.
#define QEV_UART_CLASS_BEGIN __pragma(warning(push)) __pragma(warning(disable : 4251))
#define QEV_UART_CLASS_END __pragma(warning(pop))
#else
#define QEV_UART_CLASS_BEGIN
#define QEV_UART_CLASS_END
#endif
#else
#define QEV_UART_API __attribute__((visibility("default")))
#define QEV_UART_CLASS_BEGIN
#define QEV_UART_CLASS_END

// What a Linux host needs of the Windows vocabulary, with the Windows layouts.
typedef void* HANDLE;
#define INVALID_HANDLE_VALUE (reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(-1)))
typedef char16_t WCHAR;

typedef struct _DCB {
    std::uint32_t DCBlength;
    std::uint32_t BaudRate;
    std::uint32_t fBinary : 1;
    std::uint32_t fParity : 1;
    std::uint32_t fOutxCtsFlow : 1;
    std::uint32_t fOutxDsrFlow : 1;
    std::uint32_t fDtrControl : 2;
    std::uint32_t fDsrSensitivity : 1;
    std::uint32_t fTXContinueOnXoff : 1;
    std::uint32_t fOutX : 1;
    std::uint32_t fInX : 1;
    std::uint32_t fErrorChar : 1;
    std::uint32_t fNull : 1;
    std::uint32_t fRtsControl : 2;
    std::uint32_t fAbortOnError : 1;
    std::uint32_t fDummy2 : 17;
    std::uint16_t wReserved;
    std::uint16_t XonLim;
    std::uint16_t XoffLim;
    std::uint8_t ByteSize;
    std::uint8_t Parity;
    std::uint8_t StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    std::uint16_t wReserved1;
} DCB;
#endif

static_assert(sizeof(WCHAR) == 2, "wide text is UTF-16 on every target");
static_assert(sizeof(DCB) == 28, "DCB has the platform layout");
static_assert(offsetof(DCB, BaudRate) == 4 && offsetof(DCB, wReserved) == 12 && offsetof(DCB, XonLim) == 14 &&
                  offsetof(DCB, XoffLim) == 16 && offsetof(DCB, ByteSize) == 18 && offsetof(DCB, Parity) == 19 &&
                  offsetof(DCB, StopBits) == 20 && offsetof(DCB, XonChar) == 21 && offsetof(DCB, XoffChar) == 22 &&
                  offsetof(DCB, ErrorChar) == 23 && offsetof(DCB, EofChar) == 24 && offsetof(DCB, EvtChar) == 25 &&
                  offsetof(DCB, wReserved1) == 26,
              "DCB members sit at the platform offsets");

// The line settings for QEV_UART_Open: a full device control block, of which only the
// members that ParamMask marks are applied; every other setting keeps the device's value.
struct QEV_UART_PARAMS {
    DCB Dcb;
    std::uint32_t ParamMask;

    static constexpr std::uint32_t BaudSet = 0x001;  // BaudRate
    static constexpr std::uint32_t ParitySet = 0x002;  // Parity with fParity
    static constexpr std::uint32_t ByteSizeSet = 0x004;  // ByteSize
    static constexpr std::uint32_t StopBitsSet = 0x008;  // StopBits
    static constexpr std::uint32_t XonXoffSet = 0x010;  // fOutX with fInX (never the characters or limits)
    static constexpr std::uint32_t DsrFlowSet = 0x020;  // fOutxDsrFlow
    static constexpr std::uint32_t CtsFlowSet = 0x040;  // fOutxCtsFlow
    static constexpr std::uint32_t DtrControlSet = 0x080;  // fDtrControl
    static constexpr std::uint32_t RtsControlSet = 0x100;  // fRtsControl
    static constexpr std::uint32_t DsrSensitivitySet = 0x200;  // fDsrSensitivity
};
static_assert(sizeof(QEV_UART_PARAMS) == 32 && offsetof(QEV_UART_PARAMS, ParamMask) == 28,
              "QEV_UART_PARAMS is the 32-byte record");

namespace qev_uart {
// One argument of a wexception message: a wide string or a 32-bit number. The format
// decides how a number reads (%x hexadecimal, %lu unsigned decimal, %d signed decimal).
struct FormatArg {
    enum class Kind : unsigned char { Text, Number };
    Kind kind;
    const WCHAR* text;
    std::uint32_t number;

    FormatArg(const WCHAR* s) : kind(Kind::Text), text(s), number(0) {}
    template <class T, std::enable_if_t<std::is_integral_v<T> && sizeof(T) <= 4, int> = 0>
    FormatArg(T v) : kind(Kind::Number), text(nullptr), number(static_cast<std::uint32_t>(v)) {}
};
}  // namespace qev_uart

// The library's only exception class; it has no base, so catch it by this class.
// what() is the formatted message when it fits in 511 characters, otherwise the bare format.
QEV_UART_CLASS_BEGIN
class QEV_UART_API wexception {
public:
    template <class... Args>
    explicit wexception(const WCHAR* format, const Args&... args)
        : wexception(format, {qev_uart::FormatArg(args)...}) {}
    wexception(const wexception& other);
    wexception& operator=(const wexception& other);
    virtual ~wexception();

    // Zero-terminated; valid as long as this object lives.
    virtual const WCHAR* what() const;

private:
    wexception(const WCHAR* format, std::initializer_list<qev_uart::FormatArg> args);

    WCHAR buffer[512];
    std::basic_string<WCHAR> message;
};
QEV_UART_CLASS_END
// Host and library agree on the object: the table pointer, the buffer and the message, in
// that order and without padding. The string's size is the runtime's (32 bytes in release
// builds, which makes the published 1064; 40 in MSVC's debug runtime), shared by both sides.
static_assert(sizeof(wexception) == sizeof(void*) + sizeof(WCHAR) * 512 + sizeof(std::basic_string<WCHAR>),
              "wexception is the table pointer, the buffer and the message");

extern "C" {

// Lists the serial ports the system reports, one five-line block each on standard output,
// and appends their paths to the port table. Status: 1 when none was found, else 0.
// Raises wexception when a port's container id cannot be read (status then stays 1).
QEV_UART_API void QEV_UART_List(std::int32_t* status);

// Enumerates again (appending to the port table), then opens port number `port` (1-based
// position in everything appended since load) and applies the settings marked in *params.
// Returns null with status 1 for a number without an entry; INVALID_HANDLE_VALUE with
// status 0 when the device could not be opened; otherwise the handle with status 0.
// Progress and every failing configuration step are printed on standard output.
// Raises wexception when the enumeration fails (status is then left as it was).
QEV_UART_API HANDLE QEV_UART_Open(std::int32_t port, const QEV_UART_PARAMS* params, std::int32_t* status);

// One read of at most 1024 bytes, waiting without limit for the first byte; the bytes are
// appended to *bytes after a one-second pause. Returns 0; a read ended by closing the port
// from another thread returns quietly with nothing appended. Needs standard output to be a
// console; every other failure raises wexception.
QEV_UART_API std::int32_t QEV_UART_Read(HANDLE port, std::vector<unsigned char>* bytes);

// Sends the first `count` units (0 < count <= 1023) of `text`, converted to the ANSI code
// page, and waits until the write completes; then writes status 0 and returns nonzero.
// Needs standard input to be a console; every failure raises wexception and leaves status.
QEV_UART_API std::int32_t QEV_UART_Write(HANDLE port, const WCHAR* text, std::int32_t count, std::int32_t* status);

// Closes the handle; returns the system's result (0 when it refused it). Status is 0.
QEV_UART_API std::int32_t QEV_UART_Close(HANDLE port, std::int32_t* status);

// Writes the library version, 0x0600, and status 0.
QEV_UART_API void QEV_Uart_GetLibraryVersion(std::uint16_t* version, std::int32_t* status);
}
