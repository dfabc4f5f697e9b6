#include "table.h"

#include <cstdio>
#include <iterator>
#include <optional>
#include <vector>

namespace compare {
namespace {

// Over the floor the library's write has: a raw write after the one terminal-settings read
// that setting the console mode needs, followed by the wait until its bytes have left.
constexpr double kWriteGoalRatio = 1.02;
// Over the open floor: the lean floor scan of the 1-port machine and the raw open cycle.
constexpr double kOpenGoalRatio = 1.2;
// The synthetic machines with more than one port.
constexpr double kListGoalOfPyserial = 0.2;
// What each added port may cost over what it costs the lean floor scan.
constexpr double kPerPortGoalOfFloor = 2;
constexpr double kRealListGoalOfFloor = 1.2;
constexpr double kRealListGoalOfPyserial = 0.3;
// The library's read return, against exactly its one-second pause, over the raw poll loop's.
constexpr double kReadGoalOverRawNs = 0.05e6;
// Each added port, in heap allocations.
constexpr double kAllocationsPerPortGoal = 2;
// The worker cancels a read with inter_byte_timeout that still waits half a second after it
// was ready; the burst left 20 ms after that.
constexpr double kCancelledNs = 4e8;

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
    Row write{"Write 1023 bytes: median per call", {}, "≤ 1.02× the write floor ⁵, below libserialport", "–"};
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
    for (const auto& [what, label] :
         {std::pair<const char*, const char*>{"median_ns", "median"}, {"p95_ns", "95th percentile"}}) {
        const bool median = std::string(what) == "median_ns";
        Row read{std::string("Read return after a 5-byte burst: ") + label + " ⁸",
                 {},
                 median ? "within 0.05 ms of raw" : "–",
                 "–"};
        for (const char* c : kContenders) {
            const std::string name = c;
            // To the hundredth of a millisecond: the goal is a twentieth of one.
            const auto value = b.figure("read", c, what);
            read.cells.push_back((value ? Format("%.2f ms", *value / 1e6) : b.Missing("read", c)) +
                                 (name == "pyserial"        ? " ²"
                                  : name == "libserialport" ? " ³"
                                                            : ""));
        }
        const auto lib = b.figure("read", "library", what);
        const auto raw = b.figure("read", "raw", what);
        if (lib && raw) read.cells[0] += Format(" (%+.2f ms)", (*lib - *raw) / 1e6);
        if (median && lib && raw) read.met = Verdict(*lib - *raw <= kReadGoalOverRawNs);
        rows.push_back(read);
    }

    // Open cycles.
    const std::optional<double> rawOpen = b.figure("open", "raw", "median_ns");
    const double openFloor = b.figure("open", "raw_floor", "median_ns").value_or(0);
    Row open{"Open, set 115200 8N1, close: median per cycle", {}, "≤ 1.2× the open floor ⁶", "–"};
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

    // Listings. The raw column is the lean floor scan; the row under each has the former floor.
    const auto listingRows = [&](const std::string& area, const std::string& measure, const std::string& goal,
                                 auto met) {
        const std::optional<double> py = b.figure(area, "pyserial", "median_ns");
        const std::optional<double> lean = b.figure(area, "lean", "median_ns");
        const std::optional<double> full = b.figure(area, "raw", "median_ns");
        Row list{measure + ": median per call", {}, goal, "–"};
        for (const char* c : kContenders) {
            const std::string name = c;
            if (name == "libserialport") list.cells.push_back("not run ¹");
            else if (name == "library") list.cells.push_back(ListingCell(b, area, py, lean));
            else if (name == "raw") list.cells.push_back(b.cell(area, "lean", "median_ns") + " ⁷");
            else list.cells.push_back(b.cell(area, c, "median_ns"));
        }
        if (const auto lib = b.figure(area, "library", "median_ns"); lib && py && lean)
            list.met = met(*lib, *py, *lean);
        rows.push_back(list);
        Row former{measure + ": the former floor, every class/tty entry looked at", {"–", "–", "–", "–"}, "–", "–"};
        former.cells[1] = b.cell(area, "raw", "median_ns");
        if (const auto lib = b.figure(area, "library", "median_ns"); lib && full && *full > 0) {
            former.cells[0] = Times(*lib / *full) + " that";
        }
        rows.push_back(former);
    };
    for (const int ports : kListingSizes) {
        const std::string measure = "List " + std::to_string(ports) + (ports == 1 ? " port" : " ports");
        if (ports == 1) {
            listingRows("list.1", measure, "–", [](double, double, double) { return std::string("–"); });
        } else {
            listingRows("list." + std::to_string(ports), measure, "≤ 0.2× pyserial",
                        [](double lib, double py, double) { return Verdict(lib <= kListGoalOfPyserial * py); });
        }
    }
    listingRows("list.real", "List on this machine's own /sys", "≤ 1.2× the floor, ≤ 0.3× pyserial",
                [](double lib, double py, double lean) {
                    return Verdict(lib <= kRealListGoalOfFloor * lean && lib <= kRealListGoalOfPyserial * py);
                });

