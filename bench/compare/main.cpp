// QEV_SDK_Uart side by side with what a host would otherwise use, in one run: the raw system
// calls, pyserial, libserialport, Qt SerialPort and Boost.Asio, on the same pseudo-terminal
// pair and the same synthetic machines. Every contender reaches its port through a private
// mount namespace whose /sys and /dev are synthetic, so no real serial device is seen, let
// alone opened; that needs root. The listings run once more on this machine's own /sys, behind
// a synthetic /dev that holds no serial node.
//
//     bash bench/run.sh
#include "io_phase.h"
#include "listing_phase.h"
#include "machines.h"
#include "results.h"
#include "table.h"

#include "posix/child_process.h"
#include "posix/pty_pair.h"
#include "posix/sysfs_tree.h"

#include <QtGlobal>
#include <boost/version.hpp>
#include <libserialport.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <linux/magic.h>
#include <string>
#include <sys/statfs.h>
#include <sys/utsname.h>
#include <unistd.h>

namespace {

using compare::Results;
using testsupport::ChildConsole;

constexpr int kChildLimitMs = 10 * 60 * 1000;

void DescribeMachine(Results& r) {
    r.note("machine.cores", std::to_string(::sysconf(_SC_NPROCESSORS_ONLN)));
    char date[64];
    const std::time_t now = std::time(nullptr);
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M UTC", std::gmtime(&now));
    r.note("machine.date", date);
    utsname system{};
    if (::uname(&system) == 0) r.note("machine.system", std::string(system.sysname) + " " + system.release);
    double load[1] = {0};
    if (::getloadavg(load, 1) == 1) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", load[0]);
        r.note("machine.load", text);
    }
    r.note("version.libserialport", sp_get_package_version_string());
    r.note("version.qt", qVersion());
    r.note("version.boost", std::to_string(BOOST_VERSION / 100000) + "." + std::to_string(BOOST_VERSION / 100 % 1000));
}

std::string FileSystemOf(const std::string& dir) {
    struct statfs fs {};
    if (::statfs(dir.c_str(), &fs) != 0) return "unknown file system";
    if (fs.f_type == TMPFS_MAGIC) return "tmpfs";
    if (fs.f_type == EXT4_SUPER_MAGIC) return "ext4";  // ext2 and ext3 share the number
    char text[32];
    std::snprintf(text, sizeof text, "file system 0x%lx", static_cast<unsigned long>(fs.f_type));
    return text;
}

// The synthetic trees are made in the temporary directory: a tmpfs, like sysfs held in memory,
// unless TMPDIR names another place. The table says where they were.
void PlaceTrees(Results& r) {
    if (std::getenv("TMPDIR") == nullptr && FileSystemOf("/dev/shm") == "tmpfs") ::setenv("TMPDIR", "/dev/shm", 1);
    const std::string dir = std::filesystem::temp_directory_path().string();
    r.note("machine.trees", dir + " (" + FileSystemOf(dir) + ")");
}

// Runs `measure` in a child, inside the private system of `tree`, and takes its figures.
// With `ownSys`, only the tree's /dev is taken: /sys stays the machine's.
template <class Measure>
bool InChild(const char* what, const testsupport::SysfsTree* tree, ChildConsole console, Measure measure, Results& all,
             bool ownSys = false) {
    std::fprintf(stderr, "bench: %s\n", what);
    char dir[] = "/tmp/qev-compare-XXXXXX";
    if (::mkdtemp(dir) == nullptr) return false;
    const std::string file = std::string(dir) + "/figures";
    const testsupport::ChildRun run = testsupport::RunChild(
        console,
        [&] {
            if (tree != nullptr &&
                !(ownSys ? testsupport::EnterPrivateDev(*tree) : testsupport::EnterPrivateSystem(*tree)))
                return 10;
            return measure().save(file) ? 0 : 11;
        },
        kChildLimitMs);
    const Results figures = run.exitCode == 0 ? Results::Load(file) : Results{};
    ::unlink(file.c_str());
    ::rmdir(dir);
    if (run.exitCode != 0) {
        std::fprintf(stderr, "bench: %s failed (exit status %d); its output:\n%s\n", what, run.exitCode,
                     run.output.c_str());
        return false;
    }
    // Whatever a failing contender printed (pyserial's traceback, say) is in the output.
    if (figures.anyFailed())
        std::fprintf(stderr, "bench: %s: not every figure came; output:\n%s\n", what, run.output.c_str());
    all.merge(figures);
    return !figures.anyFailed();
}

}  // namespace

int main() {
    if (const auto why = testsupport::PrivateSystemUnavailable()) {
        std::fprintf(stderr, "bench: cannot run: %s\n", why->c_str());
        return 2;
    }
    Results all;
    DescribeMachine(all);
    PlaceTrees(all);
    bool complete = true;
    {
        testsupport::PtyPair line;
        testsupport::SysfsTree tree;
        testsupport::DevNode toLine;
        toLine.target = line.slavePath();
        compare::BuildMachine(tree, 1, toLine);
        const compare::IoSetup setup{"/dev/ttyUSB0", line.master(), QEV_BENCH_PYTHON, QEV_BENCH_WORKER};
        // The library's reads and writes need a terminal on standard output and input.
        complete &= InChild(
            "writes, read returns and open cycles on a pseudo-terminal pair (about a minute)", &tree,
            ChildConsole::Terminal, [&] { return compare::MeasureIo(setup); }, all);
    }
    for (const int ports : compare::kListingSizes) {
        testsupport::SysfsTree tree;
        compare::BuildMachine(tree, ports);
        const compare::ListingSetup setup{std::to_string(ports), ports, QEV_BENCH_PYTHON, QEV_BENCH_WORKER,
                                          QEV_BENCH_LIST_ONCE};
        const std::string what = "listing on a machine with " + std::to_string(ports) + " serial port(s)";
        complete &= InChild(
            what.c_str(), &tree, ChildConsole::Redirected, [&] { return compare::MeasureListing(setup); }, all);
    }
    {
        // The machine's own /sys, behind a synthetic /dev with no serial node: libserialport
        // opens the 8250 ports it finds, and finds none there to open. Nothing else here sees
        // the real /sys.
        testsupport::SysfsTree devOnly;
        const compare::ListingSetup setup{"real", 1, QEV_BENCH_PYTHON, QEV_BENCH_WORKER, QEV_BENCH_LIST_ONCE};
        complete &= InChild(
            "listing on this machine's own /sys, no serial node in /dev", &devOnly, ChildConsole::Redirected,
            [&] { return compare::MeasureListing(setup); }, all, true);
    }
    std::fputs(compare::FormatTable(all).c_str(), stdout);
    return complete ? 0 : 1;
}
