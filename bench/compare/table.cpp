#include "table.h"

#include <cstdio>
#include <iterator>
#include <optional>
#include <vector>

namespace compare {
namespace {

// A write of 1023 units over write(2) and tcdrain, the least a write that ends once its bytes
// have left can cost.
constexpr double kWriteGoalOfFloor = 1.05;
// An open by number over the open floor: the lean scan and the raw open cycle.
constexpr double kOpenGoalOfFloor = 2.2;
// ListingRow compares with this value but spells 0.35 by hand in the goal text, so the two have to
// change together.
constexpr double kListGoalOfPyserial = 0.35;
// Two scans, the size query's and the list query's, are the seam's own price.
constexpr double kListGoalOfFloor = 2;
// Applies to the two rows of area list.real in place of kListGoalOfFloor; the goal text prints it
// with one decimal, so a finer value would be shown rounded.
constexpr double kRealListGoalOfFloor = 2.5;
// The library's read return, against exactly its one-second pause, over the raw poll loop's.
constexpr double kReadGoalOverRawNs = 0.05e6;
// Each added port, in heap allocations.
constexpr double kAllocationsPerPortGoal = 2;
// The worker cancels a read with inter_byte_timeout that still waits half a second after it
// was ready; the burst left 20 ms after that.
constexpr double kCancelledNs = 4e8;

// The table's columns, in order; a listing's "raw" is the floor.
const char* const kContenders[] = {"library", "raw", "pyserial", "libserialport", "qt", "asio"};

// The format must hold exactly one conversion, and it must take a double. snprintf cuts the text
// at 63 bytes, and "µ", "×" and "≤" take more than one byte each.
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

// Two decimals below 10, none from there on: 2.2 gives "2.20×" and 12.4 gives "12×".
std::string Times(double ratio) { return Format(ratio < 10 ? "%.2f×" : "%.0f×", ratio); }

// One table line before rendering. With the measure, the goal and the verdict, the six cells make
// up the nine columns of the header; a row with fewer or more cells would shift its goal under the
// wrong heading.
struct Row {
    std::string measure;
    std::vector<std::string> cells;  // one a contender, in kContenders order
    std::string goal;
    std::string met;
};

// Opens with one bar and closes each cell with another, so n cells give n + 1 bars. The header,
// the separator and the data rows all pass through here.
std::string Line(const std::vector<std::string>& cells) {
    std::string line = "|";
    for (const std::string& cell : cells) line += " " + cell + " |";
    return line + "\n";
}

// For goals that could be judged; rows without the needed figures keep the "–" they were built
// with.
std::string Verdict(bool met) { return met ? "yes" : "**no**"; }

// Read access to the results by area, contender and figure. It keeps a reference and copies
// nothing, so the Results object must outlive it.
class Builder {
public:
    explicit Builder(const Results& r) : r_(r) {}

    // Joins the three parts with dots, as in "write.raw.median_ns". An absent figure comes back
    // empty, and callers test it before use.
    std::optional<double> figure(const std::string& area, const std::string& contender, const std::string& what) const {
        return r_.number(area + "." + contender + "." + what);
    }

    // The figure, or why there is none; "–" for a contender the area does not measure.
    std::string cell(const std::string& area, const std::string& contender, const std::string& what,
                     const std::optional<double>& base = std::nullopt) const {
        // The ratio is added only for a base above zero, which keeps the division defined. A value
        // of 2200 ns over a base of 1000 ns gives "2.20 µs (2.20×)"; without a base the duration
        // stands alone.
        const std::optional<double> value = figure(area, contender, what);
        if (!value) return Missing(area, contender);
        std::string text = Duration(*value);
        if (base && *base > 0) text += " (" + Times(*value / *base) + ")";
        return text;
    }

