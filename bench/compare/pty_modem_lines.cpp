// libserialport will not open a pseudo-terminal: sp_open asks for the modem lines
// (TIOCMGET), which a pseudo-terminal does not have, and gives up on the refusal. For calls
// made from libserialport's own code only, this executable's ioctl answers the modem-line
// requests that a pseudo-terminal refuses as a UART would: after making the real system call,
// so that libserialport still pays for it. Every other caller gets the system's answer.
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <link.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

struct Range {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
};

int FindLibserialport(dl_phdr_info* info, std::size_t, void* data) {
    if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, "libserialport") == nullptr) return 0;
    Range& range = *static_cast<Range*>(data);
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const std::uintptr_t begin = info->dlpi_addr + segment.p_vaddr;
        const std::uintptr_t end = begin + segment.p_memsz;
        if (range.begin == 0 || begin < range.begin) range.begin = begin;
        if (end > range.end) range.end = end;
    }
    return 1;
}

bool FromLibserialport(const void* caller) {
    static const Range range = [] {
        Range found;
        dl_iterate_phdr(FindLibserialport, &found);
        return found;
    }();
    const auto address = reinterpret_cast<std::uintptr_t>(caller);
    return address >= range.begin && address < range.end;
}

bool IsModemLineRequest(unsigned long request) {
    return request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS || request == TIOCMBIC;
}

}  // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) noexcept {
    va_list args;
    va_start(args, request);
    void* argument = va_arg(args, void*);
    va_end(args);
    const int errorBefore = errno;
    const long result = ::syscall(SYS_ioctl, fd, request, argument);
    if (result == -1 && errno == ENOTTY && IsModemLineRequest(request) &&
        FromLibserialport(__builtin_return_address(0))) {
        // DTR and RTS up, as a UART has them once opened; errno as a success leaves it, for
        // libserialport reads it after some calls that succeed.
        if (request == TIOCMGET) *static_cast<int*>(argument) = TIOCM_DTR | TIOCM_RTS;
        errno = errorBefore;
        return 0;
    }
    return static_cast<int>(result);
}
