// What the soak and fault tests measure with: the process's open descriptors, the heap in
// use, whether the backend still holds the object behind a handle, byte streams in which a
// lost, repeated or reordered byte shows, and the port set-up the library makes.
#pragma once

#include "QEV_SDK_Uart.h"
#include "platform/api.h"
#include "platform/posix/serial/serial_port.h"
#include "wide_text.h"

#include <cstdint>
#include <dirent.h>
#include <malloc.h>
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// Entries of /proc/self/fd, less the one reading the directory takes.
inline int OpenDescriptors() {
    DIR* dir = ::opendir("/proc/self/fd");
    if (dir == nullptr) return -1;
    int count = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    ::closedir(dir);
    return count - 1;
}

// Bytes the process has allocated and not freed. The sanitizers' allocators do not report
// here (it reads 0 under them, where the leak checker does this job instead).
inline std::size_t HeapInUse() { return ::mallinfo2().uordblks; }

// A leak check now, under the address sanitizer's leak checker, and nothing elsewhere:
// a test's forked child ends with _exit, which skips the check at exit. Whatever leaked is
// reported on the child's standard error.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));
inline bool LeaksFound() {
    return __lsan_do_recoverable_leak_check != nullptr && __lsan_do_recoverable_leak_check() != 0;
}

// The backend's port behind a handle, held weakly: expired once nothing, the table of open
// ports included, keeps the object.
inline std::weak_ptr<posix::SerialPort> Track(HANDLE handle) { return posix::SerialPort::Find(handle); }

inline bool Released(HANDLE handle, const std::weak_ptr<posix::SerialPort>& object) {
    return posix::SerialPort::Find(handle) == nullptr && object.expired();
}

// `size` bytes from a xorshift generator: no stretch of it repeats at a short period, so
// any byte lost, repeated or out of place breaks the comparison. `ascii` keeps every byte
// below 0x80, where one UTF-16 unit converts to exactly one byte.
inline std::string Stream(std::size_t size, std::uint32_t seed, bool ascii) {
    std::string bytes(size, '\0');
    std::uint32_t x = seed != 0 ? seed : 1;
    for (char& b : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b = static_cast<char>(ascii ? (x >> 24) & 0x7F : x >> 24);
    }
    return bytes;
}

inline std::vector<WCHAR> Units(const std::string& ascii) { return std::vector<WCHAR>(ascii.begin(), ascii.end()); }

// Opens a device node as QEV_UART_Open does and sets the time-outs it sets; what the
// library's read and write paths then rely on.
inline HANDLE OpenAsTheLibraryDoes(const std::string& path) {
    const HANDLE port = platform::CreateFileW(Wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                              OPEN_EXISTING, FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
    if (port == INVALID_HANDLE_VALUE) return port;
    COMMTIMEOUTS timeouts{10, 0, 0, 0, 0};
    platform::SetupComm(port, 512, 512);
    platform::SetCommTimeouts(port, &timeouts);
    return port;
}

// The message of a wexception as ASCII text.
inline std::string Message(const wexception& e) { return Ascii(e.what()); }

}  // namespace testsupport
