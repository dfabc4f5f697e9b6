// Runs a piece of a test in a forked child whose standard streams are a fresh terminal or
// plain pipes, so that console-mode behaviour and everything printed on standard output can
// be observed without touching the test runner's own streams.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace testsupport {

class SysfsTree;

enum class ChildConsole {
    Terminal,  // stdin, stdout and stderr are the slave of a new pseudo-terminal
    Redirected,  // stdin is /dev/null, stdout and stderr a pipe
};

struct ChildRun {
    int exitCode = -1;  // -1 when it was killed or crashed
    std::string output;  // stdout and stderr as read from the terminal or pipe
};

// The body's return value is the child's exit code; an escaping exception gives 99. A child
// still running after `timeoutMs` is killed.
ChildRun RunChild(ChildConsole console, const std::function<int()>& body, int timeoutMs = 30000);

// Why a private mount namespace cannot be made here (not root, no unshare), or nothing.
std::optional<std::string> PrivateSystemUnavailable();

// For a child only: a private mount namespace in which /sys is the tree's sys root (mounted
// without devices, as a machine mounts its sysfs) and /dev holds null, tty, ptmx and pts (so
// pseudo-terminal slaves still resolve) plus the tree's nodes. Nothing else of the machine's /sys or /dev, its serial ports included, is visible.
bool EnterPrivateSystem(const SysfsTree& tree);
// The same with only the tree's /dev: the machine's own /sys, and no real device node to open.
bool EnterPrivateDev(const SysfsTree& tree);

// A terminal's output with ONLCR undone.
std::string WithoutCarriageReturns(std::string text);

}  // namespace testsupport
