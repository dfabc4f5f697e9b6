// Loading, unloading and loading the shipped library again: nothing the library did keeps it
// loaded, the reload starts from an empty port table, and ports left open stay open and keep
// their handles to themselves.
#include "library_fixture.h"

#include "posix/pty_pair.h"
#include "posix/sysfs_tree.h"

#include <gmock/gmock.h>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using testsupport::ChildConsole;
using testsupport::RunChild;
using testsupport::WithoutCarriageReturns;

using OpenFn = HANDLE (*)(std::int32_t, const QEV_UART_PARAMS*, std::int32_t*);
using ListFn = void (*)(std::int32_t*);
using CloseFn = std::int32_t (*)(HANDLE, std::int32_t*);
using ReadFn = std::int32_t (*)(HANDLE, std::vector<unsigned char>*);
using WriteFn = std::int32_t (*)(HANDLE, const WCHAR*, std::int32_t, std::int32_t*);

// The library as one load of it: its exports, unloaded with the object.
struct Loaded {
    void* library = ::dlopen(QEV_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
    template <class Fn>
    Fn Export(const char* name) const {
        return reinterpret_cast<Fn>(::dlsym(library, name));
    }
    // True when the unload took the library out of the process.
    bool Unload() {
        if (::dlclose(library) != 0) return false;
        return ::dlopen(QEV_SHARED_LIBRARY_PATH, RTLD_NOW | RTLD_NOLOAD) == nullptr;
    }
};

// Whether some open of the node holds its lock.
bool Locked(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    const bool locked = ::flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    ::close(fd);
    return locked;
}

// A read and a non-ASCII write first: what they leave behind on the thread must not keep the
// library loaded.
TEST(LoadUnload, AReloadedLibraryStartsWithAnEmptyPortTable) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    testsupport::OnePortSystem one;
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!testsupport::EnterPrivateSystem(one.tree)) return 10;
        QEV_UART_PARAMS params{};
        std::int32_t status = 9;
        for (int load = 1; load <= 2; ++load) {
            Loaded lib;
            if (lib.library == nullptr) return 11;
            auto open = lib.Export<OpenFn>("QEV_UART_Open");
            if (load == 1) {
                lib.Export<ListFn>("QEV_UART_List")(&status);  // table: A
                HANDLE port = open(2, &params, &status);  // table: A, A; opens the second
                one.device.send("r");
                std::vector<unsigned char> bytes;
                lib.Export<ReadFn>("QEV_UART_Read")(port, &bytes);
                const WCHAR text[] = u"\u00e9t\u00e9";
                lib.Export<WriteFn>("QEV_UART_Write")(port, text, 3, &status);
                lib.Export<CloseFn>("QEV_UART_Close")(port, &status);
                std::printf("read %zu, wrote %s\n", bytes.size(), one.device.receive(5).c_str());
            } else {
                open(3, &params, &status);  // a fresh table holds one entry after its enumeration
                std::printf("status %d\n", status);
            }
            if (!lib.Unload()) return 12;
        }
        return 0;
    });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(WithoutCarriageReturns(run.output),
                testing::EndsWith("ParamMask.BaudSet 0 :: Dcb.BaudRate : 0\nread 1, wrote \u00e9t\u00e9\n"
                                  "\nInvalid Port Number provided\nstatus 1\n"));
}