    constexpr int kSmallest = kListingSizes[1];
    constexpr int kLargest = kListingSizes[std::size(kListingSizes) - 1];
    const std::string smallestArea = "list." + std::to_string(kSmallest);
    const std::string largestArea = "list." + std::to_string(kLargest);
    {
        std::string sizes;
        std::string counts;
        bool all = true;
        for (const int ports : kListingSizes) {
            sizes += (sizes.empty() ? "" : ", ") + std::to_string(ports);
            const auto value = b.figure("list." + std::to_string(ports), "library", "allocs_per_call");
            all &= value.has_value();
            if (value) counts += (counts.empty() ? "" : ", ") + Format("%.1f", *value);
        }
        Row allocs{"Heap allocations per listing: " + sizes + " ports (each added port, " + std::to_string(kSmallest) +
                       "→" + std::to_string(kLargest) + ")",
                   {"–", "–", "n/a", "–"},
                   "each added port ≤ 2",
                   "–"};
        const auto small = b.figure(smallestArea, "library", "allocs_per_call");
        const auto large = b.figure(largestArea, "library", "allocs_per_call");
        if (all && small && large) {
            const double perPort = (*large - *small) / (kLargest - kSmallest);
            allocs.cells[0] = counts + Format(" (%.2f)", perPort);
            allocs.met = Verdict(perPort <= kAllocationsPerPortGoal);
        }
        rows.push_back(allocs);
    }
    // What each port adds, machine to machine: a listing linear in the ports adds the same each
    // time, and the floor's figure is the least a port can add.
    {
        std::string steps;
        for (std::size_t i = 1; i < std::size(kListingSizes); ++i) {
            steps += (steps.empty() ? "" : ", ") + std::to_string(kListingSizes[i - 1]) + "→" +
                     std::to_string(kListingSizes[i]);
        }
        Row growth{"List: time each added port adds, " + steps + " ports", {}, "≤ 2× the floor's, each step", "–"};
        const auto perPort = [&](const char* contender) {
            std::vector<double> added;
            for (std::size_t i = 1; i < std::size(kListingSizes); ++i) {
                const auto before = b.figure("list." + std::to_string(kListingSizes[i - 1]), contender, "median_ns");
                const auto after = b.figure("list." + std::to_string(kListingSizes[i]), contender, "median_ns");
                if (!before || !after) return std::vector<double>{};
                added.push_back((*after - *before) / (kListingSizes[i] - kListingSizes[i - 1]));
            }
            return added;
        };
        const std::vector<double> floor = perPort("lean");
        for (const char* c : kContenders) {
            const std::vector<double> added = perPort(std::string(c) == "raw" ? "lean" : c);
            if (added.empty()) {
                growth.cells.push_back("–");
                continue;
            }
            std::string cell;
            for (const double ns : added) cell += (cell.empty() ? "" : ", ") + Duration(ns);
            if (std::string(c) == "library" && floor.size() == added.size()) {
                std::string ratios;
                bool met = true;
                for (std::size_t i = 0; i < added.size(); ++i) {
                    ratios += (ratios.empty() ? "" : ", ") + Times(added[i] / floor[i]);
                    met &= added[i] <= kPerPortGoalOfFloor * floor[i];
                }
                cell += " (" + ratios + " the floor's)";
                growth.met = Verdict(met);
            }
            growth.cells.push_back(cell);
        }
        rows.push_back(growth);
    }

    Row table{"PortTable heap per entry (path and slot, growth included)", {"–", "–", "–", "–"}, "–", "–"};
    if (const auto bytes = b.figure(largestArea, "library", "table_bytes_per_entry")) {
        table.cells[0] = Format("%.0f bytes", *bytes);
    }
    rows.push_back(table);