    // Tells a contender that failed from one that was not measured by looking for an "error" text
    // under the same area and contender. That text covers the whole area, so each missing figure
    // of the contender there shows the same reason.
    std::string Missing(const std::string& area, const std::string& contender) const {
        const std::optional<std::string> why = r_.text(area + "." + contender + ".error");
        return why ? "failed: " + *why : "–";
    }

private:
    const Results& r_;
};

// One listing row: `what` is first_ns or median_ns; the library's cell has its ratios to the
// floor, pyserial and libserialport, the goals' three yardsticks. No floor goal when 0.
Row ListingRow(const Builder& b, const std::string& area, const std::string& measure, const std::string& what,
               double floorGoal) {
    // These lookups are kept as optionals because each serves twice, for a ratio in the library's
    // cell and for the verdict, and any of them may be absent.
    const auto floor = b.figure(area, "floor", what);
    const auto py = b.figure(area, "pyserial", what);
    const auto lsp = b.figure(area, "libserialport", what);
    // The cells start empty and are appended in kContenders order by the loop below. The floor
    // part of the goal text appears only for a floorGoal above 0, matching the test in the
    // verdict.
    Row row{measure,
            {},
            "below libserialport, ≤ 0.35× pyserial" + (floorGoal > 0 ? Format(", ≤ %.1f× the floor ⁷", floorGoal) : ""),
            "–"};
    for (const char* c : kContenders) {
        const std::string name = c;
        // No lookup is made for this column in a listing; the dash just keeps the later columns in
        // place.
        if (name == "asio") {
            row.cells.push_back("–");
        } else if (name == "raw") {
            // The results file the listing's yardstick under "floor", not "raw", so the column's
            // name has to be translated here.
            row.cells.push_back(b.cell(area, "floor", what));
        } else if (name != "library") {
            row.cells.push_back(b.cell(area, name, what));
        } else if (const auto lib = b.figure(area, "library", what)) {
            // With 300 µs for the library, 200 µs for the floor, 1 ms for pyserial and 400 µs for
            // libserialport, the cell reads "300.0 µs (1.50× floor, 0.30× pyserial, 0.75×
            // libserialport)". An absent or zero yardstick drops its own ratio, and the comma is
            // added only after an earlier one.
            std::string ratios;
            if (floor && *floor > 0) ratios += Times(*lib / *floor) + " floor";
            if (py && *py > 0) ratios += (ratios.empty() ? "" : ", ") + Times(*lib / *py) + " pyserial";
            if (lsp && *lsp > 0) ratios += (ratios.empty() ? "" : ", ") + Times(*lib / *lsp) + " libserialport";
            row.cells.push_back(Duration(*lib) + (ratios.empty() ? "" : " (" + ratios + ")"));
            // All three yardsticks must be present, even the floor when floorGoal is 0; otherwise
            // the verdict stays "–". Equality with libserialport fails, while equality with the
            // other two limits passes. In the example above, a floorGoal of 2 gives yes: 300 <
            // 400, 300 ≤ 350 and 300 ≤ 400.
            if (floor && py && lsp) {
                row.met = Verdict(*lib < *lsp && *lib <= kListGoalOfPyserial * *py &&
                                  (floorGoal == 0 || *lib <= floorGoal * *floor));
            }
        } else {
            row.cells.push_back(b.Missing(area, "library"));
        }
    }
    return row;
}

}  // namespace

std::string FormatTable(const Results& r) {
    const Builder b(r);
    std::vector<Row> rows;

    // Writes.
    const std::optional<double> rawWrite = b.figure("write", "raw", "median_ns");
    // A separate entry from the "raw" contender: this one is the base of the row's ratios and of
    // its goal, and the raw column's own cell is also shown relative to it.
    const std::optional<double> writeFloor = b.figure("write", "raw_floor", "median_ns");
    Row write{"Write 1023 bytes, ending once they have left: median per call ⁵",
              {},
              "within 5% of write + tcdrain, not behind libserialport + sp_drain",
              "–"};
    for (const char* c : kContenders) write.cells.push_back(b.cell("write", c, "median_ns", writeFloor));
    if (const auto lib = b.figure("write", "library", "median_ns"); lib && writeFloor) {
        const auto peer = b.figure("write", "libserialport", "median_ns");
        // A floor of 100 µs allows the library up to 105 µs. The peer is tested before it is
        // dereferenced, and a missing libserialport figure yields "no" here rather than "–".
        write.met = Verdict(*lib <= kWriteGoalOfFloor * *writeFloor && peer && *lib <= *peer);
    }
    rows.push_back(write);

    Row allocations{"Heap allocations per write call", {}, "0", "–"};
    for (const char* c : kContenders) {
        const auto value = b.figure("write", c, "allocs_per_call");
        allocations.cells.push_back(value ? Format("%.2f", *value) : "–");
    }
    // Compares the unrounded figure with zero, so an average of 0.004 shows as "0.00" and is still
    // judged as not met.
    if (const auto lib = b.figure("write", "library", "allocs_per_call")) allocations.met = Verdict(*lib == 0);
    rows.push_back(allocations);

    // Reads.
    for (const auto& [what, label] :
         {std::pair<const char*, const char*>{"median_ns", "median"}, {"p95_ns", "95th percentile"}}) {
        // Compares as std::string because `what` is a char pointer, and == on two pointers would
        // compare addresses. The flag limits the goal and the verdict to the median row.
        const bool median = std::string(what) == "median_ns";
        Row read{std::string("Read return after a 5-byte burst: ") + label + " ⁸",
                 {},
                 median ? "within 0.05 ms of raw" : "–",
                 "–"};
        for (const char* c : kContenders) {
            const std::string name = c;
            // To the hundredth of a millisecond: the goal is a twentieth of one.
            const auto value = b.figure("read", c, what);
            // The footnote mark is added after the choice between figure and reason, so it also
            // follows a "failed" text.
            read.cells.push_back((value ? Format("%.2f ms", *value / 1e6) : b.Missing("read", c)) +
                                 (name == "pyserial"        ? " ²"
                                  : name == "libserialport" ? " ³"
                                                            : ""));
        }
        const auto lib = b.figure("read", "library", what);
        const auto raw = b.figure("read", "raw", what);
        // Index 0 is the library because kContenders begins with it. The sign is always printed:
        // 10.06 ms against a raw 10.02 ms adds " (+0.04 ms)", which is inside the 50,000 ns
        // allowed. A library faster than raw gives a negative difference and passes too.
        if (lib && raw) read.cells[0] += Format(" (%+.2f ms)", (*lib - *raw) / 1e6);
        if (median && lib && raw) read.met = Verdict(*lib - *raw <= kReadGoalOverRawNs);
        rows.push_back(read);
    }

    // Open cycles.
    const std::optional<double> openFloor = b.figure("open", "raw_floor", "median_ns");
    Row open{"Open, set 115200 8N1, close: median per cycle ⁴", {}, "≤ 2.2× the open floor ⁶", "–"};
    for (const char* c : kContenders) open.cells.push_back(b.cell("open", c, "median_ns", openFloor));
    if (const auto lib = b.figure("open", "library", "median_ns"); lib && openFloor) {
        // A floor of 50 µs puts the limit at 110 µs. Without the library's figure or the floor,
        // the row keeps its "–".
        open.met = Verdict(*lib <= kOpenGoalOfFloor * *openFloor);
    }
    rows.push_back(open);

    Row openAllocations{"Heap allocations per open cycle (1 port listed)", {}, "–", "–"};
    for (const char* c : kContenders) {
        const auto value = b.figure("open", c, "allocs_per_call");
        openAllocations.cells.push_back(value ? Format("%.1f", *value) : "–");
    }
    rows.push_back(openAllocations);

    // Listings, each as a fresh process's first and as a later one.
    const auto listings = [&](const std::string& area, const std::string& machine, double floorGoal) {
        rows.push_back(ListingRow(b, area, machine + ": first listing of a fresh process ⁹", "first_ns", floorGoal));
        rows.push_back(ListingRow(b, area, machine + ": a later listing", "median_ns", floorGoal));
    };
    for (const int ports : kListingSizes) {
        // The floor goal holds from 16 ports: a single port's listing is mostly the calls' own price.
        listings("list." + std::to_string(ports), "List " + std::to_string(ports) + (ports == 1 ? " port" : " ports"),
                 ports == 1 ? 0 : kListGoalOfFloor);
    }
    listings("list.real", "List on this machine's own /sys ¹", kRealListGoalOfFloor);
    // Index 1 skips the 1-port size, so the slope is taken between 16 and 1024 ports. This relies
    // on kListingSizes being in rising order with at least three entries; otherwise the divisor
    // below could be zero or negative.
    constexpr int kSmallest = kListingSizes[1];
    constexpr int kLargest = kListingSizes[std::size(kListingSizes) - 1];
    {
        std::string sizes;
        std::string counts;
        bool all = true;
        for (const int ports : kListingSizes) {
            sizes += (sizes.empty() ? "" : ", ") + std::to_string(ports);
            const auto value = b.figure("list." + std::to_string(ports), "library", "allocs_per_call");
            // One size without a figure clears the flag, and the whole cell then stays "–". A
            // shorter list of counts would no longer line up with the sizes named in the row's
            // label.
            all &= value.has_value();
            if (value) counts += (counts.empty() ? "" : ", ") + Format("%.1f", *value);
        }
        Row allocs{"Heap allocations per later listing: " + sizes + " ports (each added port, " +
                       std::to_string(kSmallest) + "→" + std::to_string(kLargest) + ")",
                   {"–", "–", "–", "–", "–", "–"},
                   "a constant + 2 per port",
                   "–"};
        const auto small = b.figure("list." + std::to_string(kSmallest), "library", "allocs_per_call");
        const auto large = b.figure("list." + std::to_string(kLargest), "library", "allocs_per_call");
        if (all && small && large) {
            // The difference cancels the constant part of a listing's allocations and leaves the
            // cost of a port. With 40 at 16 ports and 2056 at 1024, it is 2016 / 1008 = 2.00,
            // which just meets the goal.
            const double perPort = (*large - *small) / (kLargest - kSmallest);
            allocs.cells[0] = counts + Format(" (%.2f)", perPort);
            allocs.met = Verdict(perPort <= kAllocationsPerPortGoal);
        }
        rows.push_back(allocs);
    }
    Row table{"PortTable heap per entry (path and slot, growth included)", {"–", "–", "–", "–", "–", "–"}, "–", "–"};
    // Read from the largest listing alone, and shown for the library's column only.
    if (const auto bytes = b.figure("list." + std::to_string(kLargest), "library", "table_bytes_per_entry")) {
        table.cells[0] = Format("%.0f bytes", *bytes);
    }
    rows.push_back(table);

    const auto text = [&](const std::string& key) { return r.text(key).value_or("?"); };
    std::string out;
    out += "Date: " + text("machine.date") + " · cores: " + text("machine.cores") + " · " + text("machine.system") +
           " · load average at start: " + text("machine.load") + " · synthetic trees in " + text("machine.trees") +
           "\n\n";
    // The six contender headings must stay in kContenders order, since cells are matched to them
    // by position alone. A version that was not recorded shows as "?".
    out += Line({"Measure", "QEV_SDK_Uart", "raw system calls / floor", "pyserial " + text("version.pyserial"),
                 "libserialport " + text("version.libserialport"), "Qt SerialPort " + text("version.qt"),
                 "Boost.Asio " + text("version.boost"), "Goal", "Met"});
    out += Line({"---", "---", "---", "---", "---", "---", "---", "---", "---"});
    for (const Row& row : rows) {
        // Flattens a Row into the header's order: the measure, the six cells, the goal, the
        // verdict.
        std::vector<std::string> cells{row.measure};
        cells.insert(cells.end(), row.cells.begin(), row.cells.end());
        cells.push_back(row.goal);
        cells.push_back(row.met);
        out += Line(cells);
    }
    // The blank line closes the Markdown table, so that the notes below start a list of their own.
    out += "\n";
    // Lists how many ports each contender reported, so that a fast listing that missed some can be
    // noticed. Each entry ends in a comma and the last one is turned into the full stop. A count
    // that is absent prints as "?".
    const auto found = [&](const std::string& area, const std::string& label) {
        std::string line = "- Ports found " + label + ":";
        for (const char* c : {"library", "floor", "pyserial", "libserialport", "qt"}) {
            const auto value = b.figure(area, c, "found");
            line += std::string(" ") + c + " " + (value ? Format("%.0f", *value) : "?") + ",";
        }
        line.back() = '.';
        return line + "\n";
    };
    for (const int ports : kListingSizes) {
        out += found("list." + std::to_string(ports), "on the " + std::to_string(ports) + "-port machine");
    }
    out += found("list.real", "on this machine's own /sys");
    // Both figures are needed, as the note states the floor's time and its ratio to the bare
    // write.
    if (writeFloor && rawWrite) {
        out += "- ⁵ Ratios to the write floor: write(2) of the 1023 bytes, then tcdrain, " + Duration(*writeFloor) +
               " (" + Times(*writeFloor / *rawWrite) +
               " the bare write). libserialport's write is sp_blocking_write then sp_drain, pyserial's write() then "
               "flush(), Boost.Asio's asio::write then tcdrain on its handle: each ends once the bytes have left, as "
               "QEV_UART_Write does.\n";
    }
    out +=
        "- ⁶ The open floor, taking its turns with the others: the lean scan of the 1-port machine (one readdir of "
        "devices/virtual/tty and of class/tty; of each other entry a readlinkat of its device link and a read of "
        "type and uevent), then the raw open cycle." +
        (openFloor ? " " + Duration(*openFloor) + "." : std::string()) + "\n";
    out +=
        "- ⁷ The floor of a listing (the floor column) computes what the report needs and no more: the lean scan, "
        "and of each port the subsystem link of its device (the first bus, which decides the container flag) and "
        "the access check of its node; the blocks formatted into one buffer and written in one write.\n";
    out +=
        "- ⁸ Read return: from the return of the peer's one write of the 5 bytes to the return of the read; for "
        "QEV_UART_Read less exactly 1,000 ms, its pause after a read with data, so that whatever the pause "
        "oversleeps counts.\n";
    out +=
        "- ⁹ First listing: the first call of a process started for it, the library loaded (pyserial's module "
        "imported) before the clock starts; the contenders take turns process by process. A later listing: in "
        "one process, after three untimed ones, the contenders taking turns call by call (pyserial's in blocks "
        "between, in its own process).\n";
    out +=
        "- ¹ libserialport's sp_list_ports opens every 8250 port it finds (to tell a UART from a placeholder): "
        "the listings run only in private systems whose /dev holds no real device. The synthetic machines' "
        "nodes are regular files; this machine's own /sys is listed behind a synthetic /dev with no serial node "
        "at all, so there its 8250 probes fail at once and the library's access checks find no node.\n";
    out +=
        "- Machines: the ports on each (a sixteenth built-in UARTs, three sixteenths CDC-ACM devices, the rest "
        "USB-serial adapters behind hubs) among what every machine has: 64 virtual consoles, console, ptmx and "
        "four 8250 placeholders. Reads, writes and opens use the 1-port machine, its port leading to the "
        "pseudo-terminal.\n";
    out +=
        "- libserialport will not open a pseudo-terminal, which has no modem lines: for its calls alone the "
        "benchmark answers the modem-line requests a pseudo-terminal refuses as a UART would, after making them.\n";
    // Starts as the failure text and is replaced if a latency was recorded, so the note has
    // something to say either way.
    std::string interByte = "it failed: " + r.text("read.pyserial_inter_byte.error").value_or("?");
    // A cancelled read still has a latency, about 480 ms by the timings given at kCancelledNs (500
    // less 20), hence the limit of 400 ms. A latency of 2e7 ns is reported as a real return, "20.0
    // ms after the burst".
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
        "/dev/null. Ratios to the open floor (⁶).\n";
    return out;
}

}  // namespace compare
