// One pseudo-terminal pair standing in for a serial line, opened by number through
// QEV_UART_Open over a synthetic sysfs tree: what QEV_UART_Write costs against a raw write(2)
// of the same bytes, how many heap allocations it makes, and how long QEV_UART_Read takes
// to return after the last byte of a burst has arrived, less its one-second pause.
//
// Standard input and output must be a terminal (the library sets their console modes):
//     script -qec build/bench/qev_port_bench /dev/null
#include "QEV_SDK_Uart.h"
#include "chosen_roots.h"
#include "posix/pty_pair.h"
#include "posix/sysfs_tree.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <new>
#include <poll.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Allocations made by the thread being measured, and only while it is measured.
std::atomic<long> allocations{0};
thread_local bool counting = false;

void* Allocate(std::size_t size) {
    if (counting) allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}

// The far end of the line: drains everything the port sends, so the pseudo-terminal never
// fills, and sends what it is told to.
class Line {
public:
    Line() {
        testsupport::DevNode node;
        node.target = pty_.slavePath();
        tree_.addUsbSerial("ttyUSB0", {}, 0, node);
        testsupport::UseSysfsRoots({tree_.sysRoot(), tree_.devRoot()});
        // Opened before the port takes the tty for itself: the raw writes go through it.
        raw_ = ::open(pty_.slavePath().c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        QEV_UART_PARAMS params{};
        std::int32_t status = 1;
        port_ = QEV_UART_Open(1, &params, &status);
        if (raw_ < 0 || status != 0 || port_ == nullptr || port_ == INVALID_HANDLE_VALUE) {
            std::fprintf(stderr, "could not open the pseudo-terminal as port 1\n");
            std::exit(1);
        }
        drain_ = std::thread([this] {
            char sink[4096];
            while (!stop_.load()) {
                pollfd p{pty_.master(), POLLIN, 0};
                if (::poll(&p, 1, 50) <= 0) continue;
                if (::read(pty_.master(), sink, sizeof sink) < 0 && errno != EAGAIN) break;
            }
        });
    }
    ~Line() {
        stop_.store(true);
        drain_.join();
        std::int32_t status = 0;
        QEV_UART_Close(port_, &status);
        ::close(raw_);
    }
    HANDLE port() const { return port_; }
    int raw() const { return raw_; }
    void send(const std::string& bytes) const { pty_.send(bytes); }

private:
    testsupport::PtyPair pty_;
    testsupport::SysfsTree tree_;
    int raw_ = -1;
    HANDLE port_ = nullptr;
    std::atomic<bool> stop_{false};
    std::thread drain_;
};

Line& TheLine() {
    static Line line;
    return line;
}

constexpr int kUnits = 1023;

void RawWrite(int fd, const char* data, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n > 0) {
            done += static_cast<std::size_t>(n);
            continue;
        }
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, -1);
    }
}

// The writes below outrun the far end's reading, so their real time is that of the drain;
// what each costs its caller is the CPU time.

// write(2), with poll only should the line have no room.
void BM_RawWrite(benchmark::State& state) {
    const int fd = TheLine().raw();
    const std::string bytes(kUnits, 'x');
    for (auto _ : state) RawWrite(fd, bytes.data(), bytes.size());
}
BENCHMARK(BM_RawWrite);

// poll(2) for room, then write(2): a writer that waits before it writes.
void BM_RawPollWrite(benchmark::State& state) {
    const int fd = TheLine().raw();
    const std::string bytes(kUnits, 'x');
    for (auto _ : state) {
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, -1);
        RawWrite(fd, bytes.data(), bytes.size());
    }
}
BENCHMARK(BM_RawPollWrite);

void BM_QEV_UART_Write(benchmark::State& state) {
    const HANDLE port = TheLine().port();
    const std::u16string text(kUnits, u'x');
    std::int32_t status = 1;
    // The first call sets what later ones keep (the console mode, the backend's spare event).
    QEV_UART_Write(port, text.data(), kUnits, &status);
    allocations.store(0);
    counting = true;
    for (auto _ : state) QEV_UART_Write(port, text.data(), kUnits, &status);
    counting = false;
    state.counters["allocations_per_call"] =
        static_cast<double>(allocations.load()) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_QEV_UART_Write);

// The burst goes out once the read is waiting for it; the time counted runs from the moment
// its last byte was handed to the line to the return of QEV_UART_Read, less the pause.
void BM_QEV_UART_Read_AfterLastByte(benchmark::State& state) {
    Line& line = TheLine();
    std::vector<unsigned char> bytes;
    bytes.reserve(1 << 16);
    for (auto _ : state) {
        std::chrono::steady_clock::time_point sent;
        std::thread peer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            line.send(std::string(64, 'r'));
            sent = std::chrono::steady_clock::now();
        });
        QEV_UART_Read(line.port(), &bytes);
        const auto returned = std::chrono::steady_clock::now();
        peer.join();
        const auto extra = returned - sent - std::chrono::seconds(1);
        state.SetIterationTime(std::chrono::duration<double>(extra).count());
    }
}
BENCHMARK(BM_QEV_UART_Read_AfterLastByte)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK_MAIN();
