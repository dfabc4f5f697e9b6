// What opening a pseudo-terminal port costs (CreateFileW and CloseHandle of the backend) while
// N other processes of 50 descriptors each run beside this one: the open looks through every
// descriptor /proc lists for another process's open of the tty, as fuser(1) does, so its cost
// grows with the machine's processes and their descriptors. The machine's own processes are
// there too; the counters say how many /proc listed in all.
//     build/bench/bench/qev_open_bench
#include "platform/api.h"
#include "posix/pty_pair.h"
#include "wide_text.h"

#include <benchmark/benchmark.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr int kDescriptorsEach = 50;

// Processes that hold 50 descriptors each (their three streams and 47 of /dev/null) and wait
// to be ended.
class Crowd {
public:
    explicit Crowd(int count) {
        for (int i = 0; i < count; ++i) {
            int ready[2];
            if (::pipe(ready) != 0) std::exit(1);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(ready[0]);
                for (int fd = 3; fd < kDescriptorsEach; ++fd) {
                    if (fd != ready[1]) ::open("/dev/null", O_RDONLY);
                }
                ::close(ready[1]);  // the last of them: the parent's read ends
                ::open("/dev/null", O_RDONLY);
                ::pause();
                ::_exit(0);
            }
            ::close(ready[1]);
            char c = 0;
            [[maybe_unused]] const ssize_t n = ::read(ready[0], &c, 1);
            ::close(ready[0]);
            pids_.push_back(pid);
        }
    }
    ~Crowd() {
        for (pid_t pid : pids_) ::kill(pid, SIGKILL);
        for (pid_t pid : pids_) ::waitpid(pid, nullptr, 0);
    }

private:
    std::vector<pid_t> pids_;
};

// What /proc lists: processes, and the descriptors of those this process may look at.
void CountListed(long& processes, long& descriptors) {
    processes = descriptors = 0;
    DIR* proc = ::opendir("/proc");
    if (proc == nullptr) return;
    while (const dirent* entry = ::readdir(proc)) {
        if (entry->d_name[0] < '0' || entry->d_name[0] > '9') continue;
        ++processes;
        DIR* fds = ::opendir(("/proc/" + std::string(entry->d_name) + "/fd").c_str());
        if (fds == nullptr) continue;
        while (const dirent* fd = ::readdir(fds)) {
            if (fd->d_name[0] != '.') ++descriptors;
        }
        ::closedir(fds);
    }
    ::closedir(proc);
}

void BM_OpenAndClose(benchmark::State& state) {
    const Crowd crowd(static_cast<int>(state.range(0)));
    testsupport::PtyPair pty;
    const auto path = testsupport::Wide(pty.slavePath());
    for (auto _ : state) {
        const HANDLE port = platform::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                                  FILE_FLAG_OVERLAPPED | FILE_ATTRIBUTE_NORMAL, nullptr);
        if (port == INVALID_HANDLE_VALUE) {
            state.SkipWithError("the port did not open");
            break;
        }
        platform::CloseHandle(port);
    }
    long processes = 0;
    long descriptors = 0;
    CountListed(processes, descriptors);
    state.counters["processes_listed"] = static_cast<double>(processes);
    state.counters["descriptors_listed"] = static_cast<double>(descriptors);
}
BENCHMARK(BM_OpenAndClose)->Arg(0)->Arg(300)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
