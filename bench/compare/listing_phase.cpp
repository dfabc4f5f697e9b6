#include "listing_phase.h"

#include "QEV_SDK_Uart.h"
#include "clock.h"
#include "floor_scan.h"
#include "hooks.h"
#include "pyserial_worker.h"
#include "stats.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>
#include <vector>

namespace compare {
namespace {

// pyserial's listings come in this many blocks at most, between the library's.
constexpr int kBlocks = 10;

struct Calls {
    int library;  // and the floor's, taking turns with the library's
    int pyserial;
};

// Enough calls for a steady median, few enough for the largest machine to stay quick.
Calls CallsFor(int ports) {
    if (ports <= 16) return {300, 100};
    if (ports <= 256) return {40, 10};
    return {20, 5};
}

// Large blocks (the table's own array, once it has grown) are mapped apart from the heap.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// Runs `body` with standard output sent to `fd`.
template <class Body>
void WithStdout(int fd, Body body) {
    std::fflush(stdout);
    const int saved = ::dup(1);
    ::dup2(fd, 1);
    body();
    std::fflush(stdout);
    ::dup2(saved, 1);
    ::close(saved);
}

// The ports one listing reports: the blocks it prints, counted once, apart from the timing.
int ListedPorts() {
    std::FILE* capture = std::tmpfile();
    if (capture == nullptr) return -1;
    std::int32_t status = 1;
    WithStdout(::fileno(capture), [&] { QEV_UART_List(&status); });
    std::rewind(capture);
    int blocks = 0;
    char line[4096];
    while (std::fgets(line, sizeof line, capture) != nullptr) {
        if (std::string(line).rfind("    PortName: ", 0) == 0) ++blocks;
    }
    std::fclose(capture);
    return blocks;
}

// One block of pyserial's listings: its samples appended, or why there are none.
bool PyserialBlock(PyserialWorker& python, int calls, std::vector<double>& samples, int& found, std::string& why) {
    const std::optional<std::string> answer = python.ask("list " + std::to_string(calls));
    const std::vector<double> got = answer ? Numbers(*answer) : std::vector<double>{};
    if (got.size() != static_cast<std::size_t>(calls) + 1) {
        why = answer ? *answer : "the worker ended";
        return false;
    }
    found = static_cast<int>(got[0]);
    samples.insert(samples.end(), got.begin() + 1, got.end());
    return true;
}

// The library's listing and the two floor scans take turns call by call, and pyserial's
// listings (in its own process) come in blocks between theirs, so that a change of load
// reaches them all alike.
void MeasureTogether(const ListingSetup& setup, const std::string& key, const Calls& calls, Results& out) {
    const int listed = ListedPorts();
    out.set(key + ".library.found", listed);
    const int floorFound = FloorScan("/sys");
    out.set(key + ".raw.found", floorFound);
    const int leanFound = LeanFloorScan("/sys");
    out.set(key + ".lean.found", leanFound);
    PyserialWorker python(setup.python, setup.worker);
    const int blocks = std::min(kBlocks, calls.pyserial);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    // Reserved before the heap is looked at, so that only the table's entries grow it.
    std::vector<double> samples, floor, lean, pyserial;
    for (std::vector<double>* v : {&samples, &floor, &lean}) v->reserve(static_cast<std::size_t>(calls.library));
    pyserial.reserve(static_cast<std::size_t>(calls.pyserial));
    std::int32_t status = 1;
    std::size_t heapBefore = 0;
    std::size_t heapAfter = 0;
    std::int64_t allocations = 0;
    int timed = 0;
    int pyserialFound = 0;
    std::string pyserialWhy;
    WithStdout(null, [&] {
        for (int i = 0; i < 3; ++i) {
            QEV_UART_List(&status);
            FloorScan("/sys");
            LeanFloorScan("/sys");
        }
        heapBefore = HeapInUse();
        for (int block = 0; block < blocks; ++block) {
            const int until = calls.library * (block + 1) / blocks;
            for (; timed < until; ++timed) {
                std::int64_t start = MonotonicNs();
                StartCountingAllocations();
                QEV_UART_List(&status);
                allocations += StopCountingAllocations();
                samples.push_back(static_cast<double>(MonotonicNs() - start));
                start = MonotonicNs();
                FloorScan("/sys");
                floor.push_back(static_cast<double>(MonotonicNs() - start));
                start = MonotonicNs();
                LeanFloorScan("/sys");
                lean.push_back(static_cast<double>(MonotonicNs() - start));
            }
            heapAfter = HeapInUse();
            const int pyserialCalls = calls.pyserial * (block + 1) / blocks - calls.pyserial * block / blocks;
            if (pyserialWhy.empty()) PyserialBlock(python, pyserialCalls, pyserial, pyserialFound, pyserialWhy);
        }
    });
    ::close(null);
    if (floorFound < 0) out.note(key + ".raw.error", "/sys/class/tty cannot be read");
    else out.set(key + ".raw.median_ns", Median(floor));
    if (leanFound >= 0) out.set(key + ".lean.median_ns", Median(lean));
    if (!pyserialWhy.empty()) {
        out.note(key + ".pyserial.error", pyserialWhy);
    } else {
        out.set(key + ".pyserial.found", pyserialFound);
        out.set(key + ".pyserial.median_ns", Median(pyserial));
    }
    if (status != 0 || listed <= 0) {
        out.note(key + ".library.error", "QEV_UART_List found nothing (status " + std::to_string(status) + ")");
        return;
    }
    out.set(key + ".library.median_ns", Median(samples));
    out.set(key + ".library.allocs_per_call", static_cast<double>(allocations) / calls.library);
    // Everything a listing allocates is released again but the table's new entries.
    out.set(key + ".library.table_bytes_per_entry",
            static_cast<double>(heapAfter - heapBefore) / (static_cast<double>(calls.library) * listed));
}

}  // namespace

Results MeasureListing(const ListingSetup& setup) {
    Results out;
    const std::string key = "list." + setup.name;
    const Calls calls = CallsFor(setup.ports);
    MeasureTogether(setup, key, calls, out);
    return out;
}

}  // namespace compare
