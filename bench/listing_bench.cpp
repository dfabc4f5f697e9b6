// The listing over a machine with 256 serial ports: the time of one QEV_UART_List's work and
// what each listed port adds to the port table, with the backend's own share beside it.
#include "chosen_roots.h"
#include "discovery/listing_report.h"
#include "discovery/port_table.h"
#include "platform/api.h"
#include "platform/linux/devices/sysfs_scan.h"
#include "posix/sysfs_tree.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <malloc.h>
#include <string>
#include <unistd.h>

namespace {

constexpr std::size_t kPorts = 256;

// 16 built-in UARTs, 192 USB-serial adapters on 24 hubs and 48 CDC-ACM devices, among the
// ttys that are not ports: 16 placeholders, 64 virtual consoles, console and ptmx.
class Machine {
public:
    Machine() {
        for (int i = 0; i < 16; ++i) tree_.addBuiltIn("ttyS" + std::to_string(i));
        for (int i = 16; i < 32; ++i) tree_.addPlaceholder("ttyS" + std::to_string(i));
        for (int i = 0; i < 64; ++i) tree_.addVirtual("tty" + std::to_string(i));
        tree_.addVirtual("console");
        tree_.addVirtual("ptmx");
        for (int i = 0; i < 192; ++i) {
            const std::string place = "1-" + std::to_string(1 + i / 8) + "." + std::to_string(1 + i % 8);
            tree_.addUsbSerial("ttyUSB" + std::to_string(i), {place, "0403", "6001", "FT" + std::to_string(i)});
        }
        for (int i = 0; i < 48; ++i) {
            tree_.addCdcAcm("ttyACM" + std::to_string(i), {"2-" + std::to_string(1 + i), "2e8a", "000a", ""});
        }
    }
    linux_os::SysfsRoots roots() const { return {tree_.sysRoot(), tree_.devRoot()}; }

private:
    testsupport::SysfsTree tree_;
};

const Machine& TheMachine() {
    static const Machine machine;
    return machine;
}

// Large blocks (the table's own array, once it has grown) are mapped apart from the heap.
std::size_t HeapInUse() {
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void BM_ListSerialPorts(benchmark::State& state) {
    testsupport::UseSysfsRoots(TheMachine().roots());
    discovery::PortTable table;  // grows call after call, as the process's table does
    std::int32_t status = 1;
    const std::size_t heapBefore = HeapInUse();
    for (auto _ : state) discovery::ListSerialPorts(table, &status);
    const std::size_t heapAfter = HeapInUse();

    const auto calls = static_cast<std::size_t>(state.iterations());
    if (status != 0 || table.Count() != calls * kPorts) {
        state.SkipWithError("the listing did not report every port");
        return;
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(table.Count()));
    state.counters["entries_per_call"] = static_cast<double>(table.Count()) / static_cast<double>(calls);
    state.counters["table_bytes_per_entry"] =
        static_cast<double>(heapAfter - heapBefore) / static_cast<double>(table.Count());
    state.counters["path_units"] = static_cast<double>(table.At(0).size());
}
BENCHMARK(BM_ListSerialPorts)->Unit(benchmark::kMillisecond);

void BM_ScanSerialTtys(benchmark::State& state) {
    const linux_os::SysfsRoots roots = TheMachine().roots();
    for (auto _ : state) {
        const std::vector<linux_os::SerialTty> ttys = linux_os::ScanSerialTtys(roots);
        if (ttys.size() != kPorts) state.SkipWithError("the scan missed ports");
        benchmark::DoNotOptimize(ttys.data());
    }
}
BENCHMARK(BM_ScanSerialTtys)->Unit(benchmark::kMillisecond);

// One property read of one interface, as the listing makes three for every port.
void BM_ReadContainerId(benchmark::State& state) {
    testsupport::UseSysfsRoots(TheMachine().roots());
    const std::vector<linux_os::SerialTty> ttys = linux_os::ScanSerialTtys(TheMachine().roots());
    WString path(ttys.back().node.begin(), ttys.back().node.end());  // ASCII: the tree's own names
    for (auto _ : state) {
        DEVPROPTYPE type = 0;
        BYTE value[16];
        ULONG size = sizeof value;
        if (platform::CM_Get_Device_Interface_PropertyW(path.c_str(), &DEVPKEY_Device_ContainerId, &type, value, &size,
                                                        0) != CR_SUCCESS) {
            state.SkipWithError("the container id could not be read");
        }
        benchmark::DoNotOptimize(value);
    }
}
BENCHMARK(BM_ReadContainerId)->Unit(benchmark::kMicrosecond);

}  // namespace

// The listing prints every block to standard output: that goes to /dev/null, the results to
// where standard output was.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    const int results = ::dup(STDOUT_FILENO);
    std::ofstream resultStream("/proc/self/fd/" + std::to_string(results));
    if (results < 0 || !resultStream || std::freopen("/dev/null", "w", stdout) == nullptr) {
        std::perror("redirecting standard output");
        return 1;
    }
    benchmark::ConsoleReporter reporter(::isatty(results) ? benchmark::ConsoleReporter::OO_ColorTabular
                                                          : benchmark::ConsoleReporter::OO_Tabular);
    reporter.SetOutputStream(&resultStream);
    reporter.SetErrorStream(&std::cerr);
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
