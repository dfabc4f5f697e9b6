/*
 * Runs a test body in a forked child, collects what it prints, and sets up private mount
 * namespaces for such a child. RunChild connects the streams, reads in the parent until the stream
 * ends or the deadline passes, then reaps the child for its exit code. PrivateSystemUnavailable
 * probes through RunChild too. The EnterPrivate functions change the calling process's own mounts,
 * so they belong inside a body.
 */
#include "posix/child_process.h"

#include "posix/sysfs_tree.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {
namespace {

// Flushes here because the child leaves through _exit, which skips stdio's buffers; text still
// held in them would be lost.
int RunBody(const std::function<int()>& body) {
    int code = 99;
    try {
        code = body();
    } catch (...) {
        std::fputs("child: exception escaped the test body\n", stderr);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    return code;
}

// A bind mount needs an existing target of the source's kind, so a directory or an empty file is
// made first.
bool BindOnto(const std::string& source, const std::string& target, bool directory) {
    if (directory) {
        ::mkdir(target.c_str(), 0755);
    } else {
        const int fd = ::open(target.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (fd < 0) return false;
        ::close(fd);
    }
    return ::mount(source.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

}  // namespace

ChildRun RunChild(ChildConsole console, const std::function<int()>& body, int timeoutMs) {
    ChildRun run;
    int reader = -1;
    int childSide = -1;
    if (console == ChildConsole::Terminal) {
        if (::openpty(&reader, &childSide, nullptr, nullptr, nullptr) != 0) return run;
    } else {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0) return run;
        reader = fds[0];
        childSide = fds[1];
    }
    // Text still buffered at the fork would be copied into the child and flushed again into its
    // captured output.
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::setsid();
        const int in = console == ChildConsole::Terminal ? childSide : ::open("/dev/null", O_RDONLY);
        ::dup2(in, 0);
        ::dup2(childSide, 1);
        ::dup2(childSide, 2);
        ::_exit(RunBody(body));
    }
    ::close(childSide);
    // The parent's copy of childSide is closed by now; held open, it would keep the pipe from
    // reaching end of file.
    if (pid < 0) {
        ::close(reader);
        return run;
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) {
            ::kill(pid, SIGKILL);
            break;
        }
        pollfd p{reader, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
        char buf[4096];
        const ssize_t n = ::read(reader, buf, sizeof buf);
        if (n > 0) {
            run.output.append(buf, static_cast<std::size_t>(n));
        } else if (n == 0 || errno != EINTR) {
            break;  // EOF on the pipe, EIO on the terminal once the child is gone
        }
    }
    ::close(reader);
    int status = 0;
    ::waitpid(pid, &status, 0);
    // Only the low eight bits of the body's value survive: 256 arrives as 0 and -1 as 255, never
    // as -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

std::optional<std::string> PrivateSystemUnavailable() {
    if (::geteuid() != 0) return std::string("a private mount namespace needs root");
    // Probed in a child, since unshare would move the test process itself into the new namespace.
    const ChildRun probe = RunChild(ChildConsole::Redirected, [] { return ::unshare(CLONE_NEWNS) == 0 ? 0 : 1; });
    if (probe.exitCode != 0) return std::string("unshare(CLONE_NEWNS) is not permitted here");
    return std::nullopt;
}

namespace {

// A private mount namespace whose /dev is the tree's, with /dev/null, /dev/tty and the
// pseudo-terminals of the machine beside its nodes.
bool EnterPrivateDevices(const SysfsTree& tree) {
    if (::unshare(CLONE_NEWNS) != 0) return false;
    // Where / is a shared mount, the mounts made later would otherwise spread to the machine's
    // namespace.
    if (::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
    const std::string dev = tree.devRoot();
    return BindOnto("/dev/null", dev + "/null", false) && BindOnto("/dev/tty", dev + "/tty", false) &&
           BindOnto("/dev/pts", dev + "/pts", true) && ::symlink("pts/ptmx", (dev + "/ptmx").c_str()) == 0;
}

}  // namespace

bool EnterPrivateSystem(const SysfsTree& tree) {
    // Comes first because it binds nodes from the machine's /dev, which the last mount hides. /sys
    // takes two mounts because the initial bind ignores flags such as MS_NODEV.
    if (!EnterPrivateDevices(tree)) return false;
    // The tree's /sys without devices, as a machine mounts its sysfs.
    return ::mount(tree.sysRoot().c_str(), "/sys", nullptr, MS_BIND | MS_REC, nullptr) == 0 &&
           ::mount(nullptr, "/sys", nullptr, MS_REMOUNT | MS_BIND | MS_NODEV | MS_NOSUID | MS_NOEXEC, nullptr) == 0 &&
           ::mount(tree.devRoot().c_str(), "/dev", nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

bool EnterPrivateDev(const SysfsTree& tree) {
    return EnterPrivateDevices(tree) &&
           ::mount(tree.devRoot().c_str(), "/dev", nullptr, MS_BIND | MS_REC, nullptr) == 0;
}

std::string WithoutCarriageReturns(std::string text) {
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Drops only a return directly before a newline: "a\r\r\n" becomes "a\r\n", and a final
        // lone return stays.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        out.push_back(text[i]);
    }
    return out;
}

}  // namespace testsupport
