#include "io_phase.h"

#include "clock.h"
#include "hooks.h"
#include "native_line.h"
#include "pyserial_worker.h"
#include "stats.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace compare {
namespace {

// Contenders take turns in short blocks, each block starting with another contender, so
// that a change in the machine's load reaches them all alike: the ratios are what counts.
constexpr int kWriteBlocks = 100;
constexpr int kWritesPerBlock = 20;
constexpr int kWarmUp = 2;  // untimed calls at the start of every block
// Between two timed writes, so that each finds the line empty: the far end has drained it.
constexpr std::int64_t kWriteGapNs = 300'000;
constexpr std::int64_t kDrainLimitNs = 1'000'000'000;
constexpr std::size_t kWriteBytes = 1023;

constexpr int kReadSamples = 40;
constexpr int kLibraryReadSamples = 20;  // each takes more than a second
constexpr std::int64_t kReadPauseNs = 1'000'000'000;  // what every QEV_UART_Read with data pauses
// The burst leaves this long after the reader is ready, so the reader is already waiting.
constexpr auto kBurstLead = std::chrono::milliseconds(20);
const std::string kBurst = "hello";

constexpr int kOpenBlocks = 50;
constexpr int kOpensPerBlock = 10;

struct Native {
    std::string name;
    std::unique_ptr<NativeLine> line;
};

// Reads the far end as fast as it fills, counting the bytes.
class Drain {
public:
    explicit Drain(int master) : master_(master), thread_([this] { run(); }) {}
    ~Drain() {
        stop_.store(true);
        thread_.join();
    }
    std::uint64_t total() const { return total_.load(); }

private:
    void run() {
        char sink[65536];
        while (!stop_.load()) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const ssize_t n = ::read(master_, sink, sizeof sink);
            if (n > 0) total_.fetch_add(static_cast<std::uint64_t>(n));
            else if (n == 0 || (errno != EINTR && errno != EAGAIN)) return;
        }
    }

    int master_;
    std::atomic<bool> stop_{false};
    std::atomic<std::uint64_t> total_{0};
    std::thread thread_;
};

// Standard output elsewhere for the lifetime of the object.
class StdoutTo {
public:
    explicit StdoutTo(const char* path) : saved_(::dup(1)) {
        std::fflush(stdout);
        const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
        ::dup2(fd, 1);
        ::close(fd);
    }
    ~StdoutTo() {
        std::fflush(stdout);
        ::dup2(saved_, 1);
        ::close(saved_);
    }
    StdoutTo(const StdoutTo&) = delete;
    StdoutTo& operator=(const StdoutTo&) = delete;

private:
    int saved_;
};

