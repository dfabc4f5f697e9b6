// What the library tests share: a child's report of a raised message, a synthetic node
// leading to a pseudo-terminal, and the check that a private system can be made here.
#pragma once

#include "QEV_SDK_Uart.h"
#include "posix/child_process.h"
#include "posix/pty_pair.h"
#include "posix/sysfs_tree.h"
#include "wide_text.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace testsupport {

// Runs `call`: "returned", or "raised: <message>" (ASCII messages only) when it raises.
inline std::string Raised(const std::function<void()>& call) {
    try {
        call();
        return "returned";
    } catch (const wexception& e) {
        return "raised: " + Ascii(e.what());
    }
}

// Runs `call` and prints what Raised tells of it, as a line.
inline void ReportRaise(const std::function<void()>& call) { std::printf("%s\n", Raised(call).c_str()); }

// A device node in the synthetic tree that leads to the pseudo-terminal's slave.
inline testsupport::DevNode LeadingTo(const testsupport::PtyPair& pty) {
    testsupport::DevNode node;
    node.target = pty.slavePath();
    return node;
}

// The system most of these tests run in: one USB adapter, ttyUSB0 (the listing's port 1),
// whose node leads to the pseudo-terminal `device`.
struct OnePortSystem {
    OnePortSystem() { tree.addUsbSerial("ttyUSB0", {}, 0, LeadingTo(device)); }
    testsupport::PtyPair device;
    testsupport::SysfsTree tree;
};

#define QEV_SKIP_WITHOUT_PRIVATE_SYSTEM()                                   \
    do {                                                                    \
        if (const auto reason = testsupport::PrivateSystemUnavailable())    \
            GTEST_SKIP() << "needs a private mount namespace: " << *reason; \
    } while (false)

}  // namespace testsupport
