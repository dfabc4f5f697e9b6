// What the library tests share: a child's report of a raised message, a synthetic node
// leading to a pseudo-terminal, and the check that a private system can be made here.
#pragma once

#include "QEV_SDK_Uart.h"
#include "posix/child_process.h"
#include "posix/pty_pair.h"
#include "posix/sysfs_tree.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>

namespace testsupport {

// Runs `call` and prints "raised: <message>" (UTF-8, ASCII messages only) when it raises.
inline void ReportRaise(const std::function<void()>& call) {
    try {
        call();
        std::printf("returned\n");
    } catch (const wexception& e) {
        std::string text;
        for (const WCHAR* p = e.what(); *p != 0; ++p) text.push_back(static_cast<char>(*p));
        std::printf("raised: %s\n", text.c_str());
    }
}

// A device node in the synthetic tree that leads to the pseudo-terminal's slave.
inline testsupport::DevNode LeadingTo(const testsupport::PtyPair& pty) {
    testsupport::DevNode node;
    node.target = pty.slavePath();
    return node;
}

#define QEV_SKIP_WITHOUT_PRIVATE_SYSTEM()                                           \
    do {                                                                            \
        if (const auto reason = testsupport::PrivateSystemUnavailable())            \
            GTEST_SKIP() << "needs a private mount namespace: " << *reason;         \
    } while (false)

}  // namespace testsupport