    const auto text = [&](const std::string& key) { return r.text(key).value_or("?"); };
    std::string out;
    out += "Date: " + text("machine.date") + " · cores: " + text("machine.cores") + " · " + text("machine.system") +
           " · load average at start: " + text("machine.load") + " · synthetic trees in " + text("machine.trees") +
           "\n\n";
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
        const auto lean = b.figure("list.real", "lean", "found");
        out += "- Ports found on this machine's own /sys: QEV_UART_List " + (lib ? Format("%.0f", *lib) : "?") +
               ", pyserial " + (py ? Format("%.0f", *py) : "?") + ", floor scans " +
               (lean ? Format("%.0f", *lean) : "?") + " and " + (floor ? Format("%.0f", *floor) : "?") + ".\n";
    }
    if (writeFloor && rawWrite) {
        const auto lib = b.figure("write", "library", "median_ns");
        out +=
            "- ⁵ The write floor: a raw write that first reads standard input's terminal settings, as every "
            "QEV_UART_Write must to set that console's mode, and then asks the driver (TIOCOUTQ) until its output "
            "queue is empty, as every QEV_UART_Write must to complete once its bytes have left: " +
            Duration(*writeFloor) + " (" + Times(*writeFloor / *rawWrite) + " raw)" +
            (lib ? "; QEV_UART_Write is at " + Times(*lib / *writeFloor) + " that." : ".") + "\n";
    }
    if (openFloor > 0) {
        const auto lib = b.figure("open", "library", "median_ns");
        out +=
            "- ⁶ The open floor: the lean floor scan (⁷) of the 1-port machine, then the raw open cycle, taking its "
            "turns with the other contenders: " +
            Duration(openFloor) +
            (lib ? "; QEV_UART_Open and QEV_UART_Close are at " + Times(*lib / openFloor) + " that." : ".") + "\n";
    }
    out +=
        "- ⁷ Floor scan (the raw column of the listings): one readdir of devices/virtual/tty and one of class/tty; "
        "of each class/tty entry not registered under devices/virtual/tty, a readlinkat of its device link and a "
        "read of type and uevent when it has one; nothing kept or sorted. The former floor, in the row under each, "
        "looks at every class/tty entry.\n";
    out +=
        "- ⁸ Read return: from the return of the peer's one write of the 5 bytes to the return of the read; for "
        "QEV_UART_Read less exactly 1,000 ms, its pause after a read with data, so that whatever the pause "
        "oversleeps counts.\n";
    out +=
        "- Machines: the ports on each (a sixteenth built-in UARTs, three sixteenths CDC-ACM devices, the rest "
        "USB-serial adapters behind hubs) among what every machine has: 64 virtual consoles, console, ptmx and "
        "four 8250 placeholders. Reads, writes and opens use the 1-port machine, its port leading to the "
        "pseudo-terminal.\n";
    out +=
        "- libserialport will not open a pseudo-terminal, which has no modem lines: for its calls alone the "
        "benchmark answers the modem-line requests a pseudo-terminal refuses as a UART would, after making them.\n";
    out += "- ¹ libserialport's only listing call probes 8250 ports by opening them: never run.\n";
    std::string interByte = "it failed: " + r.text("read.pyserial_inter_byte.error").value_or("?");
    if (const auto latency = r.number("read.pyserial_inter_byte.latency_ns")) {
        interByte = *latency >= kCancelledNs ? "read(1024) with it and no other time-out had not returned " +
                                                   Duration(*latency) + " after the burst, and was cancelled"
                                             : "read(1024) with it and no other time-out returned " +
                                                   Duration(*latency) + " after the burst";
    }
    out +=
        "- ² pyserial: timeout=0.01, read(1) until a byte comes, then read(1023). Its inter_byte_timeout=0.01 is "
        "set on Linux only as VTIME, which its non-blocking reads ignore (" +
        interByte + ").\n";
    out +=
        "- ³ libserialport has no time-out between bytes: sp_blocking_read_next without limit, then again with "
        "10 ms until one returns nothing.\n";
    out +=
        "- ⁴ QEV_UART_Open with its enumeration of the 1-port machine, and QEV_UART_Close; its lines go to "
        "/dev/null.\n";
    return out;
}

}  // namespace compare
