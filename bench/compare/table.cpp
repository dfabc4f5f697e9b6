#include "table.h"

#include <cstdio>
#include <optional>
#include <vector>

namespace compare {
namespace {

// Over the floor the library's write has: a raw write after the one terminal-settings read
// that setting the console mode needs, followed by the wait until its bytes have left.
constexpr double kWriteGoalRatio = 1.05;
// Over one floor scan of the 1-port machine plus the raw open cycle.
constexpr double kOpenGoalRatio = 1.2;
constexpr double kListGoalOfPyserial = 0.4;
constexpr double kRealListGoalOfFloor = 1.2;
constexpr double kRealListGoalOfPyserial = 0.6;
constexpr double kReadGoalNs = 11e6;  // the 10 ms interval plus 1 ms
// The worker cancels a read with inter_byte_timeout that still waits half a second after it
// was ready; the burst left 20 ms after that.
constexpr double kCancelledNs = 4e8;
// A quarter for noise.
constexpr double kLinearSlack = 1.25;

const char* const kContenders[] = {"library", "raw", "pyserial", "libserialport"};

std::string Format(const char* format, double value) {
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

std::string Duration(double ns) {
    if (ns < 1e3) return Format("%.0f ns", ns);
    if (ns < 1e4) return Format("%.2f µs", ns / 1e3);
    if (ns < 1e6) return Format("%.1f µs", ns / 1e3);
    if (ns < 1e7) return Format("%.2f ms", ns / 1e6);
    return Format("%.1f ms", ns / 1e6);
}

std::string Times(double ratio) { return Format(ratio < 10 ? "%.2f×" : "%.0f×", ratio); }

struct Row {
    std::string measure;
    std::vector<std::string> cells;  // one a contender, in kContenders order
    std::string goal;
    std::string met;
};

std::string Line(const std::vector<std::string>& cells) {
    std::string line = "|";
    for (const std::string& cell : cells) line += " " + cell + " |";
    return line + "\n";
}

std::string Verdict(bool met) { return met ? "yes" : "**no**"; }

class Builder;
std::string ListingCell(const Builder& b, const std::string& area, const std::optional<double>& pyserial,
                        const std::optional<double>& floor);

class Builder {
public:
    explicit Builder(const Results& r) : r_(r) {}

    std::optional<double> figure(const std::string& area, const std::string& contender, const std::string& what) const {
        return r_.number(area + "." + contender + "." + what);
    }

    // The figure, or why there is none.
    std::string cell(const std::string& area, const std::string& contender, const std::string& what,
                     const std::optional<double>& base = std::nullopt) const {
        const std::optional<double> value = figure(area, contender, what);
        if (!value) return Missing(area, contender);
        std::string text = Duration(*value);
        if (base && *base > 0) text += " (" + Times(*value / *base) + ")";
        return text;
    }

    std::string Missing(const std::string& area, const std::string& contender) const {
        const std::optional<std::string> why = r_.text(area + "." + contender + ".error");
        return why ? "failed: " + *why : "failed";
    }

private:
    const Results& r_;
};

// The library's listing time with its ratios to pyserial and to the floor scan.
std::string ListingCell(const Builder& b, const std::string& area, const std::optional<double>& pyserial,
                        const std::optional<double>& floor) {
    const std::optional<double> value = b.figure(area, "library", "median_ns");
    if (!value) return b.Missing(area, "library");
    std::string text = Duration(*value);
    std::string ratios;
    if (pyserial && *pyserial > 0) ratios += Times(*value / *pyserial) + " pyserial";
    if (floor && *floor > 0) ratios += (ratios.empty() ? "" : ", ") + Times(*value / *floor) + " floor";
    return ratios.empty() ? text : text + " (" + ratios + ")";
}

}  // namespace

std::string FormatTable(const Results& r) {
    const Builder b(r);
    std::vector<Row> rows;

    // Writes.
    const std::optional<double> rawWrite = b.figure("write", "raw", "median_ns");
    const std::optional<double> writeFloor = b.figure("write", "raw_floor", "median_ns");
    Row write{"Write 1023 bytes: median per call", {}, "≤ 1.05× the write floor ⁵, below libserialport", "–"};
    for (const char* c : kContenders) write.cells.push_back(b.cell("write", c, "median_ns", rawWrite));
    if (const auto lib = b.figure("write", "library", "median_ns"); lib && writeFloor) {
        const auto peer = b.figure("write", "libserialport", "median_ns");
        write.met = Verdict(*lib <= kWriteGoalRatio * *writeFloor && peer && *lib < *peer);
    }
    rows.push_back(write);

    Row allocations{"Heap allocations per write call", {}, "0", "–"};
    for (const char* c : kContenders) {
        const auto value = b.figure("write", c, "allocs_per_call");
        allocations.cells.push_back(value ? Format("%.2f", *value) : std::string(c) == "pyserial" ? "n/a" : "–");
    }
    if (const auto lib = b.figure("write", "library", "allocs_per_call")) allocations.met = Verdict(*lib == 0);
    rows.push_back(allocations);

    // Reads.
    for (const auto& [what, label] : {std::pair<const char*, const char*>{"median_ns", "median"}, {"p95_ns", "95th percentile"}}) {
        Row read{std::string("Read return after a 5-byte burst: ") + label, {}, "≤ 11 ms (10 ms interval + 1 ms)", "–"};
        for (const char* c : kContenders) {
            const std::string name = c;
            read.cells.push_back(b.cell("read", c, what) + (name == "pyserial" ? " ²" : name == "libserialport" ? " ³" : ""));
        }
        if (const auto lib = b.figure("read", "library", what)) read.met = Verdict(*lib <= kReadGoalNs);
        rows.push_back(read);
    }

    // Open cycles.
    const std::optional<double> rawOpen = b.figure("open", "raw", "median_ns");
    const std::optional<double> oneScan = b.figure("list.1", "raw", "median_ns");
    const double openFloor = rawOpen && oneScan ? *rawOpen + *oneScan : 0;
    Row open{"Open, set 115200 8N1, close: median per cycle", {}, "≤ 1.2× (floor scan of 1 port + raw cycle) ⁶", "–"};
    for (const char* c : kContenders) {
        open.cells.push_back(b.cell("open", c, "median_ns", rawOpen) + (std::string(c) == "library" ? " ⁴" : ""));
    }
    if (const auto lib = b.figure("open", "library", "median_ns"); lib && openFloor > 0) {
        open.met = Verdict(*lib <= kOpenGoalRatio * openFloor);
    }
    rows.push_back(open);

    Row openAllocations{"Heap allocations per open cycle (1 port listed)", {}, "–", "–"};
    for (const char* c : kContenders) {
        const auto value = b.figure("open", c, "allocs_per_call");
        openAllocations.cells.push_back(value ? Format("%.1f", *value) : std::string(c) == "pyserial" ? "n/a" : "–");
    }
    rows.push_back(openAllocations);

    // Listings. The raw column is the floor scan.
    for (const int ports : kListingSizes) {
        const std::string area = "list." + std::to_string(ports);
        const std::optional<double> py = b.figure(area, "pyserial", "median_ns");
        const std::optional<double> floor = b.figure(area, "raw", "median_ns");
        Row list{"List " + std::to_string(ports) + (ports == 1 ? " port" : " ports") + ": median per call", {},
                 "≤ 0.4× pyserial", "–"};
        for (const char* c : kContenders) {
            const std::string name = c;
            if (name == "libserialport") list.cells.push_back("not run ¹");
            else if (name == "library") list.cells.push_back(ListingCell(b, area, py, floor));
            else list.cells.push_back(b.cell(area, c, "median_ns"));
        }
        if (const auto lib = b.figure(area, "library", "median_ns"); lib && py) {
            list.met = Verdict(*lib <= kListGoalOfPyserial * *py);
        }
        rows.push_back(list);
    }
    {
        const std::optional<double> py = b.figure("list.real", "pyserial", "median_ns");
        const std::optional<double> floor = b.figure("list.real", "raw", "median_ns");
        Row list{"List on this machine's own /sys: median per call", {}, "≤ 1.2× the floor scan, ≤ 0.6× pyserial",
                 "–"};
        for (const char* c : kContenders) {
            const std::string name = c;
            if (name == "libserialport") list.cells.push_back("not run ¹");
            else if (name == "library") list.cells.push_back(ListingCell(b, "list.real", py, floor));
            else list.cells.push_back(b.cell("list.real", c, "median_ns"));
        }
        if (const auto lib = b.figure("list.real", "library", "median_ns"); lib && py && floor) {
            list.met = Verdict(*lib <= kRealListGoalOfFloor * *floor && *lib <= kRealListGoalOfPyserial * *py);
        }
        rows.push_back(list);
    }
    {
        Row allocs{"Heap allocations per listing: 1, 16, 256 ports (each added port, 16→256)", {"–", "–", "n/a", "–"},
                   "–", "–"};
        const auto one = b.figure("list.1", "library", "allocs_per_call");
        const auto sixteen = b.figure("list.16", "library", "allocs_per_call");
        const auto large = b.figure("list.256", "library", "allocs_per_call");
        if (one && sixteen && large) {
            allocs.cells[0] = Format("%.1f, ", *one) + Format("%.1f, ", *sixteen) + Format("%.1f", *large) +
                              Format(" (%.2f)", (*large - *sixteen) / 240);
        }
        rows.push_back(allocs);
    }
    // Linear: each port costs the same, so the time a port adds is the same from 1 to 16
    // ports as from 16 to 256.
    Row growth{"List: time each added port adds, 1→16 and 16→256 ports", {}, "linear (second ≤ 1.25× first)", "–"};
    for (const char* c : kContenders) {
        const auto one = b.figure("list.1", c, "median_ns");
        const auto sixteen = b.figure("list.16", c, "median_ns");
        const auto large = b.figure("list.256", c, "median_ns");
        if (!one || !sixteen || !large || *sixteen <= *one) {
            growth.cells.push_back("–");
            continue;
        }
        const double first = (*sixteen - *one) / 15;
        const double second = (*large - *sixteen) / 240;
        growth.cells.push_back(Duration(first) + ", " + Duration(second) + " (" + Times(second / first) + ")");
        if (std::string(c) == "library") growth.met = Verdict(second <= kLinearSlack * first);
    }
    rows.push_back(growth);

    Row table{"PortTable heap per entry (path and slot, growth included)", {"–", "–", "–", "–"}, "–", "–"};
    if (const auto bytes = b.figure("list.256", "library", "table_bytes_per_entry")) {
        table.cells[0] = Format("%.0f bytes", *bytes);
    }
    rows.push_back(table);

    const auto text = [&](const std::string& key) { return r.text(key).value_or("?"); };
    std::string out;
    out += "Date: " + text("machine.date") + " · cores: " + text("machine.cores") + " · " + text("machine.system") +
           " · load average at start: " + text("machine.load") + "\n\n";
    out += Line({"Measure", "QEV_SDK_Uart", "raw system calls", "pyserial " + text("version.pyserial"),
                 "libserialport " + text("version.libserialport"), "Goal", "Met"});
    out += Line({"---", "---", "---", "---", "---", "---", "---"});
    for (const Row& row : rows) {
        std::vector<std::string> cells{row.measure};
        cells.insert(cells.end(), row.cells.begin(), row.cells.end());
        cells.push_back(row.goal);
        cells.push_back(row.met);
        out += Line(cells);
    }
    out += "\n";
    for (const int ports : kListingSizes) {
        const std::string area = "list." + std::to_string(ports);
        const auto lib = b.figure(area, "library", "found");
        const auto py = b.figure(area, "pyserial", "found");
        out += "- Ports found on the " + std::to_string(ports) + "-port machine: QEV_UART_List " +
               (lib ? Format("%.0f", *lib) : "?") + ", pyserial " + (py ? Format("%.0f", *py) : "?") + ".\n";
    }
    {
        const auto lib = b.figure("list.real", "library", "found");
        const auto py = b.figure("list.real", "pyserial", "found");
        const auto floor = b.figure("list.real", "raw", "found");
        out += "- Ports found on this machine's own /sys: QEV_UART_List " + (lib ? Format("%.0f", *lib) : "?") +
               ", pyserial " + (py ? Format("%.0f", *py) : "?") + ", floor scan " +
               (floor ? Format("%.0f", *floor) : "?") + ".\n";
    }
    if (writeFloor && rawWrite) {
        const auto lib = b.figure("write", "library", "median_ns");
        out += "- ⁵ The write floor: a raw write that first reads standard input's terminal settings, as every "
               "QEV_UART_Write must to set that console's mode, and then asks the driver (TIOCOUTQ) until its output "
               "queue is empty, as every QEV_UART_Write must to complete once its bytes have left: " +
               Duration(*writeFloor) + " (" +
               Times(*writeFloor / *rawWrite) + " raw)" +
               (lib ? "; QEV_UART_Write is at " + Times(*lib / *writeFloor) + " that." : ".") + "\n";
    }
    if (openFloor > 0) {
        const auto lib = b.figure("open", "library", "median_ns");
        out += "- ⁶ The open floor: the floor scan of the 1-port machine and the raw open cycle, " + Duration(*oneScan) +
               " + " + Duration(*rawOpen) + " = " + Duration(openFloor) +
               (lib ? "; QEV_UART_Open and QEV_UART_Close are at " + Times(*lib / openFloor) + " that." : ".") + "\n";
    }
    out += "- Floor scan (the raw column of the listings): one readdir of class/tty, a readlinkat of each entry's "
           "device link, a read of type and uevent of the entries that have one; nothing kept or sorted.\n";
    if (const auto pause = b.figure("read", "library", "pause_ns")) {
        out += "- Read return: from the return of the peer's one write of the 5 bytes to the return of the read; for "
               "QEV_UART_Read less its one-second pause, timed inside the call (median " + Duration(*pause) + ").\n";
    }
    out += "- Machines: the ports on each (a sixteenth built-in UARTs, three sixteenths CDC-ACM devices, the rest "
           "USB-serial adapters behind hubs) among what every machine has: 64 virtual consoles, console, ptmx and "
           "four 8250 placeholders. Reads, writes and opens use the 1-port machine, its port leading to the "
           "pseudo-terminal.\n";
    out += "- libserialport will not open a pseudo-terminal, which has no modem lines: for its calls alone the "
           "benchmark answers the modem-line requests a pseudo-terminal refuses as a UART would, after making them.\n";
    out += "- ¹ libserialport's only listing call probes 8250 ports by opening them: never run.\n";
    std::string interByte = "it failed: " + r.text("read.pyserial_inter_byte.error").value_or("?");
    if (const auto latency = r.number("read.pyserial_inter_byte.latency_ns")) {
        interByte = *latency >= kCancelledNs
                        ? "read(1024) with it and no other time-out had not returned " + Duration(*latency) +
                              " after the burst, and was cancelled"
                        : "read(1024) with it and no other time-out returned " + Duration(*latency) + " after the burst";
    }
    out += "- ² pyserial: timeout=0.01, read(1) until a byte comes, then read(1023). Its inter_byte_timeout=0.01 is "
           "set on Linux only as VTIME, which its non-blocking reads ignore (" + interByte + ").\n";
    out += "- ³ libserialport has no time-out between bytes: sp_blocking_read_next without limit, then again with "
           "10 ms until one returns nothing.\n";
    out += "- ⁴ QEV_UART_Open with its enumeration of the 1-port machine, and QEV_UART_Close; its lines go to "
           "/dev/null.\n";
    return out;
}

}  // namespace compare
