// One listing in a process of its own, as a host's first: `qev_list_once CONTENDER` prints the
// nanoseconds the call took and the ports it found. CONTENDER: library, floor, libserialport, qt.
// The library's report and the floor's go to /dev/null. Run it only inside the comparison's
// private systems: libserialport opens the 8250 ports it finds.
#include "QEV_SDK_Uart.h"
#include "clock.h"
#include "floor_scan.h"
#include "peer_listings.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// QEV_UART_List gives no count: 1 when its status says it found a port, 0 when not. The
// comparison counts the blocks of another listing.
int ListWithLibrary() {
    std::int32_t status = 1;
    QEV_UART_List(&status);
    return status == 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    const char* contender = argv[1];
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int out = ::dup(STDOUT_FILENO);
    ::dup2(null, STDOUT_FILENO);
    int found = -1;
    const std::int64_t start = compare::MonotonicNs();
    if (std::strcmp(contender, "library") == 0) found = ListWithLibrary();
    else if (std::strcmp(contender, "floor") == 0) found = compare::FloorListing("/sys", "/dev");
    else if (std::strcmp(contender, "libserialport") == 0) found = compare::LibserialportListing();
    else if (std::strcmp(contender, "qt") == 0) found = compare::QtListing();
    const std::int64_t end = compare::MonotonicNs();
    std::fflush(stdout);
    ::dup2(out, STDOUT_FILENO);
    if (found < 0) return 1;
    std::printf("%lld %d\n", static_cast<long long>(end - start), found);
    return 0;
}