// A port the host left open at unload stays open and held, and its handle names no port of a
// later load. Closing it after the reload releases it, as closing a Windows handle from before
// an unload does, so that the port opens again; a value that names a descriptor of the host's
// own, or a port already closed, is refused and closes nothing.
TEST(LoadUnload, APortLeftOpenStaysHeldUntilItsHandleIsClosedAfterTheReload) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    testsupport::PtyPair first;
    testsupport::PtyPair second;
    testsupport::SysfsTree tree;
    tree.addUsbSerial("ttyUSB0", {}, 0, testsupport::LeadingTo(first));
    testsupport::UsbDevice other;
    other.port = "1-2";
    tree.addUsbSerial("ttyUSB1", other, 0, testsupport::LeadingTo(second));
    const auto run = RunChild(ChildConsole::Terminal, [&] {
        if (!testsupport::EnterPrivateSystem(tree)) return 10;
        QEV_UART_PARAMS params{};
        std::int32_t status = 9;
        Loaded one;
        if (one.library == nullptr) return 11;
        const HANDLE left = one.Export<OpenFn>("QEV_UART_Open")(1, &params, &status);  // ttyUSB0
        if (left == nullptr || left == INVALID_HANDLE_VALUE) return 12;
        if (!one.Unload()) return 13;
        std::printf("held after the unload: %d\n", Locked(first.slavePath()) ? 1 : 0);

        Loaded two;
        if (two.library == nullptr) return 14;
        auto open = two.Export<OpenFn>("QEV_UART_Open");
        auto close = two.Export<CloseFn>("QEV_UART_Close");
        const HANDLE next = open(2, &params, &status);  // ttyUSB1
        if (next == nullptr || next == INVALID_HANDLE_VALUE) return 15;
        std::printf("same handle: %d\n", next == left ? 1 : 0);
        // The host's own descriptor of a tty, in the form the library gives its handles.
        const int own = ::open(second.slavePath().c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        const HANDLE foreign = reinterpret_cast<HANDLE>((static_cast<std::uintptr_t>(own) << 1) | 1);
        std::printf("closing a descriptor of the host's: %d, still open: %d\n", close(foreign, &status),
                    ::fcntl(own, F_GETFD) != -1 ? 1 : 0);
        std::printf("closing the old one: %d\n", close(left, &status));
        std::printf("held after its close: %d\n", Locked(first.slavePath()) ? 1 : 0);
        std::printf("closing the old one again: %d\n", close(left, &status));
        const HANDLE again = open(1, &params, &status);  // ttyUSB0
        std::printf("opened again: %d\n", again != nullptr && again != INVALID_HANDLE_VALUE ? 1 : 0);
        std::printf("closing the new ones: %d %d\n", close(next, &status), close(again, &status));
        ::close(own);
        return two.Unload() ? 0 : 16;
    });
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_THAT(WithoutCarriageReturns(run.output),
                testing::AllOf(testing::HasSubstr("held after the unload: 1\n"),
                               testing::HasSubstr("same handle: 0\n"
                                                  "closing a descriptor of the host's: 0, still open: 1\n"
                                                  "closing the old one: 1\nheld after its close: 0\n"
                                                  "closing the old one again: 0\n"),
                               testing::HasSubstr("opened again: 1\nclosing the new ones: 1 1\n")));
}

// Opens port 1 through one load of the library, leaves it open at the unload, and closes its
// handle through the next load; prints whether the node was held after the unload and after
// that close.
int LeaveOpenAndCloseAfterTheReload(const std::string& node) {
    QEV_UART_PARAMS params{};
    std::int32_t status = 9;
    Loaded one;
    if (one.library == nullptr) return 21;
    const HANDLE left = one.Export<OpenFn>("QEV_UART_Open")(1, &params, &status);
    if (left == nullptr || left == INVALID_HANDLE_VALUE) return 22;
    if (!one.Unload()) return 23;
    Loaded two;
    if (two.library == nullptr) return 24;
    std::printf("held after the unload: %d\n", Locked(node) ? 1 : 0);
    std::printf("closing the old one: %d\n", two.Export<CloseFn>("QEV_UART_Close")(left, &status));
    std::printf("held after its close: %d\n", Locked(node) ? 1 : 0);
    return two.Unload() ? 0 : 25;
}

// Which process holds the port is the kernel's to say, not a /proc's: the release works with
// none mounted, and in the first process of a new PID namespace, whose /proc is still the
// outer one (its own id there is not the one getpid gives).
constexpr int kNoPidNamespace = 77;

TEST(LoadUnload, APortLeftOpenIsReleasedAfterTheReloadWhateverProcIsMounted) {
    QEV_SKIP_WITHOUT_PRIVATE_SYSTEM();
    struct Case {
        const char* name;
        bool newPidNamespace;
    };
    for (const Case c :
         {Case{"nothing mounted on /proc", false}, Case{"the first process of a new PID namespace", true}}) {
        SCOPED_TRACE(c.name);
        testsupport::OnePortSystem one;
        const auto run = RunChild(ChildConsole::Terminal, [&] {
            if (!testsupport::EnterPrivateSystem(one.tree)) return 10;
            if (!c.newPidNamespace) {
                // Where /proc cannot be taken away (a mount locked by a user namespace), an empty one hides it.
                if (::umount2("/proc", MNT_DETACH) != 0 && ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
                    return 11;
                return LeaveOpenAndCloseAfterTheReload(one.device.slavePath());
            }
            if (::unshare(CLONE_NEWPID) != 0) return kNoPidNamespace;
            std::fflush(stdout);
            const pid_t first = ::fork();
            if (first < 0) return 13;
            if (first == 0) {
                const int code = ::getpid() == 1 ? LeaveOpenAndCloseAfterTheReload(one.device.slavePath()) : 14;
                std::fflush(stdout);
                ::_exit(code);
            }
            int waited = 0;
            if (::waitpid(first, &waited, 0) != first || !WIFEXITED(waited)) return 15;
            return WEXITSTATUS(waited);
        });
        if (run.exitCode == kNoPidNamespace) GTEST_SKIP() << "needs a new PID namespace: " << run.output;
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_THAT(WithoutCarriageReturns(run.output),
                    testing::HasSubstr("held after the unload: 1\nclosing the old one: 1\nheld after its close: 0\n"));
    }
}

}  // namespace