bool SendToLine(int master, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(master, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void Summarise(Results& out, const std::string& key, const std::vector<double>& samples) {
    out.set(key + ".median_ns", Median(samples));
    out.set(key + ".p95_ns", Quantile(samples, 0.95));
    out.set(key + ".samples", static_cast<double>(samples.size()));
}

// One block of writes of one native contender, on its open port.
bool WriteBlock(NativeLine& line, const Drain& drain, std::vector<double>& samples, std::int64_t& allocations) {
    std::uint64_t expected = drain.total();
    const auto settle = [&] {
        const std::int64_t start = MonotonicNs();
        while (drain.total() < expected || MonotonicNs() - start < kWriteGapNs) {
            if (MonotonicNs() - start > kDrainLimitNs) return false;
        }
        return true;
    };
    for (int i = 0; i < kWarmUp + kWritesPerBlock; ++i) {
        StartCountingAllocations();
        const std::int64_t start = MonotonicNs();
        const bool written = line.write1023();
        const std::int64_t end = MonotonicNs();
        const std::int64_t allocated = StopCountingAllocations();
        if (!written) return false;
        if (i >= kWarmUp) {
            samples.push_back(static_cast<double>(end - start));
            allocations += allocated;
        }
        expected += kWriteBytes;
        if (!settle()) return false;
    }
    return true;
}

// One row per contender: the natives in order, then pyserial; a contender that failed gets
// its reason instead, and allocations are counted for the natives only.
void SummariseContenders(Results& out, const std::string& prefix, const std::vector<Native>& natives,
                         const std::vector<std::vector<double>>& samples, const std::vector<std::int64_t>& allocations,
                         const std::vector<std::string>& why) {
    for (std::size_t c = 0; c < samples.size(); ++c) {
        const std::string key = prefix + (c < natives.size() ? natives[c].name : std::string("pyserial"));
        if (!why[c].empty()) {
            out.note(key + ".error", why[c]);
            continue;
        }
        Summarise(out, key, samples[c]);
        if (c < natives.size()) {
            out.set(key + ".allocs_per_call",
                    static_cast<double>(allocations[c]) / static_cast<double>(samples[c].size()));
        }
    }
}

void MeasureWrites(const IoSetup& setup, std::vector<Native>& natives, PyserialWorker& python, Results& out) {
    const Drain drain(setup.master);
    const std::size_t contenders = natives.size() + 1;  // pyserial after the natives
    std::vector<std::vector<double>> samples(contenders);
    std::vector<std::int64_t> allocations(contenders, 0);
    std::vector<std::string> why(contenders);
    // All hold the line at once. The library takes the tty for exclusive use, which the
    // others, run as root, are let past.
    std::vector<bool> opened(natives.size());
    for (std::size_t c = 0; c < natives.size(); ++c) {
        opened[c] = natives[c].line->open(setup.node);
        if (!opened[c]) why[c] = natives[c].line->why();
    }
    const std::optional<std::string> held = python.ask("hold " + setup.node);
    if (held != std::optional<std::string>("held")) why[natives.size()] = held.value_or("the worker ended");

    for (int block = 0; block < kWriteBlocks; ++block) {
        for (std::size_t k = 0; k < contenders; ++k) {
            const std::size_t c = (k + static_cast<std::size_t>(block)) % contenders;
            if (!why[c].empty()) continue;
            if (c < natives.size()) {
                NativeLine& line = *natives[c].line;
                if (!WriteBlock(line, drain, samples[c], allocations[c])) {
                    why[c] = line.why().empty() ? "the far end did not receive every byte" : line.why();
                }
                continue;
            }
            const std::optional<std::string> answer =
                python.ask("write " + std::to_string(kWritesPerBlock) + " " + std::to_string(kWriteGapNs / 1000));
            const std::vector<double> got = answer ? Numbers(*answer) : std::vector<double>{};
            if (got.size() != static_cast<std::size_t>(kWritesPerBlock)) why[c] = answer.value_or("the worker ended");
            else samples[c].insert(samples[c].end(), got.begin(), got.end());
        }
    }
    python.ask("release");
    for (std::size_t c = 0; c < natives.size(); ++c) {
        if (opened[c]) natives[c].line->close();
    }

    SummariseContenders(out, "write.", natives, samples, allocations, why);
}

// From the moment the burst's last byte was handed to the line to the return of the read, less
// `pauseNs`: the library's one-second pause after a read, taken out as exactly what a read owes,
// so that whatever the pause oversleeps counts against the library.
void MeasureNativeReads(const IoSetup& setup, Native& native, int count, std::int64_t pauseNs, Results& out) {
    const std::string key = "read." + native.name;
    NativeLine& line = *native.line;
    if (!line.open(setup.node)) {
        out.note(key + ".error", line.why());
        return;
    }
    std::vector<double> latencies;
    std::string why;
    for (int i = 0; i < count && why.empty(); ++i) {
        std::int64_t sent = 0;
        bool delivered = false;
        std::thread peer([&] {
            std::this_thread::sleep_for(kBurstLead);
            delivered = SendToLine(setup.master, kBurst);
            sent = MonotonicNs();
        });
        const std::size_t received = line.readBurst();
        const std::int64_t returned = MonotonicNs();
        peer.join();
        if (!delivered || received != kBurst.size()) {
            why = !line.why().empty() ? line.why() : "read " + std::to_string(received) + " bytes of a 5-byte burst";
            break;
        }
        latencies.push_back(static_cast<double>(returned - sent - pauseNs));
    }
    line.close();
    if (!why.empty()) {
        out.note(key + ".error", why);
        return;
    }
    Summarise(out, key, latencies);
}

// One burst to a pyserial read that announces itself ready: its latency, or nothing with `why`.
std::optional<double> PyserialBurst(const IoSetup& setup, PyserialWorker& python, std::string& why) {
    const std::optional<std::string> ready = python.receive();
    if (!ready || *ready != "ready") {
        why = ready ? *ready : "the worker ended";
        return std::nullopt;
    }
    std::this_thread::sleep_for(kBurstLead);
    SendToLine(setup.master, kBurst);
    const std::int64_t sent = MonotonicNs();
    const std::optional<std::string> answer = python.receive();
    const std::vector<double> got = answer ? Numbers(*answer) : std::vector<double>{};
    if (got.size() != 2 || got[1] != static_cast<double>(kBurst.size())) {
        why = answer ? "answered " + *answer : "the worker ended";
        return std::nullopt;
    }
    return got[0] - static_cast<double>(sent);
}

void MeasurePyserialReads(const IoSetup& setup, PyserialWorker& python, Results& out) {
    const std::string key = "read.pyserial";
    std::string why;
    std::vector<double> latencies;
    if (!python.send("read " + setup.node + " " + std::to_string(kReadSamples))) why = "the worker ended";
    while (why.empty() && latencies.size() < static_cast<std::size_t>(kReadSamples)) {
        if (const std::optional<double> latency = PyserialBurst(setup, python, why)) latencies.push_back(*latency);
    }
    if (!why.empty()) out.note(key + ".error", why);
    else Summarise(out, key, latencies);

    // What inter_byte_timeout=0.01 itself does, once.
    why.clear();
    std::optional<double> latency;
    if (python.send("read-inter-byte " + setup.node)) latency = PyserialBurst(setup, python, why);
    if (latency) out.set("read.pyserial_inter_byte.latency_ns", *latency);
    else out.note("read.pyserial_inter_byte.error", why.empty() ? "the worker ended" : why);
}

void MeasureOpens(const IoSetup& setup, std::vector<Native>& natives, PyserialWorker& python, Results& out) {
    // The library prints its progress; a terminal's speed is not the library's.
    const StdoutTo quiet("/dev/null");
    const std::size_t contenders = natives.size() + 1;
    std::vector<std::vector<double>> samples(contenders);
    std::vector<std::int64_t> allocations(contenders, 0);
    std::vector<std::string> why(contenders);
    for (int block = 0; block < kOpenBlocks; ++block) {
        for (std::size_t k = 0; k < contenders; ++k) {
            const std::size_t c = (k + static_cast<std::size_t>(block)) % contenders;
            if (!why[c].empty()) continue;
            if (c == natives.size()) {
                const std::optional<std::string> answer =
                    python.ask("open " + setup.node + " " + std::to_string(kOpensPerBlock));
                const std::vector<double> got = answer ? Numbers(*answer) : std::vector<double>{};
                if (got.size() != static_cast<std::size_t>(kOpensPerBlock))
                    why[c] = answer.value_or("the worker ended");
                else samples[c].insert(samples[c].end(), got.begin(), got.end());
                continue;
            }
            NativeLine& line = *natives[c].line;
            for (int i = 0; i < kWarmUp + kOpensPerBlock && why[c].empty(); ++i) {
                StartCountingAllocations();
                const std::int64_t start = MonotonicNs();
                const bool opened = line.open(setup.node);
                if (opened) line.close();
                const std::int64_t end = MonotonicNs();
                const std::int64_t allocated = StopCountingAllocations();
                if (!opened) {
                    why[c] = line.why();
                } else if (i >= kWarmUp) {
                    samples[c].push_back(static_cast<double>(end - start));
                    allocations[c] += allocated;
                }
            }
        }
    }
    SummariseContenders(out, "open.", natives, samples, allocations, why);
}

}  // namespace

Results MeasureIo(const IoSetup& setup) {
    Results out;
    PyserialWorker python(setup.python, setup.worker);
    const std::optional<std::string> version = python.ask("version");
    out.note("version.pyserial", version ? *version : "not started");

    std::vector<Native> natives;
    natives.push_back({"library", MakeLibraryLine()});
    natives.push_back({"raw", MakeRawLine()});
    natives.push_back({"libserialport", MakeLibserialportLine()});
    natives.push_back({"asio", MakeAsioLine()});  // for the writes and opens

    natives.push_back({"raw_floor", MakeRawLine(RawFloor::Write)});  // for the writes only
    MeasureWrites(setup, natives, python, out);
    natives.pop_back();
    for (Native& native : natives) {
        if (native.name == "asio") continue;
        const bool library = native.name == "library";
        MeasureNativeReads(setup, native, library ? kLibraryReadSamples : kReadSamples, library ? kReadPauseNs : 0,
                           out);
    }
    MeasurePyserialReads(setup, python, out);
    // The open floor takes its turns with the others, so its ratio compares like with like.
    natives.push_back({"raw_floor", MakeRawLine(RawFloor::Open)});
    MeasureOpens(setup, natives, python, out);
    return out;
}

}  // namespace compare
