#include "listing_phase.h"

#include "QEV_SDK_Uart.h"
#include "clock.h"
#include "floor_scan.h"
#include "hooks.h"
#include "peer_listings.h"
#include "pyserial_worker.h"
#include "stats.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <malloc.h>
#include <optional>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace compare {
namespace {

// pyserial's later listings come in this many blocks at most, between the others'.
constexpr int kBlocks = 10;

// The contenders that list in this process, taking turns call by call; pyserial lists in a
// worker of its own, in blocks between their turns.
const char* const kInProcess[] = {"library", "floor", "libserialport", "qt"};
// Each first listing is a fresh process's: these take turns process by process.
const char* const kFirst[] = {"library", "floor", "libserialport", "qt", "pyserial"};

// Python's first listing: the module is imported before the clock starts, as the library is
// loaded before its first call.
constexpr const char* kPyserialOnce =
    "import time, serial.tools.list_ports as l\n"
    "s = time.perf_counter_ns(); p = l.comports(); e = time.perf_counter_ns()\n"
    "print(e - s, len(p))\n";

struct Calls {
    int later;  // per contender in this process
    int pyserial;  // later listings in the worker
    int first;  // fresh processes per contender
};

// Enough calls for a steady median, few enough for the largest machine to stay quick.
Calls CallsFor(int ports) {
    if (ports <= 16) return {200, 60, 40};
    if (ports <= 256) return {30, 10, 15};
    return {12, 5, 8};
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

// One listing of an in-process contender; the ports found, or -1.
int ListOnce(const std::string& contender) {
    if (contender == "library") {
        std::int32_t status = 1;
        QEV_UART_List(&status);
        return status == 0 ? 1 : 0;
    }
    if (contender == "floor") return FloorListing("/sys", "/dev");
    if (contender == "libserialport") return LibserialportListing();
    return QtListing();
}

// What `argv` prints on standard output, when it ends with status 0.
std::optional<std::string> Output(const std::vector<std::string>& argv) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return std::nullopt;
    const pid_t child = ::fork();
    if (child < 0) return std::nullopt;
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    std::string text;
    char chunk[256];
    ssize_t n;
    while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<std::size_t>(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// One block of pyserial's later listings: its samples appended, or why there are none.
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

// Later listings: every in-process contender lists three times untimed, then they take turns
// call by call, pyserial's blocks between, so that a change of load reaches them all alike.
void MeasureLater(const ListingSetup& setup, const std::string& key, const Calls& calls, Results& out) {
    const int listed = ListedPorts();
    out.set(key + ".library.found", listed);
    PyserialWorker python(setup.python, setup.worker);
    const int blocks = std::min(kBlocks, calls.pyserial);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    constexpr std::size_t kCount = std::size(kInProcess);
    // Reserved before the heap is looked at, so that only the table's entries grow it.
    std::vector<std::vector<double>> samples(kCount);
    for (auto& v : samples) v.reserve(static_cast<std::size_t>(calls.later));
    std::vector<double> pyserial;
    pyserial.reserve(static_cast<std::size_t>(calls.pyserial));
    std::vector<int> found(kCount, 0);
    std::size_t heapBefore = 0;
    std::size_t heapAfter = 0;
    std::int64_t allocations = 0;
    int timed = 0;
    int pyserialFound = 0;
    std::string pyserialWhy;
    WithStdout(null, [&] {
        for (int i = 0; i < 3; ++i) {
            for (std::size_t c = 0; c < kCount; ++c) found[c] = ListOnce(kInProcess[c]);
        }
        heapBefore = HeapInUse();
        for (int block = 0; block < blocks; ++block) {
            const int until = calls.later * (block + 1) / blocks;
            for (; timed < until; ++timed) {
                for (std::size_t k = 0; k < kCount; ++k) {
                    const std::size_t c = (k + static_cast<std::size_t>(timed)) % kCount;
                    const bool library = c == 0;
                    if (library) StartCountingAllocations();
                    const std::int64_t start = MonotonicNs();
                    ListOnce(kInProcess[c]);
                    const std::int64_t end = MonotonicNs();
                    if (library) allocations += StopCountingAllocations();
                    samples[c].push_back(static_cast<double>(end - start));
                }
            }
            heapAfter = HeapInUse();
            const int pyserialCalls = calls.pyserial * (block + 1) / blocks - calls.pyserial * block / blocks;
            if (pyserialWhy.empty()) PyserialBlock(python, pyserialCalls, pyserial, pyserialFound, pyserialWhy);
        }
    });
    ::close(null);
    for (std::size_t c = 1; c < kCount; ++c) {
        const std::string name = kInProcess[c];
        if (found[c] < 0) {
            out.note(key + "." + name + ".error", "its listing failed");
            continue;
        }
        out.set(key + "." + name + ".found", found[c]);
        out.set(key + "." + name + ".median_ns", Median(samples[c]));
    }
    if (!pyserialWhy.empty()) {
        out.note(key + ".pyserial.error", pyserialWhy);
    } else {
        out.set(key + ".pyserial.found", pyserialFound);
        out.set(key + ".pyserial.median_ns", Median(pyserial));
    }
    if (found[0] != 1 || listed <= 0) {
        out.note(key + ".library.error", "QEV_UART_List found nothing");
        return;
    }
    out.set(key + ".library.median_ns", Median(samples[0]));
    out.set(key + ".library.allocs_per_call", static_cast<double>(allocations) / calls.later);
    // Everything a listing allocates is released again but the table's new entries.
    out.set(key + ".library.table_bytes_per_entry",
            static_cast<double>(heapAfter - heapBefore) / (static_cast<double>(calls.later) * listed));
}

// First listings: each sample a process of its own that lists once, the contenders taking
// turns process by process.
void MeasureFirst(const ListingSetup& setup, const std::string& key, const Calls& calls, Results& out) {
    constexpr std::size_t kCount = std::size(kFirst);
    std::vector<std::vector<double>> samples(kCount);
    std::vector<std::string> why(kCount);
    for (int round = 0; round < calls.first; ++round) {
        for (std::size_t k = 0; k < kCount; ++k) {
            const std::size_t c = (k + static_cast<std::size_t>(round)) % kCount;
            if (!why[c].empty()) continue;
            const std::string name = kFirst[c];
            const std::optional<std::string> answer =
                name == "pyserial" ? Output({setup.python, "-c", kPyserialOnce}) : Output({setup.listOnce, name});
            const std::vector<double> got = answer ? Numbers(*answer) : std::vector<double>{};
            if (got.size() != 2) why[c] = "its process failed";
            else samples[c].push_back(got[0]);
        }
    }
    for (std::size_t c = 0; c < kCount; ++c) {
        const std::string prefix = key + "." + kFirst[c];
        if (!why[c].empty()) out.note(prefix + ".error", why[c]);
        else out.set(prefix + ".first_ns", Median(samples[c]));
    }
}

}  // namespace

Results MeasureListing(const ListingSetup& setup) {
    Results out;
    const std::string key = "list." + setup.name;
    const Calls calls = CallsFor(setup.ports);
    MeasureFirst(setup, key, calls, out);
    MeasureLater(setup, key, calls, out);
    return out;
}

}  // namespace compare
